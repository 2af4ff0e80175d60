// The vector band kernels, written once over a small set of vector operations.
// Each instruction-set file defines those operations (static, so nothing here
// leaves its file) and includes this body, whose records and functions are
// private to that file too; the file wraps them in its exported kernels.
//
// The includer defines:
//   VEC, kLanes                  a vector and its number of 16-bit lanes
//   vec_loadu / vec_storeu       unaligned load and store of kLanes shorts
//   vec_stream, vec_fence        aligned store past the cache; the fence after them
//   vec_zero, vec_set32          all zero; one 32-bit value in every 32-bit lane
//   vec_half                     32768 in every 32-bit lane
//   vec_unpacklo16 ... hi64      interleave the low or high halves (per 128 bits)
//   vec_madd, vec_add32          16x16 multiply adding pairs to 32 bits; 32-bit add
//   vec_add16, vec_mullo16       16-bit add and low half of the 16-bit product
//   vec_shift_up16               32-bit lanes shifted left by 16
//   vec_shift_pack               (lo, hi) 32-bit sums to sum >> 16, packed
//   vec_load_rows, vec_store_rows  8 shorts of row i (and of row i + 8 for 16 lanes)
//
// Arithmetic is modulo 2^32 as in the scalar kernels; packed_taps.h explains
// the split weights. Sums start at the rounding's 32768 (vec_half) rather
// than adding it at the end: the same bits, two additions fewer. Rounding takes bits 16..31 of the low part's sum plus
// 32768; bits 16..31 of the full sum are those plus the 16-bit wh sum, so that
// sum is added after packing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "resample/passes.h"

// Everything here is private to the including file: the two instruction sets'
// records share names but not layouts.
namespace {

// --- Shared helpers -------------------------------------------------------

// 8x8 transpose of 16-bit elements, within each 128-bit half.
static inline void transpose8(VEC v[8]) {
    const VEC a0 = vec_unpacklo16(v[0], v[1]), a1 = vec_unpackhi16(v[0], v[1]);
    const VEC a2 = vec_unpacklo16(v[2], v[3]), a3 = vec_unpackhi16(v[2], v[3]);
    const VEC a4 = vec_unpacklo16(v[4], v[5]), a5 = vec_unpackhi16(v[4], v[5]);
    const VEC a6 = vec_unpacklo16(v[6], v[7]), a7 = vec_unpackhi16(v[6], v[7]);
    const VEC b0 = vec_unpacklo32(a0, a2), b1 = vec_unpackhi32(a0, a2);
    const VEC b2 = vec_unpacklo32(a1, a3), b3 = vec_unpackhi32(a1, a3);
    const VEC b4 = vec_unpacklo32(a4, a6), b5 = vec_unpackhi32(a4, a6);
    const VEC b6 = vec_unpacklo32(a5, a7), b7 = vec_unpackhi32(a5, a7);
    v[0] = vec_unpacklo64(b0, b4);
    v[1] = vec_unpackhi64(b0, b4);
    v[2] = vec_unpacklo64(b1, b5);
    v[3] = vec_unpackhi64(b1, b5);
    v[4] = vec_unpacklo64(b2, b6);
    v[5] = vec_unpackhi64(b2, b6);
    v[6] = vec_unpacklo64(b3, b7);
    v[7] = vec_unpackhi64(b3, b7);
}

// Elements e..e+7 of kLanes rows into 8 vectors, one per element, lane = row.
// Transposed in a local array: `out` may alias the rows as far as the
// compiler knows, which would send every step through memory.
static inline void load_transposed(const short *const *rows, ptrdiff_t e, VEC out[8]) {
    VEC v[8];
    for (int i = 0; i < 8; ++i) v[i] = vec_load_rows(rows, i, e);
    transpose8(v);
    for (int i = 0; i < 8; ++i) out[i] = v[i];
}

// Elements e..n-1 (fewer than 8) of kLanes rows transposed, through
// zero-padded copies so nothing past a line is read; the rest zero.
static void load_transposed_tail(const short *const *rows, ptrdiff_t e, ptrdiff_t n, VEC out[8]) {
    const size_t bytes = static_cast<size_t>(n - e) * sizeof(short);
    short lines[kLanes][8] = {};
    const short *line_ptrs[kLanes];
    for (int i = 0; i < kLanes; ++i) {
        std::memcpy(lines[i], rows[i] + e, bytes);
        line_ptrs[i] = lines[i];
    }
    load_transposed(line_ptrs, 0, out);
}

// The inverse: 8 vectors (lane = row) to elements e..e+7 of kLanes rows,
// transposed in a local array for the same reason.
static inline void store_transposed(const VEC in[8], short *const *rows, ptrdiff_t e) {
    VEC v[8];
    for (int i = 0; i < 8; ++i) v[i] = in[i];
    transpose8(v);
    for (int i = 0; i < 8; ++i) vec_store_rows(rows, i, e, v[i]);
}

// An image walked as the shorts it is made of: pixels are three shorts with
// no padding (host_abi.h checks), and all three take the same weights.
static inline short *shorts(PIXEL_YC *p) { return &p->y; }
static inline const short *shorts(const PIXEL_YC *p) { return &p->y; }

// Outputs from this size on are written with streaming stores.
const uint64_t kStreamBytes = 4u << 20;

// Specialised loops for the common run lengths, a generic one for the rest.
const int32_t kDynamic = -1;

// --- Vertical pass: lanes are consecutive shorts of a row ------------------

struct V_TAPS {
    const short *a[kMaxPackedPairs];  // first row of each pair
    const short *b[kMaxPackedPairs];  // second row (the first again, weight 0, past an odd run)
    VEC w[kMaxPackedPairs];
    int32_t pairs;
    const short *h[2 * kMaxPackedPairs];  // rows whose wh is not 0
    VEC hw[2 * kMaxPackedPairs];
    int32_t highs;
    bool unit_highs;  // every wh is 1, as for weights from 0.5 to 1.5: added, not multiplied
};

__attribute__((always_inline)) static inline VEC v_sum(const V_TAPS *t, ptrdiff_t e, int32_t pairs,
                                                       int32_t highs, bool unit_highs = false) {
    VEC lo = vec_half();
    VEC hi = vec_half();
    for (int32_t p = 0; p < pairs; ++p) {
        const VEC a = vec_loadu(t->a[p] + e);
        const VEC b = vec_loadu(t->b[p] + e);
        lo = vec_add32(lo, vec_madd(vec_unpacklo16(a, b), t->w[p]));
        hi = vec_add32(hi, vec_madd(vec_unpackhi16(a, b), t->w[p]));
    }
    VEC h = vec_zero();
    for (int32_t q = 0; q < highs; ++q) {
        const VEC p = vec_loadu(t->h[q] + e);
        h = vec_add16(h, unit_highs ? p : vec_mullo16(p, t->hw[q]));
    }
    return vec_add16(vec_shift_pack(lo, hi), h);
}

// A row narrower than one vector: its rows copied into zero-padded lines.
static const short *copy_narrow(const short *row, ptrdiff_t n, short *line) {
    std::memcpy(line, row, static_cast<size_t>(n) * sizeof(short));
    return line;
}

static void v_row_narrow(const V_TAPS *t, short *out, ptrdiff_t n) {
    short lines[4 * kMaxPackedPairs][kLanes] = {};
    V_TAPS local = *t;
    for (int32_t p = 0; p < t->pairs; ++p) {
        local.a[p] = copy_narrow(t->a[p], n, lines[2 * p]);
        local.b[p] = copy_narrow(t->b[p], n, lines[2 * p + 1]);
    }
    for (int32_t q = 0; q < t->highs; ++q)
        local.h[q] = copy_narrow(t->h[q], n, lines[2 * kMaxPackedPairs + q]);
    short result[kLanes];
    vec_storeu(result, v_sum(&local, 0, t->pairs, t->highs));
    std::memcpy(out, result, static_cast<size_t>(n) * sizeof(short));
}

// Output rows computed side by side, across a span of columns at a time: the
// source rows they share are read from the second-level cache once and then
// found in the first. Each row takes the loop for its own tap counts.
const int32_t kRowsAtOnce = 4;
const ptrdiff_t kSpanShorts = 1024;

// Shorts [e, end) of one output row, kLanes at a time, stored plainly or
// streamed past the cache (then aligned); returns where it stopped. P and H
// are the row's wl pairs and wh taps (kDynamic: as the record says). The taps
// are copied to locals first: the stores could alias the record, and
// reloading it each step would tie up the load ports.
template <int32_t P, int32_t H, bool UNIT, bool STREAM>
static ptrdiff_t v_row_span(const V_TAPS *taps, short *out, ptrdiff_t e, ptrdiff_t end) {
    const int32_t pairs = P == kDynamic ? taps->pairs : P;
    const int32_t highs = H == kDynamic ? taps->highs : H;
    V_TAPS t;
    for (int32_t p = 0; p < pairs; ++p) {
        t.a[p] = taps->a[p];
        t.b[p] = taps->b[p];
        t.w[p] = taps->w[p];
    }
    for (int32_t q = 0; q < highs; ++q) {
        t.h[q] = taps->h[q];
        t.hw[q] = taps->hw[q];
    }
    for (; e + kLanes <= end; e += kLanes) {
        const VEC v = v_sum(&t, e, pairs, highs, UNIT);
        if (STREAM) {
            vec_stream(out + e, v);
        } else {
            vec_storeu(out + e, v);
        }
    }
    return e;
}

typedef ptrdiff_t (*V_SPAN_FN)(const V_TAPS *t, short *out, ptrdiff_t e, ptrdiff_t end);

template <int32_t P, bool STREAM>
static V_SPAN_FN v_span_for_highs(const V_TAPS *t) {
    switch (t->highs) {
        case 0: return v_row_span<P, 0, false, STREAM>;
        case 1: return t->unit_highs ? v_row_span<P, 1, true, STREAM> : v_row_span<P, 1, false, STREAM>;
        case 2: return t->unit_highs ? v_row_span<P, 2, true, STREAM> : v_row_span<P, 2, false, STREAM>;
        default: return v_row_span<kDynamic, kDynamic, false, STREAM>;
    }
}

template <bool STREAM>
static V_SPAN_FN v_span_for(const V_TAPS *t) {
    switch (t->pairs) {
        case 0: return v_span_for_highs<0, STREAM>(t);
        case 1: return v_span_for_highs<1, STREAM>(t);
        case 2: return v_span_for_highs<2, STREAM>(t);
        case 3: return v_span_for_highs<3, STREAM>(t);
        case 4: return v_span_for_highs<4, STREAM>(t);
        default: return v_row_span<kDynamic, kDynamic, false, STREAM>;
    }
}

// Output rows of n >= kLanes shorts. The last vector overlaps the one before
// rather than reaching past the row. Streaming stores need aligned addresses,
// the same for every row: the first vector is stored plainly, then the
// aligned ones from the first aligned short on.
static void v_rows(const V_TAPS *t, int32_t rows, short *const *out, ptrdiff_t n, bool stream) {
    V_SPAN_FN span[kRowsAtOnce];
    for (int32_t g = 0; g < rows; ++g) span[g] = stream ? v_span_for<true>(&t[g]) : v_span_for<false>(&t[g]);
    ptrdiff_t start = 0;
    if (stream) {
        for (int32_t g = 0; g < rows; ++g) vec_storeu(out[g], v_sum(&t[g], 0, t[g].pairs, t[g].highs));
        const uintptr_t skew = reinterpret_cast<uintptr_t>(out[0]) % sizeof(VEC);
        start = static_cast<ptrdiff_t>((sizeof(VEC) - skew) % sizeof(VEC) / sizeof(short));
    }
    ptrdiff_t done = start;
    for (ptrdiff_t e0 = start; e0 < n; e0 += kSpanShorts) {
        const ptrdiff_t e1 = n - e0 < kSpanShorts ? n : e0 + kSpanShorts;
        for (int32_t g = 0; g < rows; ++g) done = span[g](&t[g], out[g], e0, e1);
    }
    if (done < n)
        for (int32_t g = 0; g < rows; ++g)
            vec_storeu(out[g] + n - kLanes, v_sum(&t[g], n - kLanes, t[g].pairs, t[g].highs));
}

// The source rows and split weights of output row r.
static void v_taps_of_row(const PACKED_TAPS *pk, const short *src, ptrdiff_t line, int32_t r, V_TAPS *t) {
    const int32_t count = pk->count[r];
    const short *run = src + pk->first[r] * line;
    const int32_t *lo = pk->lo + static_cast<ptrdiff_t>(r) * pk->pairs;
    t->pairs = (count + 1) / 2;
    for (int32_t p = 0; p < t->pairs; ++p) {
        t->a[p] = run + 2 * p * line;
        t->b[p] = 2 * p + 1 < count ? t->a[p] + line : t->a[p];
        t->w[p] = vec_set32(lo[p]);
    }
    // Only taps of weight beyond +-0.5 have a wh part; rows without one are
    // not fetched, so every row read lies inside the source.
    const int32_t *hi = pk->hi + static_cast<ptrdiff_t>(r) * 2 * pk->hi_pairs;
    t->highs = 0;
    t->unit_highs = true;
    for (int32_t q = 0; q < 2 * pk->hi_pairs; ++q) {
        if ((hi[q] & 0xffff) == 0) continue;
        t->unit_highs = t->unit_highs && (hi[q] & 0xffff) == 1;
        t->h[t->highs] = src + (pk->hi_first[r] + q) * line;
        t->hw[t->highs++] = vec_set32(hi[q]);
    }
}

static void v_band_vector(const PASS_JOB *job, int32_t r0, int32_t r1) {
    const AXIS_PLAN *plan = job->plan;
    const PACKED_TAPS *pk = job->packed;
    const ptrdiff_t line = 3 * static_cast<ptrdiff_t>(plan->stride);
    const ptrdiff_t n = 3 * static_cast<ptrdiff_t>(plan->block_w);
    const short *src = shorts(job->src);
    short *dst = shorts(job->dst);
    V_TAPS t[kRowsAtOnce];
    if (n < kLanes) {
        for (int32_t r = r0; r < r1; ++r) {
            v_taps_of_row(pk, src, line, r, &t[0]);
            v_row_narrow(&t[0], dst + r * line, n);
        }
        return;
    }
    // A large image goes past the cache: it would only evict the source rows
    // still to be read, and the reads for ownership of its lines are saved.
    // Every row must reach the same vector alignment.
    const bool stream =
        static_cast<uint64_t>(plan->block_h) * static_cast<uint64_t>(n) * sizeof(short) >= kStreamBytes &&
        reinterpret_cast<uintptr_t>(dst) % sizeof(short) == 0 && line * sizeof(short) % sizeof(VEC) == 0;
    for (int32_t r = r0; r < r1; r += kRowsAtOnce) {
        const int32_t rows = r1 - r < kRowsAtOnce ? r1 - r : kRowsAtOnce;
        short *out[kRowsAtOnce];
        for (int32_t g = 0; g < rows; ++g) {
            v_taps_of_row(pk, src, line, r + g, &t[g]);
            out[g] = dst + (r + g) * line;
        }
        v_rows(t, rows, out, n, stream);
    }
    if (stream) vec_fence();
}

// --- Horizontal pass: blocks of kLanes rows, transposed so lane = row -------
//
// Scratch holds the block transposed: for each source column from src_lo to
// src_hi, three vectors (y, cb, cr) of kLanes rows; columns past the source
// are zero. Then, for each of those vectors, its 16-bit lanes interleaved with
// the same component of the next column (low and high halves, as the
// multiply-adds take them): every pair of taps is read ready-made instead of
// being interleaved again for each of the several outputs that use it. After
// them comes one line that takes the rows of a short last block.

static size_t h_scratch_vector(const AXIS_PLAN *plan, const PACKED_TAPS *pk) {
    const uint64_t columns = static_cast<uint64_t>(pk->src_hi - pk->src_lo);
    const uint64_t discard = 3 * static_cast<uint64_t>(plan->block_w) * sizeof(short);
    const uint64_t bytes = columns * 9 * sizeof(VEC) + discard;
    return bytes > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(bytes);
}

struct H_BLOCK {
    const PACKED_TAPS *pk;
    const VEC *columns;  // the transposed block, column src_lo first
    const VEC *pairs;    // its interleaved pairs, two per vector of columns; null for none
    short *out[kLanes];  // destination lines of the block's rows
    // The next block's source: while this block computes, its cache lines are
    // fetched into the second-level cache, a share per output group, so the
    // next transposition finds them there instead of waiting on memory.
    const char *next[kLanes];
    ptrdiff_t next_bytes;  // per line; 0 for none
};

// Share `group` of `groups` of the next block's lines.
static inline void fetch_ahead(const H_BLOCK *blk, ptrdiff_t group, ptrdiff_t groups) {
    const ptrdiff_t lines = (blk->next_bytes + 63) / 64;
    const ptrdiff_t total = lines * kLanes;
    for (ptrdiff_t k = total * group / groups; k < total * (group + 1) / groups; ++k) {
        const ptrdiff_t at = 64 * (k % lines);
        // The last line's address is kept inside the line's bytes.
        __builtin_prefetch(blk->next[k / lines] + (at < blk->next_bytes ? at : blk->next_bytes - 1), 0, 1);
    }
}

// Output pixel j of all kLanes rows: its three components into o[0..2].
// P is the number of wl pairs to take (the sample's own for kDynamic), H the
// pass's number of wh pairs.
template <int32_t P, int32_t H>
__attribute__((always_inline)) static inline void h_pixel(const H_BLOCK *blk, int32_t j, VEC *o) {
    const PACKED_TAPS *pk = blk->pk;
    const int32_t pairs = P == kDynamic ? (pk->count[j] + 1) / 2 : P;
    const int32_t hi_pairs = H == kDynamic ? pk->hi_pairs : H;
    const int32_t hi_taps = 2 * hi_pairs;
    const int32_t *lo = pk->lo + static_cast<ptrdiff_t>(j) * pk->pairs;
    const int32_t *hi = pk->hi + static_cast<ptrdiff_t>(j) * 2 * pk->hi_pairs;
    const ptrdiff_t run_at = pk->first[j] - pk->src_lo;
    VEC w[kMaxPackedPairs];
    VEC hw[2 * kMaxPackedPairs];
    for (int32_t p = 0; p < pairs; ++p) w[p] = vec_set32(lo[p]);
    if (blk->pairs) {
        // The wh of a pair of taps multiply-added like wl: only bits 0..15 of
        // that sum reach the result, moved up to bits 16..31 of the wl sum.
        for (int32_t q = 0; q < hi_pairs; ++q)
            hw[q] = vec_set32(static_cast<int32_t>((static_cast<uint32_t>(hi[2 * q]) & 0xffffu) |
                                                   static_cast<uint32_t>(hi[2 * q + 1]) << 16));
        const VEC *run = blk->pairs + 6 * run_at;
        const VEC *high = blk->pairs + 6 * static_cast<ptrdiff_t>(pk->hi_first[j] - pk->src_lo);
        for (int c = 0; c < 3; ++c) {
            VEC acc_lo = vec_half();
            VEC acc_hi = vec_half();
            for (int32_t p = 0; p < pairs; ++p) {
                acc_lo = vec_add32(acc_lo, vec_madd(run[12 * p + 2 * c], w[p]));
                acc_hi = vec_add32(acc_hi, vec_madd(run[12 * p + 2 * c + 1], w[p]));
            }
            VEC h_lo = vec_zero();
            VEC h_hi = vec_zero();
            for (int32_t q = 0; q < hi_pairs; ++q) {
                h_lo = vec_add32(h_lo, vec_madd(high[12 * q + 2 * c], hw[q]));
                h_hi = vec_add32(h_hi, vec_madd(high[12 * q + 2 * c + 1], hw[q]));
            }
            o[c] = vec_shift_pack(vec_add32(acc_lo, vec_shift_up16(h_lo)), vec_add32(acc_hi, vec_shift_up16(h_hi)));
        }
        return;
    }
    const VEC *high = blk->columns + 3 * static_cast<ptrdiff_t>(pk->hi_first[j] - pk->src_lo);
    for (int32_t q = 0; q < hi_taps; ++q) hw[q] = vec_set32(hi[q]);
    for (int c = 0; c < 3; ++c) {
        VEC acc_lo = vec_half();
        VEC acc_hi = vec_half();
        {
            const VEC *run = blk->columns + 3 * run_at;
            for (int32_t p = 0; p < pairs; ++p) {
                const VEC a = run[6 * p + c];
                const VEC b = run[6 * p + 3 + c];
                acc_lo = vec_add32(acc_lo, vec_madd(vec_unpacklo16(a, b), w[p]));
                acc_hi = vec_add32(acc_hi, vec_madd(vec_unpackhi16(a, b), w[p]));
            }
        }
        VEC h = vec_zero();
        for (int32_t q = 0; q < hi_taps; ++q) h = vec_add16(h, vec_mullo16(high[3 * q + c], hw[q]));
        o[c] = vec_add16(vec_shift_pack(acc_lo, acc_hi), h);
    }
}

// Transposed vectors v[0..m) (m < 8) to elements e..e+m-1 of the block's rows.
static void store_transposed_part(const VEC *v, int32_t m, short *const *rows, ptrdiff_t e) {
    VEC part[8];
    for (int32_t i = 0; i < 8; ++i) part[i] = i < m ? v[i] : vec_zero();
    short lines[kLanes][8];
    short *line_ptrs[kLanes];
    for (int i = 0; i < kLanes; ++i) line_ptrs[i] = lines[i];
    store_transposed(part, line_ptrs, 0);
    for (int i = 0; i < kLanes; ++i)
        std::memcpy(rows[i] + e, lines[i], static_cast<size_t>(m) * sizeof(short));
}

// Output pixel j with the loop for its own number of wl pairs.
template <int32_t H>
__attribute__((always_inline)) static inline void h_pixel_own_pairs(const H_BLOCK *blk, int32_t j, VEC *o) {
    switch ((blk->pk->count[j] + 1) / 2) {
        case 0: h_pixel<0, H>(blk, j, o); break;
        case 1: h_pixel<1, H>(blk, j, o); break;
        case 2: h_pixel<2, H>(blk, j, o); break;
        case 3: h_pixel<3, H>(blk, j, o); break;
        case 4: h_pixel<4, H>(blk, j, o); break;
        default: h_pixel<kDynamic, H>(blk, j, o); break;
    }
}

// Every output pixel of the block, eight at a time, transposed back into rows.
// P is the number of wl pairs every sample takes (zero-padded), or kOwnPairs:
// each sample takes its own, which pays when many need fewer, as with a
// weight of exactly 1.0 (no wl part at all) in a whole-pixel shift.
const int32_t kOwnPairs = -2;

template <int32_t P, int32_t H>
static void h_block_outputs(const H_BLOCK *blk, int32_t block_w) {
    const ptrdiff_t groups = (block_w + 7) / 8;
    for (int32_t j0 = 0; j0 < block_w; j0 += 8) {
        if (blk->next_bytes) fetch_ahead(blk, j0 / 8, groups);
        const int32_t group = block_w - j0 < 8 ? block_w - j0 : 8;
        VEC o[24];
        for (int32_t g = 0; g < group; ++g) {
            if (P == kOwnPairs) {
                h_pixel_own_pairs<H>(blk, j0 + g, o + 3 * g);
            } else {
                h_pixel<P, H>(blk, j0 + g, o + 3 * g);
            }
        }
        const int32_t m = 3 * group;
        int32_t e = 0;
        for (; e + 8 <= m; e += 8) store_transposed(o + e, blk->out, 3 * static_cast<ptrdiff_t>(j0) + e);
        if (e < m) store_transposed_part(o + e, m - e, blk->out, 3 * static_cast<ptrdiff_t>(j0) + e);
    }
}

typedef void (*H_BLOCK_FN)(const H_BLOCK *blk, int32_t block_w);

template <int32_t P>
static H_BLOCK_FN h_block_for_highs(int32_t hi_pairs) {
    switch (hi_pairs) {
        case 0: return h_block_outputs<P, 0>;
        case 1: return h_block_outputs<P, 1>;
        case 2: return h_block_outputs<P, 2>;
        default: return h_block_outputs<P, kDynamic>;
    }
}

// Uniform pairs unless a fifth of the pairs or more would be padding.
static H_BLOCK_FN h_block_for(const PACKED_TAPS *pk) {
    int64_t own = 0;
    for (int32_t j = 0; j < pk->out_len; ++j) own += (pk->count[j] + 1) / 2;
    if (own * 5 < static_cast<int64_t>(pk->out_len) * pk->pairs * 4)
        return h_block_for_highs<kOwnPairs>(pk->hi_pairs);
    switch (pk->pairs) {
        case 0: return h_block_for_highs<0>(pk->hi_pairs);
        case 1: return h_block_for_highs<1>(pk->hi_pairs);
        case 2: return h_block_for_highs<2>(pk->hi_pairs);
        case 3: return h_block_for_highs<3>(pk->hi_pairs);
        case 4: return h_block_for_highs<4>(pk->hi_pairs);
        default: return h_block_for_highs<kOwnPairs>(pk->hi_pairs);
    }
}

// Shorts 0..n-1 of kLanes source lines into transposed vectors out[0 .. n).
static void transpose_in(const short *const *rows, ptrdiff_t n, VEC *out) {
    ptrdiff_t e = 0;
    for (; e + 8 <= n; e += 8) load_transposed(rows, e, out + e);
    if (e == n) return;
    VEC part[8];
    load_transposed_tail(rows, e, n, part);
    for (ptrdiff_t i = 0; e + i < n; ++i) out[e + i] = part[i];
}

// Vector v of the transposed block paired with vector v + 3, the same
// component of the next column, for every v below `live` (the shorts a line
// holds); the transposed vectors stay in registers. Past `live` the next
// column is zero.
static void make_pairs(const short *const *rows, ptrdiff_t live, VEC *pairs) {
    VEC prev[3] = {};  // vectors 5..7 of the group before
    for (ptrdiff_t e = 0; e < live + 8; e += 8) {
        VEC cur[8];
        if (e + 8 <= live) {
            load_transposed(rows, e, cur);
        } else if (e < live) {
            load_transposed_tail(rows, e, live, cur);
        } else {
            for (int i = 0; i < 8; ++i) cur[i] = vec_zero();
        }
        if (e > 0) {
            for (int i = 5; i < 8; ++i) {
                const ptrdiff_t v = e - 8 + i;
                if (v >= live) break;
                pairs[2 * v] = vec_unpacklo16(prev[i - 5], cur[i - 5]);
                pairs[2 * v + 1] = vec_unpackhi16(prev[i - 5], cur[i - 5]);
            }
        }
        for (int i = 0; i < 5 && e + i < live; ++i) {
            pairs[2 * (e + i)] = vec_unpacklo16(cur[i], cur[i + 3]);
            pairs[2 * (e + i) + 1] = vec_unpackhi16(cur[i], cur[i + 3]);
        }
        for (int i = 0; i < 3; ++i) prev[i] = cur[i + 5];
    }
}

static void h_band_vector(const PASS_JOB *job, int32_t r0, int32_t r1, void *scratch) {
    const AXIS_PLAN *plan = job->plan;
    const PACKED_TAPS *pk = job->packed;
    const ptrdiff_t line = 3 * static_cast<ptrdiff_t>(plan->stride);
    const ptrdiff_t columns = pk->src_hi - pk->src_lo;
    const int32_t src_end = pk->src_hi < plan->src_len ? pk->src_hi : plan->src_len;
    const ptrdiff_t live = 3 * static_cast<ptrdiff_t>(src_end - pk->src_lo);  // shorts read per line
    VEC *transposed = static_cast<VEC *>(scratch);
    VEC *pairs = transposed + 3 * columns;
    short *discard = reinterpret_cast<short *>(pairs + 6 * columns);
    for (ptrdiff_t v = live; v < 3 * columns; ++v) transposed[v] = vec_zero();
    for (ptrdiff_t v = 2 * live; v < 6 * columns; ++v) pairs[v] = vec_zero();

    const H_BLOCK_FN outputs = h_block_for(pk);
    H_BLOCK blk;
    blk.pk = pk;
    blk.columns = transposed;
    // Ready-made pairs pay when outputs outnumber the source columns, so that
    // each pair serves several; in a reduction they only add traffic.
    blk.pairs = pk->out_len >= columns ? pairs : nullptr;
    const short *src = shorts(job->src);
    short *dst = shorts(job->dst);
    for (int32_t r = r0; r < r1; r += kLanes) {
        // A short last block repeats its last row and writes the extra rows
        // to the discard line.
        const int32_t rows = r1 - r < kLanes ? r1 - r : kLanes;
        const short *in[kLanes];
        for (int32_t i = 0; i < kLanes; ++i) {
            const ptrdiff_t row = r + (i < rows ? i : rows - 1);
            in[i] = src + row * line + 3 * static_cast<ptrdiff_t>(pk->src_lo);
            blk.out[i] = i < rows ? dst + (r + i) * line : discard;
        }
        if (blk.pairs) {
            make_pairs(in, live, pairs);
        } else {
            transpose_in(in, live, transposed);
        }
        const int32_t next = r + kLanes;
        blk.next_bytes = 0;
        if (next < r1 && live > 0) {
            const int32_t next_rows = r1 - next < kLanes ? r1 - next : kLanes;
            for (int32_t i = 0; i < kLanes; ++i) {
                const ptrdiff_t row = next + (i < next_rows ? i : next_rows - 1);
                blk.next[i] =
                    reinterpret_cast<const char *>(src + row * line + 3 * static_cast<ptrdiff_t>(pk->src_lo));
            }
            blk.next_bytes = live * static_cast<ptrdiff_t>(sizeof(short));
        }
        outputs(&blk, plan->block_w);
    }
}

}  // namespace
