/*
 * Draws decimal numbers into a packed RGB image from a built-in bitmap font. draw_digits walks the
 * enlarged pixels of each character and asks digit_pixel whether the matching glyph bit is set.
 * Unset pixels are left alone, so the background shows through.
 */
#include "cli/picture/digit_font.h"

namespace {

// Rows top to bottom; bit 4 is the leftmost column.
const uint8_t kGlyphs[10][kDigitH] = {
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
};

}  // namespace

bool digit_pixel(int d, int x, int y) {
    if (d < 0 || d > 9 || x < 0 || x >= kDigitW || y < 0 || y >= kDigitH) return false;
    // The top row of digit 1 is 0x04: x = 2 shifts it by 5 - 1 - 2 = 2 and finds the stem.
    return (kGlyphs[d][y] >> (kDigitW - 1 - x)) & 1;
}

void draw_digits(uint8_t *rgb, int image_w, int image_h, int x0, int y0, int scale, const std::string &text,
                 const uint8_t colour[3]) {
    const int advance = (kDigitW + 1) * scale;
    for (size_t n = 0; n < text.size(); ++n) {
        // Characters other than digits fall outside 0..9, so they draw nothing but still take up a
        // place.
        const int d = text[n] - '0';
        const int left = x0 + static_cast<int>(n) * advance;
        for (int y = 0; y < kDigitH * scale; ++y) {
            for (int x = 0; x < kDigitW * scale; ++x) {
                const int px = left + x, py = y0 + y;
                // Clips pixel by pixel: without the width test, a number crossing the right edge
                // would continue on the next row.
                if (px < 0 || py < 0 || px >= image_w || py >= image_h) continue;
                if (!digit_pixel(d, x / scale, y / scale)) continue;
                uint8_t *p = rgb + (static_cast<size_t>(py) * image_w + px) * 3;
                p[0] = colour[0];
                p[1] = colour[1];
                p[2] = colour[2];
            }
        }
    }
}
