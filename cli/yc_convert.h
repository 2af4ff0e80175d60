// Between 8-bit Y'CbCr frames and the host's YC scale (PIXEL_YC), with 4:2:x
// chroma brought to full resolution and back.
//
// Per sample, the host's own formulas:
//   y  = ((Y8 * 1197) >> 6) - 299          Y8 = ((y * 219 + 383) >> 12) + 16
//   cb = ((Cb8 - 128) * 4681 + 164) >> 8   Cb8 = (((cb + 2048) * 7 + 66) >> 7) + 16
// (cr as cb), the way back clamped to 0..255. They invert each other exactly
// on all 256 values, and each 8-bit chroma value keeps a margin of 8 YC steps
// on either side before it would change.
//
// Subsampled chroma is interpolated linearly at the positions the chroma tag
// names and taken back with the filter that undoes that interpolation: at
// centred sites (-1, 3, 3, -1) / 4, at co-sited ones (-1, 2, 6, 2, -1) / 8.
// Both block the full-resolution Nyquist frequency, and their error on
// unchanged chroma stays far inside that 8-step margin, so a frame passed
// through unchanged comes back bit for bit in every format.
#pragma once

#include <cstdint>

#include "cli/y4m.h"
#include "host/host_abi.h"

inline short luma_to_yc(int y8) { return static_cast<short>(((y8 * 1197) >> 6) - 299); }
inline short chroma_to_yc(int c8) { return static_cast<short>(((c8 - 128) * 4681 + 164) >> 8); }
inline uint8_t clamp_u8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
inline uint8_t luma_from_yc(int y) { return clamp_u8(((y * 219 + 383) >> 12) + 16); }
inline uint8_t chroma_from_yc(int c) { return clamp_u8((((c + 2048) * 7 + 66) >> 7) + 16); }

// How many threads the conversions use by default: the machine's cores, up to 8.
int conversion_threads();

// Fills frame.sizes.luma_w x luma_h pixels of dst (stride pixels per line).
// The result does not depend on `threads`.
void frame_to_yc(const Y4mFrame &frame, Chroma chroma, PIXEL_YC *dst, int stride, int threads);

// Converts w x h pixels of src into `frame`, sized for `chroma`.
void yc_to_frame(const PIXEL_YC *src, int stride, int w, int h, Chroma chroma, Y4mFrame *frame, int threads);
