// Row kernels of the vector conversions between 8-bit planes and PIXEL_YC
// rows, one table per instruction set. A PIXEL_YC row is passed as its 3n
// shorts (y, cb, cr per pixel). Each kernel computes exactly what the scalar
// formulas of yc_convert.h compute, sample for sample.
//
// Buffers the command owns (the `scratch` rows below) may be read and written
// up to kRowPad elements past their end, and read one element before their
// start; frame planes and PIXEL_YC rows are touched only inside [0, n).
//
// The kernels that read or write a PIXEL_YC row (pack, pack_spread, unpack,
// unpack_luma) take `fetch`: unless null, the row of n pixels the caller goes
// to next, brought into the cache meanwhile. The hardware prefetcher runs
// only a little ahead of a row's loads and stores, and the work between rows
// leaves it idle.
//
// This header declares only plain data and functions: the AVX2 kernels are
// compiled with other code-generation flags, and an inline function shared
// with them could end up in the program as their AVX2 copy.
#pragma once

#include <cstdint>

// Elements a scratch row must have beyond its length for the kernels.
const int kRowPad = 64;

struct YcKernels {
    const char *name;
    // 8-bit to the YC scale: n samples.
    void (*luma_to_yc)(const uint8_t *src, int n, short *out);
    void (*chroma_to_yc)(const uint8_t *src, int n, short *out);
    // out = wa * a + wb * b (vertical chroma interpolation, weights summing to 4).
    void (*mix_rows)(const short *a, const short *b, int wa, int wb, int n, short *out);
    // 2n full-resolution samples from n mixed chroma samples m (m[-1] and
    // m[n] hold the repeated edge samples) at centred or co-sited sites.
    void (*interpolate_centred)(const short *m, int n, short *out);
    void (*interpolate_cosited)(const short *m, int n, short *out);
    void (*pack)(const short *y, const short *cb, const short *cr, int n, short *pixels, const short *fetch);

    // Subsampled chroma in fewer steps (null in a table without them). A
    // chroma line is spread once to full resolution across, unrounded, and
    // each pixel row then mixes two such lines of each plane while packing.
    // spread: n 8-bit samples into 2n of `spread` (weights summing to 4, as
    // interpolate_* take them), stored in the order pack_spread reads for
    // `plane` (0 Cb, 1 Cr); `scratch` holds n + 2 shorts.
    void (*spread)(const uint8_t *src, int n, bool cosited, int plane, short *scratch, short *spread);
    // n pixels: y from 8-bit luma, cb and cr from two spread lines each,
    // (3a + b + 8) >> 4 of them, or with `even` (2a + 2b + 8) >> 4.
    void (*pack_spread)(const uint8_t *y8, const short *cb_a, const short *cb_b, const short *cr_a,
                        const short *cr_b, bool even, int n, short *pixels, const short *fetch);

    // The YC scale back to 8 bits.
    void (*unpack)(const short *pixels, int n, short *y, short *cb, short *cr, const short *fetch);
    void (*luma_from_yc)(const short *y, int n, uint8_t *out);
    // unpack with y going straight to 8 bits (null in a table without it).
    void (*unpack_luma)(const short *pixels, int n, uint8_t *y8, short *cb, short *cr, const short *fetch);
    void (*chroma_from_yc)(const short *c, int n, uint8_t *out);
    // Chroma samples lo..hi-1 (lo at least 1) of a full-resolution chroma row
    // c by the inner decimation filters with doubled weights (-2 6 6 -2
    // centred at 2i + 0.5, -2 4 12 4 -2 co-sited at 2i), into the scratch
    // row `out`.
    void (*decimate_centred)(const short *c, int lo, int hi, int32_t *out);
    void (*decimate_cosited)(const short *c, int lo, int hi, int32_t *out);
    // 8-bit chroma from decimated rows: (sum + half) >> shift, then the host's
    // formula. `finish` takes one row; the others first mix rows vertically by
    // -1 3 3 -1 (four rows) or -1 2 6 2 -1 (five rows).
    void (*finish)(const int32_t *h, int n, int shift, uint8_t *out);
    void (*finish_centred)(const int32_t *const *rows, int n, int shift, uint8_t *out);
    void (*finish_cosited)(const int32_t *const *rows, int n, int shift, uint8_t *out);
};

// SSE2 (every x86-64 and the 32-bit Windows build's baseline). Null when the
// build targets no x86.
const YcKernels *sse2_yc_kernels();
// AVX2, or null when this processor (or the build) lacks it.
const YcKernels *avx2_yc_kernels();
// The AVX2 table without the processor check (null when not built).
const YcKernels *avx2_yc_table();
// The fastest table this processor runs; null without x86 vectors.
const YcKernels *best_yc_kernels();
