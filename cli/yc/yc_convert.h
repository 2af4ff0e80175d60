// Between 8-bit and 10-bit Y'CbCr frames and the host's YC scale (PIXEL_YC),
// with 4:2:x chroma brought to full resolution and back.
//
// Per sample:
//   y  = ((Y8 * 1197) >> 6) - 299          Y8 = ((y * 219 + 2048) >> 12) + 16
//   cb = ((Cb8 - 128) * 4681 + 164) >> 8   Cb8 = (((cb + 2048) * 7 + 66) >> 7) + 16
// (cr as cb), the way back clamped to 0..255. The way in and chroma's way
// back are the host's own formulas; luma's way back rounds to nearest, where
// the host's (+ 383 instead of + 2048) rounds down and leaves resampled
// pictures up to 0.4 code values darker. They invert each other exactly on all
// 256 values, and each 8-bit value keeps a margin of 8 YC steps on either
// side before it would change.
//
// 10-bit samples scale the same, luma 64..940 and chroma 64..960 to the
// same YC range:
//   y  = ((Y10 * 1197) >> 8) - 299         Y10 = ((y * 876 + 2048) >> 12) + 64
//   cb = ((Cb10 - 512) * 4681 + 656) >> 10 Cb10 = the code whose cb is nearest
// the way in taking words above 1023 as 1023, the way back clamped to
// 0..1023; chroma's takes the filtered value before it is rounded to an
// integer. Y10 = 4 Y8 and Cb10 = 4 Cb8 give the 8-bit way in's values
// exactly. They invert each other on all 1024 values; luma keeps a margin of
// 1.5 YC steps, chroma 2 (a 10-bit code is 4.7 YC steps of luma, 4.6 of
// chroma).
//
// Subsampled chroma is interpolated linearly at the positions the chroma tag
// names and taken back with the filter that undoes that interpolation: at
// centred sites (-1, 3, 3, -1) / 4, at co-sited ones (-1, 2, 6, 2, -1) / 8.
// Both block the full-resolution Nyquist frequency, and their error on
// unchanged chroma stays far inside that 8-step margin, so a frame passed
// through unchanged comes back bit for bit in every format.
//
// Two implementations of 8-bit: the scalar one, a sample at a time, is the
// reference; the converter runs row kernels on vectors (yc_kernels.h) over
// bands of lines on a worker pool, and gives the same bytes. 10-bit frames
// take the scalar code, in bands on the pool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/y4m/y4m.h"
#include "cli/yc/yc_kernels.h"
#include "host/host_abi.h"
#include "hostkit/worker_pool.h"

inline short luma_to_yc(int y8) { return static_cast<short>(((y8 * 1197) >> 6) - 299); }
inline short chroma_to_yc(int c8) { return static_cast<short>(((c8 - 128) * 4681 + 164) >> 8); }
inline uint8_t clamp_u8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
inline uint8_t luma_from_yc(int y) { return clamp_u8(((y * 219 + 2048) >> 12) + 16); }
inline uint8_t chroma_from_yc(int c) { return clamp_u8((((c + 2048) * 7 + 66) >> 7) + 16); }

inline int clamp_10(int v) { return v < 0 ? 0 : v > 1023 ? 1023 : v; }
inline short luma10_to_yc(int y10) { return static_cast<short>(((clamp_10(y10) * 1197) >> 8) - 299); }
inline short chroma10_to_yc(int c10) {
    return static_cast<short>(((clamp_10(c10) - 512) * 4681 + 656) >> 10);
}
inline uint16_t luma10_from_yc(int y) {
    return static_cast<uint16_t>(clamp_10(((y * 876 + 2048) >> 12) + 64));
}
// Chroma's way back at 10 bits: the code whose way-in value lies nearest to
// sum / 2^shift, ties to the higher code. The linear formula gives that code
// or a neighbour; a code's own value is at least 2 YC steps from the next
// one's midpoint, more than the chroma filters' rounding moves it, which the
// linear formula's narrower margin would not take.
inline uint16_t chroma10_nearest(int64_t sum, int shift) {
    const int64_t r = shift ? (sum + (int64_t{1} << (shift - 1))) >> shift : sum;
    const int c = static_cast<int>(r < -65536 ? -65536 : r > 65536 ? 65536 : r);
    const int guess = clamp_10((((c + 2048) * 7 + 16) >> 5) + 64);
    int best = guess;
    int64_t best_d = -1;
    for (int code = guess > 0 ? guess - 1 : 0; code <= (guess < 1023 ? guess + 1 : 1023); ++code) {
        const int64_t d = (int64_t{chroma10_to_yc(code)} << shift) - sum;
        const int64_t ad = d < 0 ? -d : d;
        if (best_d < 0 || ad <= best_d) {
            best = code;
            best_d = ad;
        }
    }
    return static_cast<uint16_t>(best);
}
inline uint16_t chroma10_from_yc(int c) { return chroma10_nearest(c, 0); }

// The scalar reference. Fills frame.sizes.luma_w x luma_h pixels of dst
// (stride pixels per line).
void frame_to_yc_scalar(const Y4mFrame &frame, Chroma chroma, PIXEL_YC *dst, int stride);
// Converts w x h pixels of src into `frame`, sized for `chroma`.
void yc_to_frame_scalar(const PIXEL_YC *src, int stride, int w, int h, Chroma chroma, Y4mFrame *frame);

// The scalar code for lines r0..r1 of a frame, to run in bands; the way back
// writes luma lines r0..r1 and chroma lines j0..j1 of a frame already sized.
void frame_to_yc_scalar_lines(const Y4mFrame &frame, Chroma chroma, PIXEL_YC *dst, int stride, int r0,
                              int r1);
void yc_to_frame_scalar_lines(const PIXEL_YC *src, int stride, int w, int h, Chroma chroma, Y4mFrame *frame,
                              int r0, int r1, int j0, int j1);
// The chroma lines the way back filters down: none for 4:4:4 and mono.
int chroma_lines_to_write(const PlaneSizes &s, Chroma chroma);

// Work rows of one band, kept from frame to frame: the way in's, and the way
// back's.
struct BandRows {
    std::vector<short> in_shorts, out_shorts;
    std::vector<int32_t> sums;
};

// A converter: its kernels, the pool its bands run on, and their rows.
struct YcConverter {
    const YcKernels *kernels = nullptr;  // null: the scalar reference
    WorkerPool *pool = nullptr;          // null: one band on the calling thread
    std::vector<BandRows> bands;
};

// The kernel set named scalar, sse2 or avx2 (scalar is null, the reference
// code), or with an empty name the fastest this processor runs. Throws
// CliError (usage) naming --kernels for any other name and for a set that
// this processor or build cannot run.
const YcKernels *yc_kernels_named(const std::string &name);

// `kernels` null: the scalar reference. `pool` may be null.
void start_converter(YcConverter *c, const YcKernels *kernels, WorkerPool *pool);

// The same results as the scalar functions, whatever the kernels and threads.
void frame_to_yc(YcConverter *c, const Y4mFrame &frame, Chroma chroma, PIXEL_YC *dst, int stride);
void yc_to_frame(YcConverter *c, const PIXEL_YC *src, int stride, int w, int h, Chroma chroma,
                 Y4mFrame *frame);
