// The vector band kernels, written once as templates over a vector type V
// (V128 for SSE2, V256 for AVX2; see sse2.cpp and avx2.cpp, the only files
// that include this). Everything here has internal linkage, so that each
// instruction set keeps its own copy; each file wraps the templates in its
// exported kernels.
//
// V provides:
//   I, kShorts                   a vector and its number of 16-bit lanes
//   load / store                 unaligned load and store of kShorts shorts
//   stream, fence                aligned store past the cache; the fence after them
//   zero, set32                  all zero; one 32-bit value in every 32-bit lane
//   half                         32768 in every 32-bit lane
//   unpack_lo16 ... unpack_hi64  interleave the low or high halves (per 128 bits)
//   madd, add32                  16x16 multiply adding pairs to 32 bits; 32-bit add
//   add16, mullo16               16-bit add and low half of the 16-bit product
//   slli32<N>                    32-bit lanes shifted left by N
//   shift_pack                   (lo, hi) 32-bit sums to sum >> 16, packed
//   load_rows, store_rows        8 shorts of row i (and of row i + 8 for 16 lanes)
//
// Arithmetic is modulo 2^32 as in the scalar kernels; packed_taps.h explains
// the split weights. Sums start at the rounding's 32768 (half) rather than
// adding it at the end: the same bits, two additions fewer. Rounding takes
// bits 16..31 of the low part's sum plus 32768; bits 16..31 of the full sum
// are those plus the 16-bit wh sum, so that sum is added after packing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "resample/row_kernels.h"

// Everything here is private to the including file: the two instruction sets'
// records share names but not layouts.
namespace {

// --- Shared helpers -------------------------------------------------------

// 8x8 transpose of 16-bit elements, within each 128-bit half.
template <class V>
inline void transpose8(typename V::I v[8]) {
    using I = typename V::I;
    const I a0 = V::unpack_lo16(v[0], v[1]), a1 = V::unpack_hi16(v[0], v[1]);
    const I a2 = V::unpack_lo16(v[2], v[3]), a3 = V::unpack_hi16(v[2], v[3]);
    const I a4 = V::unpack_lo16(v[4], v[5]), a5 = V::unpack_hi16(v[4], v[5]);
    const I a6 = V::unpack_lo16(v[6], v[7]), a7 = V::unpack_hi16(v[6], v[7]);
    const I b0 = V::unpack_lo32(a0, a2), b1 = V::unpack_hi32(a0, a2);
    const I b2 = V::unpack_lo32(a1, a3), b3 = V::unpack_hi32(a1, a3);
    const I b4 = V::unpack_lo32(a4, a6), b5 = V::unpack_hi32(a4, a6);
    const I b6 = V::unpack_lo32(a5, a7), b7 = V::unpack_hi32(a5, a7);
    v[0] = V::unpack_lo64(b0, b4);
    v[1] = V::unpack_hi64(b0, b4);
    v[2] = V::unpack_lo64(b1, b5);
    v[3] = V::unpack_hi64(b1, b5);
    v[4] = V::unpack_lo64(b2, b6);
    v[5] = V::unpack_hi64(b2, b6);
    v[6] = V::unpack_lo64(b3, b7);
    v[7] = V::unpack_hi64(b3, b7);
}

// Elements e..e+7 of kShorts rows into 8 vectors, one per element, lane = row.
// Transposed in a local array: `out` may alias the rows as far as the
// compiler knows, which would send every step through memory.
template <class V>
inline void load_transposed(const short *const *rows, ptrdiff_t e, typename V::I out[8]) {
    typename V::I v[8];
    for (int i = 0; i < 8; ++i) v[i] = V::load_rows(rows, i, e);
    transpose8<V>(v);
    for (int i = 0; i < 8; ++i) out[i] = v[i];
}

// Elements e..n-1 (fewer than 8) of kShorts rows transposed, through
// zero-padded copies so nothing past a line is read; the rest zero.
template <class V>
void load_transposed_tail(const short *const *rows, ptrdiff_t e, ptrdiff_t n, typename V::I out[8]) {
    const size_t bytes = static_cast<size_t>(n - e) * sizeof(short);
    short lines[V::kShorts][8] = {};
    const short *line_ptrs[V::kShorts];
    for (int i = 0; i < V::kShorts; ++i) {
        std::memcpy(lines[i], rows[i] + e, bytes);
        line_ptrs[i] = lines[i];
    }
    load_transposed<V>(line_ptrs, 0, out);
}

// The inverse: 8 vectors (lane = row) to elements e..e+7 of kShorts rows,
// transposed in a local array for the same reason.
template <class V>
inline void store_transposed(const typename V::I in[8], short *const *rows, ptrdiff_t e) {
    typename V::I v[8];
    for (int i = 0; i < 8; ++i) v[i] = in[i];
    transpose8<V>(v);
    for (int i = 0; i < 8; ++i) V::store_rows(rows, i, e, v[i]);
}

// An image walked as the shorts it is made of: pixels are three shorts with
// no padding (host_abi.h checks), and all three take the same weights.
inline short *shorts(PIXEL_YC *p) { return &p->y; }
inline const short *shorts(const PIXEL_YC *p) { return &p->y; }

// Shorts per pixel: y, cb, cr.
const int kComponents = 3;

// Outputs from this size on are written with streaming stores.
const uint64_t kStreamBytes = 4u << 20;

// Specialised loops for the common run lengths, a generic one for the rest.
const int32_t kDynamic = -1;

// --- Vertical pass: lanes are consecutive shorts of a row ------------------

template <class V>
struct V_TAPS {
    const short *a[kMaxPackedPairs];  // first row of each pair
    const short *b[kMaxPackedPairs];  // second row (the first again, weight 0, past an odd run)
    typename V::I w[kMaxPackedPairs];
    int32_t pairs;
    const short *h[2 * kMaxPackedPairs];  // rows whose wh is not 0
    typename V::I hw[2 * kMaxPackedPairs];
    int32_t highs;
    bool unit_highs;  // every wh is 1, as for weights from 0.5 to 1.5: added, not multiplied
};

template <class V>
__attribute__((always_inline)) inline typename V::I v_sum(const V_TAPS<V> *t, ptrdiff_t e, int32_t pairs,
                                                          int32_t highs, bool unit_highs = false) {
    using I = typename V::I;
    I lo = V::half();
    I hi = V::half();
    for (int32_t p = 0; p < pairs; ++p) {
        const I a = V::load(t->a[p] + e);
        const I b = V::load(t->b[p] + e);
        lo = V::add32(lo, V::madd(V::unpack_lo16(a, b), t->w[p]));
        hi = V::add32(hi, V::madd(V::unpack_hi16(a, b), t->w[p]));
    }
    I h = V::zero();
    for (int32_t q = 0; q < highs; ++q) {
        const I p = V::load(t->h[q] + e);
        h = V::add16(h, unit_highs ? p : V::mullo16(p, t->hw[q]));
    }
    return V::add16(V::shift_pack(lo, hi), h);
}

// A row narrower than one vector: its rows copied into zero-padded lines.
const short *copy_narrow(const short *row, ptrdiff_t n, short *line) {
    std::memcpy(line, row, static_cast<size_t>(n) * sizeof(short));
    return line;
}

template <class V>
void v_row_narrow(const V_TAPS<V> *t, short *out, ptrdiff_t n) {
    short lines[4 * kMaxPackedPairs][V::kShorts] = {};
    V_TAPS<V> local = *t;
    for (int32_t p = 0; p < t->pairs; ++p) {
        local.a[p] = copy_narrow(t->a[p], n, lines[2 * p]);
        local.b[p] = copy_narrow(t->b[p], n, lines[2 * p + 1]);
    }
    for (int32_t q = 0; q < t->highs; ++q)
        local.h[q] = copy_narrow(t->h[q], n, lines[2 * kMaxPackedPairs + q]);
    short result[V::kShorts];
    V::store(result, v_sum<V>(&local, 0, t->pairs, t->highs));
    std::memcpy(out, result, static_cast<size_t>(n) * sizeof(short));
}

// Output rows computed side by side, across a span of columns at a time: the
// source rows they share are read from the second-level cache once and then
// found in the first. Each row takes the loop for its own tap counts.
const int32_t kRowsAtOnce = 4;
const ptrdiff_t kSpanShorts = 1024;

// Shorts [e, end) of one output row, kShorts at a time, stored plainly or
// streamed past the cache (then aligned); returns where it stopped. P and H
// are the row's wl pairs and wh taps (kDynamic: as the record says). The taps
// are copied to locals first: the stores could alias the record, and
// reloading it each step would tie up the load ports.
template <class V, int32_t P, int32_t H, bool UNIT, bool STREAM>
ptrdiff_t v_row_span(const V_TAPS<V> *taps, short *out, ptrdiff_t e, ptrdiff_t end) {
    const int32_t pairs = P == kDynamic ? taps->pairs : P;
    const int32_t highs = H == kDynamic ? taps->highs : H;
    V_TAPS<V> t;
    for (int32_t p = 0; p < pairs; ++p) {
        t.a[p] = taps->a[p];
        t.b[p] = taps->b[p];
        t.w[p] = taps->w[p];
    }
    for (int32_t q = 0; q < highs; ++q) {
        t.h[q] = taps->h[q];
        t.hw[q] = taps->hw[q];
    }
    for (; e + V::kShorts <= end; e += V::kShorts) {
        const typename V::I v = v_sum<V>(&t, e, pairs, highs, UNIT);
        if (STREAM) {
            V::stream(out + e, v);
        } else {
            V::store(out + e, v);
        }
    }
    return e;
}

template <class V>
using V_SPAN_FN = ptrdiff_t (*)(const V_TAPS<V> *t, short *out, ptrdiff_t e, ptrdiff_t end);

template <class V, int32_t P, bool STREAM>
V_SPAN_FN<V> v_span_for_highs(const V_TAPS<V> *t) {
    switch (t->highs) {
        case 0:
            return v_row_span<V, P, 0, false, STREAM>;
        case 1:
            return t->unit_highs ? v_row_span<V, P, 1, true, STREAM> : v_row_span<V, P, 1, false, STREAM>;
        case 2:
            return t->unit_highs ? v_row_span<V, P, 2, true, STREAM> : v_row_span<V, P, 2, false, STREAM>;
        default:
            return v_row_span<V, kDynamic, kDynamic, false, STREAM>;
    }
}

template <class V, bool STREAM>
V_SPAN_FN<V> v_span_for(const V_TAPS<V> *t) {
    switch (t->pairs) {
        case 0:
            return v_span_for_highs<V, 0, STREAM>(t);
        case 1:
            return v_span_for_highs<V, 1, STREAM>(t);
        case 2:
            return v_span_for_highs<V, 2, STREAM>(t);
        case 3:
            return v_span_for_highs<V, 3, STREAM>(t);
        case 4:
            return v_span_for_highs<V, 4, STREAM>(t);
        default:
            return v_row_span<V, kDynamic, kDynamic, false, STREAM>;
    }
}

// Output rows of n >= kShorts shorts. The last vector overlaps the one before
// rather than reaching past the row. Streaming stores need aligned addresses,
// the same for every row: the first vector is stored plainly, then the
// aligned ones from the first aligned short on.
template <class V>
void v_rows(const V_TAPS<V> *t, int32_t rows, short *const *out, ptrdiff_t n, bool stream) {
    using I = typename V::I;
    V_SPAN_FN<V> span[kRowsAtOnce];
    for (int32_t g = 0; g < rows; ++g)
        span[g] = stream ? v_span_for<V, true>(&t[g]) : v_span_for<V, false>(&t[g]);
    ptrdiff_t start = 0;
    if (stream) {
        for (int32_t g = 0; g < rows; ++g) V::store(out[g], v_sum<V>(&t[g], 0, t[g].pairs, t[g].highs));
        const uintptr_t skew = reinterpret_cast<uintptr_t>(out[0]) % sizeof(I);
        start = static_cast<ptrdiff_t>((sizeof(I) - skew) % sizeof(I) / sizeof(short));
    }
    ptrdiff_t done = start;
    for (ptrdiff_t e0 = start; e0 < n; e0 += kSpanShorts) {
        const ptrdiff_t e1 = n - e0 < kSpanShorts ? n : e0 + kSpanShorts;
        for (int32_t g = 0; g < rows; ++g) done = span[g](&t[g], out[g], e0, e1);
    }
    if (done < n)
        for (int32_t g = 0; g < rows; ++g)
            V::store(out[g] + n - V::kShorts, v_sum<V>(&t[g], n - V::kShorts, t[g].pairs, t[g].highs));
}

// The source rows and split weights of output row r.
template <class V>
void v_taps_of_row(const PACKED_TAPS *pk, const short *src, ptrdiff_t line, int32_t r, V_TAPS<V> *t) {
    const int32_t count = pk->count[r];
    const short *run = src + pk->first[r] * line;
    const int32_t *lo = pk->lo + static_cast<ptrdiff_t>(r) * pk->pairs;
    t->pairs = (count + 1) / 2;
    for (int32_t p = 0; p < t->pairs; ++p) {
        t->a[p] = run + 2 * p * line;
        t->b[p] = 2 * p + 1 < count ? t->a[p] + line : t->a[p];
        t->w[p] = V::set32(lo[p]);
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
        t->hw[t->highs++] = V::set32(hi[q]);
    }
}

template <class V>
void v_band_vector(const PASS_JOB *job, int32_t r0, int32_t r1) {
    const AXIS_PLAN *plan = job->plan;
    const PACKED_TAPS *pk = job->packed;
    const ptrdiff_t line = kComponents * static_cast<ptrdiff_t>(plan->stride);
    const ptrdiff_t n = kComponents * static_cast<ptrdiff_t>(plan->block_w);
    const short *src = shorts(job->src);
    short *dst = shorts(job->dst);
    V_TAPS<V> t[kRowsAtOnce];
    if (n < V::kShorts) {
        for (int32_t r = r0; r < r1; ++r) {
            v_taps_of_row<V>(pk, src, line, r, &t[0]);
            v_row_narrow<V>(&t[0], dst + r * line, n);
        }
        return;
    }
    // A large image goes past the cache: it would only evict the source rows
    // still to be read, and the reads for ownership of its lines are saved.
    // Every row must reach the same vector alignment.
    const bool stream =
        static_cast<uint64_t>(plan->block_h) * static_cast<uint64_t>(n) * sizeof(short) >= kStreamBytes &&
        reinterpret_cast<uintptr_t>(dst) % sizeof(short) == 0 &&
        line * sizeof(short) % sizeof(typename V::I) == 0;
    for (int32_t r = r0; r < r1; r += kRowsAtOnce) {
        const int32_t rows = r1 - r < kRowsAtOnce ? r1 - r : kRowsAtOnce;
        short *out[kRowsAtOnce];
        for (int32_t g = 0; g < rows; ++g) {
            v_taps_of_row<V>(pk, src, line, r + g, &t[g]);
            out[g] = dst + (r + g) * line;
        }
        v_rows<V>(t, rows, out, n, stream);
    }
    if (stream) V::fence();
}

// --- Horizontal pass: blocks of kShorts rows, transposed so lane = row ------
//
// Scratch holds the block transposed: for each source column from src_lo to
// src_hi, three vectors (y, cb, cr) of kShorts rows; columns past the source
// are zero. Then, for each of those vectors, its 16-bit lanes interleaved with
// the same component of the next column (low and high halves, as the
// multiply-adds take them): every pair of taps is read ready-made instead of
// being interleaved again for each of the several outputs that use it. After
// them comes one line that takes the rows of a short last block.

// Vectors per source column in the transposed block: one per component.
const int kColumnVectors = kComponents;
// Vectors per interleaved component: the low and the high half of its lanes.
const int kHalves = 2;
// Vectors per source column in the pairs: both halves of each component.
const int kPairVectors = kHalves * kColumnVectors;
// Source columns one pair of taps spans.
const int kPairColumns = 2;

// Ready-made pairs pay when outputs outnumber the source columns, so that
// each pair serves several; in a reduction they only add traffic. A pass
// holds its block in one layout only.
inline bool h_uses_pairs(const PACKED_TAPS *pk) { return pk->out_len >= pk->src_hi - pk->src_lo; }

template <class V>
size_t h_scratch_vector(const AXIS_PLAN *plan, const PACKED_TAPS *pk) {
    const uint64_t columns = static_cast<uint64_t>(pk->src_hi - pk->src_lo);
    const uint64_t per_column = h_uses_pairs(pk) ? kPairVectors : kColumnVectors;
    const uint64_t discard = kComponents * static_cast<uint64_t>(plan->block_w) * sizeof(short);
    const uint64_t bytes = columns * per_column * sizeof(typename V::I) + discard;
    return bytes > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(bytes);
}

template <class V>
struct H_BLOCK {
    const PACKED_TAPS *pk;
    const typename V::I *columns;  // the transposed block, column src_lo first
    const typename V::I *pairs;    // its interleaved pairs, two per vector of columns; null for none
    short *out[V::kShorts];        // destination lines of the block's rows
    // The next block's source: while this block computes, its cache lines are
    // fetched into the second-level cache, a share per output group, so the
    // next transposition finds them there instead of waiting on memory.
    const char *next[V::kShorts];
    ptrdiff_t next_bytes;  // per line; 0 for none
};

// Share `group` of `groups` of the next block's lines.
template <class V>
inline void fetch_ahead(const H_BLOCK<V> *blk, ptrdiff_t group, ptrdiff_t groups) {
    const ptrdiff_t lines = (blk->next_bytes + 63) / 64;
    const ptrdiff_t total = lines * V::kShorts;
    for (ptrdiff_t k = total * group / groups; k < total * (group + 1) / groups; ++k) {
        const ptrdiff_t at = 64 * (k % lines);
        // The last line's address is kept inside the line's bytes.
        __builtin_prefetch(blk->next[k / lines] + (at < blk->next_bytes ? at : blk->next_bytes - 1), 0, 1);
    }
}

// Output pixel j of all kShorts rows, its components into o[0 .. kComponents),
// from the ready-made pairs: a source column's kPairVectors vectors are, for
// each component, the low and the high half of its lanes interleaved with the
// next column's, so a pair of taps takes one multiply-add per half. P is the
// number of wl pairs to take (the sample's own for kDynamic), H the pass's
// number of wh pairs.
template <class V, int32_t P, int32_t H>
__attribute__((always_inline)) inline void h_pixel_from_pairs(const H_BLOCK<V> *blk, int32_t j,
                                                              typename V::I *o) {
    using I = typename V::I;
    const PACKED_TAPS *pk = blk->pk;
    const int32_t pairs = P == kDynamic ? (pk->count[j] + 1) / 2 : P;
    const int32_t hi_pairs = H == kDynamic ? pk->hi_pairs : H;
    const int32_t *lo = pk->lo + static_cast<ptrdiff_t>(j) * pk->pairs;
    const int32_t *hi = pk->hi + static_cast<ptrdiff_t>(j) * 2 * pk->hi_pairs;
    const ptrdiff_t run_at = pk->first[j] - pk->src_lo;
    const I *run = blk->pairs + kPairVectors * run_at;
    const I *high = blk->pairs + kPairVectors * static_cast<ptrdiff_t>(pk->hi_first[j] - pk->src_lo);
    I w[kMaxPackedPairs];
    I hw[kMaxPackedPairs];
    for (int32_t p = 0; p < pairs; ++p) w[p] = V::set32(lo[p]);
    // The wh of a pair of taps multiply-added like wl: only bits 0..15 of
    // that sum reach the result, moved up to bits 16..31 of the wl sum.
    for (int32_t q = 0; q < hi_pairs; ++q)
        hw[q] = V::set32(static_cast<int32_t>((static_cast<uint32_t>(hi[2 * q]) & 0xffffu) |
                                              static_cast<uint32_t>(hi[2 * q + 1]) << 16));
    // Vectors from one pair of taps to the next.
    const int pair_step = kPairColumns * kPairVectors;
    for (int c = 0; c < kComponents; ++c) {
        I acc_lo = V::half();
        I acc_hi = V::half();
        for (int32_t p = 0; p < pairs; ++p) {
            acc_lo = V::add32(acc_lo, V::madd(run[pair_step * p + kHalves * c], w[p]));
            acc_hi = V::add32(acc_hi, V::madd(run[pair_step * p + kHalves * c + 1], w[p]));
        }
        I h_lo = V::zero();
        I h_hi = V::zero();
        for (int32_t q = 0; q < hi_pairs; ++q) {
            h_lo = V::add32(h_lo, V::madd(high[pair_step * q + kHalves * c], hw[q]));
            h_hi = V::add32(h_hi, V::madd(high[pair_step * q + kHalves * c + 1], hw[q]));
        }
        o[c] = V::shift_pack(V::add32(acc_lo, V::template slli32<16>(h_lo)),
                             V::add32(acc_hi, V::template slli32<16>(h_hi)));
    }
}

// The same from the transposed block, where a source column is
// kColumnVectors vectors, one per component: each pair of taps is interleaved
// here, and the wh taps are multiplied one column at a time in 16 bits.
template <class V, int32_t P, int32_t H>
__attribute__((always_inline)) inline void h_pixel_from_columns(const H_BLOCK<V> *blk, int32_t j,
                                                                typename V::I *o) {
    using I = typename V::I;
    const PACKED_TAPS *pk = blk->pk;
    const int32_t pairs = P == kDynamic ? (pk->count[j] + 1) / 2 : P;
    const int32_t hi_taps = 2 * (H == kDynamic ? pk->hi_pairs : H);
    const int32_t *lo = pk->lo + static_cast<ptrdiff_t>(j) * pk->pairs;
    const int32_t *hi = pk->hi + static_cast<ptrdiff_t>(j) * 2 * pk->hi_pairs;
    const ptrdiff_t run_at = pk->first[j] - pk->src_lo;
    I w[kMaxPackedPairs];
    I hw[2 * kMaxPackedPairs];
    for (int32_t p = 0; p < pairs; ++p) w[p] = V::set32(lo[p]);
    for (int32_t q = 0; q < hi_taps; ++q) hw[q] = V::set32(hi[q]);
    const I *run = blk->columns + kColumnVectors * run_at;
    const I *high = blk->columns + kColumnVectors * static_cast<ptrdiff_t>(pk->hi_first[j] - pk->src_lo);
    // Vectors from one pair of taps to the next.
    const int pair_step = kPairColumns * kColumnVectors;
    for (int c = 0; c < kComponents; ++c) {
        I acc_lo = V::half();
        I acc_hi = V::half();
        for (int32_t p = 0; p < pairs; ++p) {
            const I a = run[pair_step * p + c];
            const I b = run[pair_step * p + kColumnVectors + c];  // the next column
            acc_lo = V::add32(acc_lo, V::madd(V::unpack_lo16(a, b), w[p]));
            acc_hi = V::add32(acc_hi, V::madd(V::unpack_hi16(a, b), w[p]));
        }
        I h = V::zero();
        for (int32_t q = 0; q < hi_taps; ++q)
            h = V::add16(h, V::mullo16(high[kColumnVectors * q + c], hw[q]));
        o[c] = V::add16(V::shift_pack(acc_lo, acc_hi), h);
    }
}

// Output pixel j from the pairs (PAIRS) or from the transposed block.
template <class V, int32_t P, int32_t H, bool PAIRS>
__attribute__((always_inline)) inline void h_pixel(const H_BLOCK<V> *blk, int32_t j, typename V::I *o) {
    if (PAIRS) {
        h_pixel_from_pairs<V, P, H>(blk, j, o);
    } else {
        h_pixel_from_columns<V, P, H>(blk, j, o);
    }
}

// Transposed vectors v[0..m) (m < 8) to elements e..e+m-1 of the block's rows.
template <class V>
void store_transposed_part(const typename V::I *v, int32_t m, short *const *rows, ptrdiff_t e) {
    typename V::I part[8];
    for (int32_t i = 0; i < 8; ++i) part[i] = i < m ? v[i] : V::zero();
    short lines[V::kShorts][8];
    short *line_ptrs[V::kShorts];
    for (int i = 0; i < V::kShorts; ++i) line_ptrs[i] = lines[i];
    store_transposed<V>(part, line_ptrs, 0);
    for (int i = 0; i < V::kShorts; ++i)
        std::memcpy(rows[i] + e, lines[i], static_cast<size_t>(m) * sizeof(short));
}

// Output pixel j with the loop for its own number of wl pairs.
template <class V, int32_t H, bool PAIRS>
__attribute__((always_inline)) inline void h_pixel_own_pairs(const H_BLOCK<V> *blk, int32_t j,
                                                             typename V::I *o) {
    switch ((blk->pk->count[j] + 1) / 2) {
        case 0:
            h_pixel<V, 0, H, PAIRS>(blk, j, o);
            break;
        case 1:
            h_pixel<V, 1, H, PAIRS>(blk, j, o);
            break;
        case 2:
            h_pixel<V, 2, H, PAIRS>(blk, j, o);
            break;
        case 3:
            h_pixel<V, 3, H, PAIRS>(blk, j, o);
            break;
        case 4:
            h_pixel<V, 4, H, PAIRS>(blk, j, o);
            break;
        default:
            h_pixel<V, kDynamic, H, PAIRS>(blk, j, o);
            break;
    }
}

// Every output pixel of the block, eight at a time, transposed back into rows.
// P is the number of wl pairs every sample takes (zero-padded), or kOwnPairs:
// each sample takes its own, which pays when many need fewer, as with a
// weight of exactly 1.0 (no wl part at all) in a whole-pixel shift. PAIRS
// takes the pixels from the ready-made pairs: a pass uses one layout only, and
// a loop built for it alone is faster than one that asks per pixel.
const int32_t kOwnPairs = -2;

template <class V, int32_t P, int32_t H, bool PAIRS>
void h_block_outputs(const H_BLOCK<V> *blk, int32_t block_w) {
    const ptrdiff_t groups = (block_w + 7) / 8;
    // The row pointers copied to locals: the stores could alias the record,
    // so each pointer would be read through it again after every store,
    // which with few registers (the 32-bit build) costs a second load.
    short *out[V::kShorts];
    for (int i = 0; i < V::kShorts; ++i) out[i] = blk->out[i];
    for (int32_t j0 = 0; j0 < block_w; j0 += 8) {
        if (blk->next_bytes) fetch_ahead<V>(blk, j0 / 8, groups);
        const int32_t group = block_w - j0 < 8 ? block_w - j0 : 8;
        typename V::I o[8 * kComponents];
        for (int32_t g = 0; g < group; ++g) {
            if (P == kOwnPairs) {
                h_pixel_own_pairs<V, H, PAIRS>(blk, j0 + g, o + kComponents * g);
            } else {
                h_pixel<V, P, H, PAIRS>(blk, j0 + g, o + kComponents * g);
            }
        }
        const int32_t m = kComponents * group;
        int32_t e = 0;
        for (; e + 8 <= m; e += 8)
            store_transposed<V>(o + e, out, kComponents * static_cast<ptrdiff_t>(j0) + e);
        if (e < m) store_transposed_part<V>(o + e, m - e, out, kComponents * static_cast<ptrdiff_t>(j0) + e);
    }
}

template <class V>
using H_BLOCK_FN = void (*)(const H_BLOCK<V> *blk, int32_t block_w);

template <class V, int32_t P, bool PAIRS>
H_BLOCK_FN<V> h_block_for_highs(int32_t hi_pairs) {
    switch (hi_pairs) {
        case 0:
            return h_block_outputs<V, P, 0, PAIRS>;
        case 1:
            return h_block_outputs<V, P, 1, PAIRS>;
        case 2:
            return h_block_outputs<V, P, 2, PAIRS>;
        default:
            return h_block_outputs<V, P, kDynamic, PAIRS>;
    }
}

// Uniform pairs unless a fifth of the pairs or more would be padding.
template <class V, bool PAIRS>
H_BLOCK_FN<V> h_block_for(const PACKED_TAPS *pk) {
    int64_t own = 0;
    for (int32_t j = 0; j < pk->out_len; ++j) own += (pk->count[j] + 1) / 2;
    if (own * 5 < static_cast<int64_t>(pk->out_len) * pk->pairs * 4)
        return h_block_for_highs<V, kOwnPairs, PAIRS>(pk->hi_pairs);
    switch (pk->pairs) {
        case 0:
            return h_block_for_highs<V, 0, PAIRS>(pk->hi_pairs);
        case 1:
            return h_block_for_highs<V, 1, PAIRS>(pk->hi_pairs);
        case 2:
            return h_block_for_highs<V, 2, PAIRS>(pk->hi_pairs);
        case 3:
            return h_block_for_highs<V, 3, PAIRS>(pk->hi_pairs);
        case 4:
            return h_block_for_highs<V, 4, PAIRS>(pk->hi_pairs);
        default:
            return h_block_for_highs<V, kOwnPairs, PAIRS>(pk->hi_pairs);
    }
}

// Shorts 0..n-1 of kShorts source lines into transposed vectors out[0 .. n).
template <class V>
void transpose_in(const short *const *rows, ptrdiff_t n, typename V::I *out) {
    ptrdiff_t e = 0;
    for (; e + 8 <= n; e += 8) load_transposed<V>(rows, e, out + e);
    if (e == n) return;
    typename V::I part[8];
    load_transposed_tail<V>(rows, e, n, part);
    for (ptrdiff_t i = 0; e + i < n; ++i) out[e + i] = part[i];
}

// Vector v of the transposed block paired with vector v + kColumnVectors,
// the same component of the next column, for every v below `live` (the
// shorts a line holds); the transposed vectors stay in registers. Past `live`
// the next column is zero.
template <class V>
void make_pairs(const short *const *rows, ptrdiff_t live, typename V::I *pairs) {
    using I = typename V::I;
    // Of each 8 vectors one transposition gives, the first kOwn have their
    // partner among them; the others' partners come with the next 8.
    const int kOwn = 8 - kColumnVectors;
    I prev[kColumnVectors] = {};  // the last vectors of the 8 before
    for (ptrdiff_t e = 0; e < live + 8; e += 8) {
        I cur[8];
        if (e + 8 <= live) {
            load_transposed<V>(rows, e, cur);
        } else if (e < live) {
            load_transposed_tail<V>(rows, e, live, cur);
        } else {
            for (int i = 0; i < 8; ++i) cur[i] = V::zero();
        }
        if (e > 0) {
            for (int i = kOwn; i < 8; ++i) {
                const ptrdiff_t v = e - 8 + i;
                if (v >= live) break;
                pairs[kHalves * v] = V::unpack_lo16(prev[i - kOwn], cur[i - kOwn]);
                pairs[kHalves * v + 1] = V::unpack_hi16(prev[i - kOwn], cur[i - kOwn]);
            }
        }
        for (int i = 0; i < kOwn && e + i < live; ++i) {
            pairs[kHalves * (e + i)] = V::unpack_lo16(cur[i], cur[i + kColumnVectors]);
            pairs[kHalves * (e + i) + 1] = V::unpack_hi16(cur[i], cur[i + kColumnVectors]);
        }
        for (int i = 0; i < kColumnVectors; ++i) prev[i] = cur[i + kOwn];
    }
}

template <class V>
void h_band_vector(const PASS_JOB *job, int32_t r0, int32_t r1, void *scratch) {
    using I = typename V::I;
    const AXIS_PLAN *plan = job->plan;
    const PACKED_TAPS *pk = job->packed;
    const ptrdiff_t line = kComponents * static_cast<ptrdiff_t>(plan->stride);
    const ptrdiff_t columns = pk->src_hi - pk->src_lo;
    const int32_t src_end = pk->src_hi < plan->src_len ? pk->src_hi : plan->src_len;
    // Shorts read per line, and so vectors of the transposed block filled.
    const ptrdiff_t live = kComponents * static_cast<ptrdiff_t>(src_end - pk->src_lo);
    // The block's vectors (pairs or columns, past the source zero), then the
    // discard line.
    const bool use_pairs = h_uses_pairs(pk);
    I *vectors = static_cast<I *>(scratch);
    const ptrdiff_t count = (use_pairs ? kPairVectors : kColumnVectors) * columns;
    short *discard = reinterpret_cast<short *>(vectors + count);
    for (ptrdiff_t v = use_pairs ? kHalves * live : live; v < count; ++v) vectors[v] = V::zero();

    H_BLOCK<V> blk;
    blk.pk = pk;
    blk.columns = use_pairs ? nullptr : vectors;
    blk.pairs = use_pairs ? vectors : nullptr;
    const H_BLOCK_FN<V> outputs = blk.pairs ? h_block_for<V, true>(pk) : h_block_for<V, false>(pk);
    const short *src = shorts(job->src);
    short *dst = shorts(job->dst);
    for (int32_t r = r0; r < r1; r += V::kShorts) {
        // A short last block repeats its last row and writes the extra rows
        // to the discard line.
        const int32_t rows = r1 - r < V::kShorts ? r1 - r : V::kShorts;
        const short *in[V::kShorts];
        for (int32_t i = 0; i < V::kShorts; ++i) {
            const ptrdiff_t row = r + (i < rows ? i : rows - 1);
            in[i] = src + row * line + kComponents * static_cast<ptrdiff_t>(pk->src_lo);
            blk.out[i] = i < rows ? dst + (r + i) * line : discard;
        }
        if (use_pairs) {
            make_pairs<V>(in, live, vectors);
        } else {
            transpose_in<V>(in, live, vectors);
        }
        const int32_t next = r + V::kShorts;
        blk.next_bytes = 0;
        if (next < r1 && live > 0) {
            const int32_t next_rows = r1 - next < V::kShorts ? r1 - next : V::kShorts;
            for (int32_t i = 0; i < V::kShorts; ++i) {
                const ptrdiff_t row = next + (i < next_rows ? i : next_rows - 1);
                blk.next[i] = reinterpret_cast<const char *>(
                    src + row * line + kComponents * static_cast<ptrdiff_t>(pk->src_lo));
            }
            blk.next_bytes = live * static_cast<ptrdiff_t>(sizeof(short));
        }
        outputs(&blk, plan->block_w);
    }
}

}  // namespace
