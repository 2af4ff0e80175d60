/*
 * Draws short labels from a table of 5 x 7 glyphs straight into an RGB image. draw_label walks the
 * text and each character's scaled cell, asking glyph_pixel whether the font pixel underneath has
 * ink. Only inked pixels are written, so the picture stays visible around the strokes.
 */
#include "cli/picture/label_font.h"

#include <cstring>

namespace {

// The characters, and their rows top to bottom; bit 4 is the leftmost column.
const char kGlyphChars[] = "0123456789x+.";
const uint8_t kGlyphs[sizeof kGlyphChars - 1][kGlyphH] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11},  // x
    {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00},  // +
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C},  // .
};

}  // namespace

bool glyph_pixel(char c, int x, int y) {
    // strchr also finds the terminating NUL, which would index one glyph past the table, so '\0'
    // is ruled out first.
    const char *at = c == '\0' ? nullptr : std::strchr(kGlyphChars, c);
    if (!at || x < 0 || x >= kGlyphW || y < 0 || y >= kGlyphH) return false;
    // Column 0 is bit 4: row 1 of '1' is 0x0C, so x = 1 shifts by 3 and finds ink.
    return (kGlyphs[at - kGlyphChars][y] >> (kGlyphW - 1 - x)) & 1;
}

void draw_label(uint8_t *rgb, int image_w, int image_h, int x0, int y0, int scale, const std::string &text,
                const uint8_t colour[3]) {
    const int advance = (kGlyphW + 1) * scale;
    for (size_t n = 0; n < text.size(); ++n) {
        // One blank font column separates characters: at scale 2 the third starts 24 pixels right
        // of x0.
        const int left = x0 + static_cast<int>(n) * advance;
        for (int y = 0; y < kGlyphH * scale; ++y) {
            for (int x = 0; x < kGlyphW * scale; ++x) {
                const int px = left + x, py = y0 + y;
                if (px < 0 || py < 0 || px >= image_w || py >= image_h) continue;
                if (!glyph_pixel(text[n], x / scale, y / scale)) continue;
                uint8_t *p = rgb + (static_cast<size_t>(py) * image_w + px) * 3;
                p[0] = colour[0];
                p[1] = colour[1];
                p[2] = colour[2];
            }
        }
    }
}
