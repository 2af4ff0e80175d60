// A 5 x 7 bitmap font of the ten digits, for labelling pictures.
#pragma once

#include <cstdint>
#include <string>

const int kDigitW = 5;
const int kDigitH = 7;

// True where digit d (0..9) has ink at column x, row y.
bool digit_pixel(int d, int x, int y);

// Draws the digits of `text` (other characters leave a gap) into an RGB
// image, each font pixel a scale x scale block, clipped to the image.
void draw_digits(uint8_t *rgb, int image_w, int image_h, int x0, int y0, int scale, const std::string &text,
                 const uint8_t colour[3]);
