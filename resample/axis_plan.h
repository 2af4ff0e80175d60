// Resampling along one axis: its plan, and the conventions that the tap
// tables (taps.h) and the two passes (passes.h) keep.
//
// Conventions, stated once:
// - Source pixel n covers [n, n + 1), so its centre is n + 0.5; output sample i
//   is centred at i + 0.5 in output units.
// - A sample's window starts at its centre minus the support, clamped at pixel 0:
//   taps that would lie before the leading edge are absent, not mirrored.
//   Taps at or past the trailing edge are recorded with weight 0.
// - The kernel is a three-lobe Lanczos evaluated in IEEE double at the distance
//   in source pixels and never widened; reductions only get more taps, the
//   extra ones weight 0.
// - Weights are normalised per sample, scaled to 16.16 and truncated toward
//   zero; nothing corrects the remainder, so a sample's weights may sum to
//   slightly less than 65536.
// - Pixel sums are rounded half up, (sum + 32768) >> 16, and never clamped:
//   the kernel's overshoot reaches the output as computed.
#pragma once

#include <cstdint>

struct AXIS_PLAN {
    int32_t src_len;    // source length along the axis, pixels
    double crop_len;    // retained span: src_len minus both margins
    int32_t out_len;    // output samples along the axis
    double crop_start;  // leading margin
    int32_t block_w;    // columns the pass produces
    int32_t block_h;    // rows the pass produces
    int32_t taps;       // source samples per output sample
    int32_t stride;     // pixels between line starts in both buffers
    double ratio;       // out_len / crop_len
    double scale;       // ratio below 1, else 1
    double support;     // 3 / scale: half-width of the window in source pixels
    int32_t **weights;  // [out_len][taps] 16.16 weights
    int32_t **indices;  // [out_len][taps] source indices
};

// The plan rule: fills `plan` for one axis of a frame from its margins, the
// source length `src_len`, the output length `out_len`, the block the pass
// writes (block_w columns by block_h rows) and the buffers' line stride.
// Overlapping margins shrink in proportion until one pixel is left. A window
// wider than the source is cut to the source (the taps past it weigh 0); one
// wider than any real geometry needs leaves taps 0, which preparing the
// passes refuses. The tables are left null.
void fill_axis_plan(AXIS_PLAN *plan, int32_t src_len, double lead, double trail, int32_t out_len,
                    int32_t block_w, int32_t block_h, int32_t stride);
