// Pictures the command writes, PNG or JPEG, encoded by stb_image_write in
// every build and written through an OutputFile; a failed write throws as
// any other output's does.
#pragma once

#include <cstdint>

#include "cli/output_file.h"

// w x h pixels of 3 bytes (R, G, B) each, rows top to bottom, no padding.
void write_png_picture(OutputFile *out, const uint8_t *rgb, int w, int h);
// The same as a baseline JPEG; `quality` is 1 (smallest) to 100 (best).
void write_jpeg_picture(OutputFile *out, const uint8_t *rgb, int w, int h, int quality);
