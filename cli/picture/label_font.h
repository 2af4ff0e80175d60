// A 5 x 7 bitmap font of what picture labels hold: the ten digits and the
// x, + and . of a rectangle written WxH+X+Y.
#pragma once

#include <cstdint>
#include <string>

const int kGlyphW = 5;
const int kGlyphH = 7;

// True where character c has ink at column x, row y; a character the font
// lacks has none.
bool glyph_pixel(char c, int x, int y);

// Draws `text` into an RGB image (a character the font lacks leaves a gap),
// each font pixel a scale x scale block, clipped to the image.
void draw_label(uint8_t *rgb, int image_w, int image_h, int x0, int y0, int scale, const std::string &text,
                const uint8_t colour[3]);
