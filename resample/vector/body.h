// The vector band kernels, written once as templates over a vector type vec
// (VEC128 for SSE2, VEC256 for AVX2; see sse2.cpp and avx2.cpp, the only files
// that include this). Everything here has internal linkage, so that each
// instruction set keeps its own copy; each file wraps the templates in its
// exported kernels.
//
// vec provides:
//   reg, SHORTS                   a vector and its number of 16-bit lanes
//   load / store                 unaligned load and store of SHORTS shorts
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

#include "host/host_abi.h"
#include "resample/axis_plan.h"
#include "resample/pass_kernel.h"
#include "resample/vector/packed_taps.h"

// Everything here is private to the including file: the two instruction sets'
// records share names but not layouts.
namespace {

// --- Shared helpers -------------------------------------------------------

// 8x8 transpose of 16-bit elements, within each 128-bit half.
template <class vec>
inline void transpose8(typename vec::reg v[8]) {
    using reg = typename vec::reg;
    const reg a0 = vec::unpack_lo16(v[0], v[1]), a1 = vec::unpack_hi16(v[0], v[1]);
    const reg a2 = vec::unpack_lo16(v[2], v[3]), a3 = vec::unpack_hi16(v[2], v[3]);
    const reg a4 = vec::unpack_lo16(v[4], v[5]), a5 = vec::unpack_hi16(v[4], v[5]);
    const reg a6 = vec::unpack_lo16(v[6], v[7]), a7 = vec::unpack_hi16(v[6], v[7]);
    const reg b0 = vec::unpack_lo32(a0, a2), b1 = vec::unpack_hi32(a0, a2);
    const reg b2 = vec::unpack_lo32(a1, a3), b3 = vec::unpack_hi32(a1, a3);
    const reg b4 = vec::unpack_lo32(a4, a6), b5 = vec::unpack_hi32(a4, a6);
    const reg b6 = vec::unpack_lo32(a5, a7), b7 = vec::unpack_hi32(a5, a7);
    v[0] = vec::unpack_lo64(b0, b4);
    v[1] = vec::unpack_hi64(b0, b4);
    v[2] = vec::unpack_lo64(b1, b5);
    v[3] = vec::unpack_hi64(b1, b5);
    v[4] = vec::unpack_lo64(b2, b6);
    v[5] = vec::unpack_hi64(b2, b6);
    v[6] = vec::unpack_lo64(b3, b7);
    v[7] = vec::unpack_hi64(b3, b7);
}

// Elements e..e+7 of SHORTS rows into 8 vectors, one per element, lane = row.
// Transposed in a local array: `out` may alias the rows as far as the
// compiler knows, which would send every step through memory.
template <class vec>
inline void load_transposed(const short *const *rows, ptrdiff_t e, typename vec::reg out[8]) {
    typename vec::reg v[8];
    for (int i = 0; i < 8; ++i) v[i] = vec::load_rows(rows, i, e);
    transpose8<vec>(v);
    for (int i = 0; i < 8; ++i) out[i] = v[i];
}

// Elements e..n-1 (fewer than 8) of SHORTS rows transposed, through
// zero-padded copies so nothing past a line is read; the rest zero.
template <class vec>
void load_transposed_tail(const short *const *rows, ptrdiff_t e, ptrdiff_t n, typename vec::reg out[8]) {
    const size_t bytes = static_cast<size_t>(n - e) * sizeof(short);
    short lines[vec::SHORTS][8] = {};
    const short *line_ptrs[vec::SHORTS];
    for (int i = 0; i < vec::SHORTS; ++i) {
        std::memcpy(lines[i], rows[i] + e, bytes);
        line_ptrs[i] = lines[i];
    }
    load_transposed<vec>(line_ptrs, 0, out);
}

// The inverse: 8 vectors (lane = row) to elements e..e+7 of SHORTS rows,
// transposed in a local array for the same reason.
template <class vec>
inline void store_transposed(const typename vec::reg in[8], short *const *rows, ptrdiff_t e) {
    typename vec::reg v[8];
    for (int i = 0; i < 8; ++i) v[i] = in[i];
    transpose8<vec>(v);
    for (int i = 0; i < 8; ++i) vec::store_rows(rows, i, e, v[i]);
}

// An image walked as the shorts it is made of: pixels are three shorts with
// no padding (host_abi.h checks), and all three take the same weights.
inline short *shorts(PIXEL_YC *p) { return &p->y; }
inline const short *shorts(const PIXEL_YC *p) { return &p->y; }

// Shorts per pixel: y, cb, cr.
const int COMPONENTS = 3;

// Outputs from this size on are written with streaming stores.
const uint64_t STREAM_BYTES = 4u << 20;

// Specialised loops for the common run lengths, a generic one for the rest.
const int32_t DYNAMIC = -1;

// --- Vertical pass: lanes are consecutive shorts of a row ------------------

// The rows of an output row's wl run are consecutive lines, so they are
// addressed from the run's first and the line: in the loops that is one
// pointer and the line in registers (base plus scaled index) instead of a
// pointer per row, which the 32-bit build could not keep in its registers.
template <class vec>
struct V_TAPS {
    const short *run;  // the run's first row
    ptrdiff_t line;    // shorts from one row to the next
    // The run's last row, which the last pair's second tap reads: past an
    // odd run that is the pair's first again, with weight 0, so that no row
    // past the run is read.
    int32_t last_row;
    typename vec::reg w[MAX_PACKED_PAIRS];
    int32_t pairs;
    const short *h[2 * MAX_PACKED_PAIRS];  // rows whose wh is not 0
    typename vec::reg hw[2 * MAX_PACKED_PAIRS];
    int32_t highs;
    bool unit_highs;  // every wh is 1, as for weights from 0.5 to 1.5: added, not multiplied
};

template <class vec>
__attribute__((always_inline)) inline typename vec::reg v_sum(const V_TAPS<vec> *t, ptrdiff_t e,
                                                              int32_t pairs, int32_t highs,
                                                              bool unit_highs = false) {
    using reg = typename vec::reg;
    const short *run = t->run + e;
    const ptrdiff_t line = t->line;
    reg lo = vec::half();
    reg hi = vec::half();
    for (int32_t p = 0; p < pairs; ++p) {
        const reg a = vec::load(run + 2 * p * line);
        const reg b = vec::load(run + (p == pairs - 1 ? t->last_row : 2 * p + 1) * line);
        lo = vec::add32(lo, vec::madd(vec::unpack_lo16(a, b), t->w[p]));
        hi = vec::add32(hi, vec::madd(vec::unpack_hi16(a, b), t->w[p]));
    }
    reg h = vec::zero();
    for (int32_t q = 0; q < highs; ++q) {
        const reg p = vec::load(t->h[q] + e);
        h = vec::add16(h, unit_highs ? p : vec::mullo16(p, t->hw[q]));
    }
    return vec::add16(vec::shift_pack(lo, hi), h);
}

// A row narrower than one vector: its rows copied into zero-padded lines.
const short *copy_narrow(const short *row, ptrdiff_t n, short *line) {
    std::memcpy(line, row, static_cast<size_t>(n) * sizeof(short));
    return line;
}

template <class vec>
void v_row_narrow(const V_TAPS<vec> *t, short *out, ptrdiff_t n) {
    short lines[4 * MAX_PACKED_PAIRS][vec::SHORTS] = {};
    V_TAPS<vec> local = *t;
    // The run's rows, up to the last one read, one line apart.
    local.run = lines[0];
    local.line = vec::SHORTS;
    const int32_t run_rows = t->pairs > 0 ? t->last_row + 1 : 0;
    for (int32_t k = 0; k < run_rows; ++k) copy_narrow(t->run + k * t->line, n, lines[k]);
    for (int32_t q = 0; q < t->highs; ++q)
        local.h[q] = copy_narrow(t->h[q], n, lines[2 * MAX_PACKED_PAIRS + q]);
    short result[vec::SHORTS];
    vec::store(result, v_sum<vec>(&local, 0, t->pairs, t->highs));
    std::memcpy(out, result, static_cast<size_t>(n) * sizeof(short));
}

// Output rows computed side by side, across a span of columns at a time: the
// source rows they share are read from the second-level cache once and then
// found in the first. Each row takes the loop for its own tap counts.
const int32_t ROWS_AT_ONCE = 4;
const ptrdiff_t SPAN_SHORTS = 1024;

// Shorts [e, end) of one output row, SHORTS at a time, stored plainly or
// streamed past the cache (then aligned); returns where it stopped. fixed_pairs and fixed_highs
// are the row's wl pairs and wh taps (DYNAMIC: as the record says). The taps
// are copied to locals first: the stores could alias the record, and
// reloading it each step would tie up the load ports.
template <class vec, int32_t fixed_pairs, int32_t fixed_highs, bool unit_high, bool nt_stores>
ptrdiff_t v_row_span(const V_TAPS<vec> *taps, short *out, ptrdiff_t e, ptrdiff_t end) {
    const int32_t pairs = fixed_pairs == DYNAMIC ? taps->pairs : fixed_pairs;
    const int32_t highs = fixed_highs == DYNAMIC ? taps->highs : fixed_highs;
    V_TAPS<vec> t;
    t.run = taps->run;
    t.line = taps->line;
    t.last_row = taps->last_row;
    for (int32_t p = 0; p < pairs; ++p) t.w[p] = taps->w[p];
    for (int32_t q = 0; q < highs; ++q) {
        t.h[q] = taps->h[q];
        t.hw[q] = taps->hw[q];
    }
    for (; e + vec::SHORTS <= end; e += vec::SHORTS) {
        const typename vec::reg v = v_sum<vec>(&t, e, pairs, highs, unit_high);
        if (nt_stores) {
            vec::stream(out + e, v);
        } else {
            vec::store(out + e, v);
        }
    }
    return e;
}

template <class vec>
using V_SPAN_FN = ptrdiff_t (*)(const V_TAPS<vec> *t, short *out, ptrdiff_t e, ptrdiff_t end);

template <class vec, int32_t fixed_pairs, bool nt_stores>
V_SPAN_FN<vec> v_span_for_highs(const V_TAPS<vec> *t) {
    switch (t->highs) {
        case 0:
            return v_row_span<vec, fixed_pairs, 0, false, nt_stores>;
        case 1:
            return t->unit_highs ? v_row_span<vec, fixed_pairs, 1, true, nt_stores>
                                 : v_row_span<vec, fixed_pairs, 1, false, nt_stores>;
        case 2:
            return t->unit_highs ? v_row_span<vec, fixed_pairs, 2, true, nt_stores>
                                 : v_row_span<vec, fixed_pairs, 2, false, nt_stores>;
        default:
            return v_row_span<vec, DYNAMIC, DYNAMIC, false, nt_stores>;
    }
}

template <class vec, bool nt_stores>
V_SPAN_FN<vec> v_span_for(const V_TAPS<vec> *t) {
    switch (t->pairs) {
        case 0:
            return v_span_for_highs<vec, 0, nt_stores>(t);
        case 1:
            return v_span_for_highs<vec, 1, nt_stores>(t);
        case 2:
            return v_span_for_highs<vec, 2, nt_stores>(t);
        case 3:
            return v_span_for_highs<vec, 3, nt_stores>(t);
        case 4:
            return v_span_for_highs<vec, 4, nt_stores>(t);
        default:
            return v_row_span<vec, DYNAMIC, DYNAMIC, false, nt_stores>;
    }
}

// Output rows of n >= SHORTS shorts. The last vector overlaps the one before
// rather than reaching past the row. Streaming stores need aligned addresses,
// the same for every row: the first vector is stored plainly, then the
// aligned ones from the first aligned short on.
template <class vec>
void v_rows(const V_TAPS<vec> *t, int32_t rows, short *const *out, ptrdiff_t n, bool stream) {
    using reg = typename vec::reg;
    V_SPAN_FN<vec> span[ROWS_AT_ONCE];
    for (int32_t g = 0; g < rows; ++g)
        span[g] = stream ? v_span_for<vec, true>(&t[g]) : v_span_for<vec, false>(&t[g]);
    ptrdiff_t start = 0;
    if (stream) {
        for (int32_t g = 0; g < rows; ++g) vec::store(out[g], v_sum<vec>(&t[g], 0, t[g].pairs, t[g].highs));
        const uintptr_t skew = reinterpret_cast<uintptr_t>(out[0]) % sizeof(reg);
        start = static_cast<ptrdiff_t>((sizeof(reg) - skew) % sizeof(reg) / sizeof(short));
    }
    ptrdiff_t done = start;
    for (ptrdiff_t e0 = start; e0 < n; e0 += SPAN_SHORTS) {
        const ptrdiff_t e1 = n - e0 < SPAN_SHORTS ? n : e0 + SPAN_SHORTS;
        for (int32_t g = 0; g < rows; ++g) done = span[g](&t[g], out[g], e0, e1);
    }
    if (done < n)
        for (int32_t g = 0; g < rows; ++g)
            vec::store(out[g] + n - vec::SHORTS, v_sum<vec>(&t[g], n - vec::SHORTS, t[g].pairs, t[g].highs));
}

// The source rows and split weights of output row r.
template <class vec>
void v_taps_of_row(const PACKED_TAPS *pk, const short *src, ptrdiff_t line, int32_t r, V_TAPS<vec> *t) {
    const int32_t count = pk->count[r];
    const short *run = src + pk->first[r] * line;
    const int32_t *lo = pk->lo + static_cast<ptrdiff_t>(r) * pk->pairs;
    t->pairs = (count + 1) / 2;
    t->run = run;
    t->line = line;
    t->last_row = count - 1;
    for (int32_t p = 0; p < t->pairs; ++p) t->w[p] = vec::set32(lo[p]);
    // Only taps of weight beyond +-0.5 have a wh part; rows without one are
    // not fetched, so every row read lies inside the source.
    const int32_t *hi = pk->hi + static_cast<ptrdiff_t>(r) * 2 * pk->hi_pairs;
    t->highs = 0;
    t->unit_highs = true;
    for (int32_t q = 0; q < 2 * pk->hi_pairs; ++q) {
        if ((hi[q] & 0xffff) == 0) continue;
        t->unit_highs = t->unit_highs && (hi[q] & 0xffff) == 1;
        t->h[t->highs] = src + (pk->hi_first[r] + q) * line;
        t->hw[t->highs++] = vec::set32(hi[q]);
    }
}

template <class vec>
void v_band_vector(const PASS_JOB *job, int32_t r0, int32_t r1) {
    const AXIS_PLAN *plan = job->plan;
    const PACKED_TAPS *pk = job->packed;
    const ptrdiff_t line = COMPONENTS * static_cast<ptrdiff_t>(plan->stride);
    const ptrdiff_t n = COMPONENTS * static_cast<ptrdiff_t>(plan->block_w);
    const short *src = shorts(job->src);
    short *dst = shorts(job->dst);
    V_TAPS<vec> t[ROWS_AT_ONCE];
    if (n < vec::SHORTS) {
        for (int32_t r = r0; r < r1; ++r) {
            v_taps_of_row<vec>(pk, src, line, r, &t[0]);
            v_row_narrow<vec>(&t[0], dst + r * line, n);
        }
        return;
    }
    // A large image goes past the cache: it would only evict the source rows
    // still to be read, and the reads for ownership of its lines are saved.
    // Every row must reach the same vector alignment.
    const bool stream =
        static_cast<uint64_t>(plan->block_h) * static_cast<uint64_t>(n) * sizeof(short) >= STREAM_BYTES &&
        reinterpret_cast<uintptr_t>(dst) % sizeof(short) == 0 &&
        line * sizeof(short) % sizeof(typename vec::reg) == 0;
    for (int32_t r = r0; r < r1; r += ROWS_AT_ONCE) {
        const int32_t rows = r1 - r < ROWS_AT_ONCE ? r1 - r : ROWS_AT_ONCE;
        short *out[ROWS_AT_ONCE];
        for (int32_t g = 0; g < rows; ++g) {
            v_taps_of_row<vec>(pk, src, line, r + g, &t[g]);
            out[g] = dst + (r + g) * line;
        }
        v_rows<vec>(t, rows, out, n, stream);
    }
    if (stream) vec::fence();
}

// --- Horizontal pass: blocks of SHORTS rows, transposed so lane = row ------
//
// Scratch holds the block transposed: for each source column from src_lo to
// src_hi, three vectors (y, cb, cr) of SHORTS rows; columns past the source
// are zero. Then, for each of those vectors, its 16-bit lanes interleaved with
// the same component of the next column (low and high halves, as the
// multiply-adds take them): every pair of taps is read ready-made instead of
// being interleaved again for each of the several outputs that use it. After
// them comes one line that takes the rows of a short last block.

// Vectors per source column in the transposed block: one per component.
const int COLUMN_VECTORS = COMPONENTS;
// Vectors per interleaved component: the low and the high half of its lanes.
const int HALVES = 2;
// Vectors per source column in the pairs: both halves of each component.
const int PAIR_VECTORS = HALVES * COLUMN_VECTORS;
// Source columns one pair of taps spans.
const int PAIR_COLUMNS = 2;

// Ready-made pairs pay when outputs outnumber the source columns, so that
// each pair serves several; in a reduction they only add traffic. A pass
// holds its block in one layout only.
inline bool h_uses_pairs(const PACKED_TAPS *pk) { return pk->out_len >= pk->src_hi - pk->src_lo; }

// One output pixel's taps as the output loops read them: records of
// h_record_ints() ints laid end to end, so that a single pointer walks them
// and the loop keeps few registers live (the 32-bit build has six):
//   [0], [1]  byte offsets into the block of the wl and the wh run's first vectors
//   [2]       the pixel's own wl pairs
//   then pk->pairs wl weights, then the wh weights: one per pair of taps from
//   the ready-made pairs (both taps' wh, as the multiply-adds take them), one
//   per tap from the transposed columns.
const int RECORD_HEAD = 3;

inline int32_t h_high_slots(const PACKED_TAPS *pk, bool from_pairs) {
    return from_pairs ? pk->hi_pairs : 2 * pk->hi_pairs;
}

inline int32_t h_record_ints(const PACKED_TAPS *pk, bool from_pairs) {
    return RECORD_HEAD + pk->pairs + h_high_slots(pk, from_pairs);
}

// A band's scratch: the block's vectors, the discard line, then the records.
struct H_SCRATCH {
    uint64_t vectors;     // the block's vectors
    uint64_t records_at;  // bytes from the start to the records
    uint64_t bytes;
};

template <class vec>
H_SCRATCH h_scratch_layout(const AXIS_PLAN *plan, const PACKED_TAPS *pk) {
    const bool use_pairs = h_uses_pairs(pk);
    const uint64_t columns = static_cast<uint64_t>(pk->src_hi - pk->src_lo);
    H_SCRATCH s;
    s.vectors = columns * (use_pairs ? PAIR_VECTORS : COLUMN_VECTORS);
    const uint64_t discard = COMPONENTS * static_cast<uint64_t>(plan->block_w) * sizeof(short);
    const uint64_t align = sizeof(int32_t) - 1;
    s.records_at = (s.vectors * sizeof(typename vec::reg) + discard + align) & ~align;
    s.bytes = s.records_at + static_cast<uint64_t>(pk->out_len) *
                                 static_cast<uint64_t>(h_record_ints(pk, use_pairs)) * sizeof(int32_t);
    return s;
}

// SIZE_MAX, a block that cannot exist, also when the records' byte offsets
// would not fit their 32 bits.
template <class vec>
size_t h_scratch_vector(const AXIS_PLAN *plan, const PACKED_TAPS *pk) {
    const H_SCRATCH s = h_scratch_layout<vec>(plan, pk);
    if (s.vectors * sizeof(typename vec::reg) > INT32_MAX || s.bytes > SIZE_MAX) return SIZE_MAX;
    return static_cast<size_t>(s.bytes);
}

template <class vec>
void fill_h_records(const PACKED_TAPS *pk, bool from_pairs, int32_t *rec) {
    const int32_t column_bytes =
        (from_pairs ? PAIR_VECTORS : COLUMN_VECTORS) * static_cast<int32_t>(sizeof(typename vec::reg));
    const int32_t ints = h_record_ints(pk, from_pairs);
    for (int32_t j = 0; j < pk->out_len; ++j, rec += ints) {
        rec[0] = (pk->first[j] - pk->src_lo) * column_bytes;
        rec[1] = (pk->hi_first[j] - pk->src_lo) * column_bytes;
        rec[2] = (pk->count[j] + 1) / 2;
        const int32_t *lo = pk->lo + static_cast<ptrdiff_t>(j) * pk->pairs;
        const int32_t *hi = pk->hi + static_cast<ptrdiff_t>(j) * 2 * pk->hi_pairs;
        int32_t *w = rec + RECORD_HEAD;
        for (int32_t p = 0; p < pk->pairs; ++p) w[p] = lo[p];
        int32_t *hw = w + pk->pairs;
        if (from_pairs) {
            for (int32_t q = 0; q < pk->hi_pairs; ++q)
                hw[q] = static_cast<int32_t>((static_cast<uint32_t>(hi[2 * q]) & 0xffffu) |
                                             static_cast<uint32_t>(hi[2 * q + 1]) << 16);
        } else {
            for (int32_t q = 0; q < 2 * pk->hi_pairs; ++q) hw[q] = hi[q];
        }
    }
}

template <class vec>
struct H_BLOCK {
    const PACKED_TAPS *pk;
    const typename vec::reg *columns;  // the transposed block, column src_lo first
    const typename vec::reg *pairs;    // its interleaved pairs, two per vector of columns; null for none
    const int32_t *records;            // one per output pixel (fill_h_records)
    short *out[vec::SHORTS];           // destination lines of the block's rows
    // The next block's source: while this block computes, its cache lines are
    // fetched into the second-level cache, a share per output group, so the
    // next transposition finds them there instead of waiting on memory.
    const char *next[vec::SHORTS];
    ptrdiff_t next_bytes;  // per line; 0 for none
};

// Share `group` of `groups` of the next block's lines.
template <class vec>
inline void fetch_ahead(const H_BLOCK<vec> *blk, ptrdiff_t group, ptrdiff_t groups) {
    const ptrdiff_t lines = (blk->next_bytes + 63) / 64;
    const ptrdiff_t total = lines * vec::SHORTS;
    for (ptrdiff_t k = total * group / groups; k < total * (group + 1) / groups; ++k) {
        const ptrdiff_t at = 64 * (k % lines);
        // The last line's address is kept inside the line's bytes.
        __builtin_prefetch(blk->next[k / lines] + (at < blk->next_bytes ? at : blk->next_bytes - 1), 0, 1);
    }
}

// Output pixel `rec` (its record) of all SHORTS rows, its components into
// o[0 .. COMPONENTS), from the ready-made pairs: a source column's
// PAIR_VECTORS vectors are, for each component, the low and the high half of
// its lanes interleaved with the next column's, so a pair of taps takes one
// multiply-add per half. fixed_pairs is the number of wl pairs to take (the
// pixel's own for DYNAMIC), fixed_highs the pass's number of wh pairs;
// lo_slots is the wl weights a record holds.
template <class vec, int32_t fixed_pairs, int32_t fixed_highs>
__attribute__((always_inline)) inline void h_pixel_from_pairs(const H_BLOCK<vec> *blk, const int32_t *rec,
                                                              int32_t lo_slots, typename vec::reg *o) {
    using reg = typename vec::reg;
    const int32_t pairs = fixed_pairs == DYNAMIC ? rec[2] : fixed_pairs;
    const int32_t hi_pairs = fixed_highs == DYNAMIC ? blk->pk->hi_pairs : fixed_highs;
    const char *block = reinterpret_cast<const char *>(blk->pairs);
    const reg *run = reinterpret_cast<const reg *>(block + rec[0]);
    const reg *high = reinterpret_cast<const reg *>(block + rec[1]);
    const int32_t *lo = rec + RECORD_HEAD;
    const int32_t *hi = lo + lo_slots;
    reg w[MAX_PACKED_PAIRS];
    reg hw[MAX_PACKED_PAIRS];
    for (int32_t p = 0; p < pairs; ++p) w[p] = vec::set32(lo[p]);
    // The wh of a pair of taps multiply-added like wl: only bits 0..15 of
    // that sum reach the result, moved up to bits 16..31 of the wl sum.
    for (int32_t q = 0; q < hi_pairs; ++q) hw[q] = vec::set32(hi[q]);
    // Vectors from one pair of taps to the next.
    const int pair_step = PAIR_COLUMNS * PAIR_VECTORS;
    for (int c = 0; c < COMPONENTS; ++c) {
        reg acc_lo = vec::half();
        reg acc_hi = vec::half();
        for (int32_t p = 0; p < pairs; ++p) {
            acc_lo = vec::add32(acc_lo, vec::madd(run[pair_step * p + HALVES * c], w[p]));
            acc_hi = vec::add32(acc_hi, vec::madd(run[pair_step * p + HALVES * c + 1], w[p]));
        }
        reg h_lo = vec::zero();
        reg h_hi = vec::zero();
        for (int32_t q = 0; q < hi_pairs; ++q) {
            h_lo = vec::add32(h_lo, vec::madd(high[pair_step * q + HALVES * c], hw[q]));
            h_hi = vec::add32(h_hi, vec::madd(high[pair_step * q + HALVES * c + 1], hw[q]));
        }
        o[c] = vec::shift_pack(vec::add32(acc_lo, vec::template slli32<16>(h_lo)),
                               vec::add32(acc_hi, vec::template slli32<16>(h_hi)));
    }
}

// The same from the transposed block, where a source column is
// COLUMN_VECTORS vectors, one per component: each pair of taps is interleaved
// here, and the wh taps are multiplied one column at a time in 16 bits.
template <class vec, int32_t fixed_pairs, int32_t fixed_highs>
__attribute__((always_inline)) inline void h_pixel_from_columns(const H_BLOCK<vec> *blk, const int32_t *rec,
                                                                int32_t lo_slots, typename vec::reg *o) {
    using reg = typename vec::reg;
    const int32_t pairs = fixed_pairs == DYNAMIC ? rec[2] : fixed_pairs;
    const int32_t hi_taps = 2 * (fixed_highs == DYNAMIC ? blk->pk->hi_pairs : fixed_highs);
    const char *block = reinterpret_cast<const char *>(blk->columns);
    const reg *run = reinterpret_cast<const reg *>(block + rec[0]);
    const reg *high = reinterpret_cast<const reg *>(block + rec[1]);
    const int32_t *lo = rec + RECORD_HEAD;
    const int32_t *hi = lo + lo_slots;
    reg w[MAX_PACKED_PAIRS];
    reg hw[2 * MAX_PACKED_PAIRS];
    for (int32_t p = 0; p < pairs; ++p) w[p] = vec::set32(lo[p]);
    for (int32_t q = 0; q < hi_taps; ++q) hw[q] = vec::set32(hi[q]);
    // Vectors from one pair of taps to the next.
    const int pair_step = PAIR_COLUMNS * COLUMN_VECTORS;
    for (int c = 0; c < COMPONENTS; ++c) {
        reg acc_lo = vec::half();
        reg acc_hi = vec::half();
        for (int32_t p = 0; p < pairs; ++p) {
            const reg a = run[pair_step * p + c];
            const reg b = run[pair_step * p + COLUMN_VECTORS + c];  // the next column
            acc_lo = vec::add32(acc_lo, vec::madd(vec::unpack_lo16(a, b), w[p]));
            acc_hi = vec::add32(acc_hi, vec::madd(vec::unpack_hi16(a, b), w[p]));
        }
        reg h = vec::zero();
        for (int32_t q = 0; q < hi_taps; ++q)
            h = vec::add16(h, vec::mullo16(high[COLUMN_VECTORS * q + c], hw[q]));
        o[c] = vec::add16(vec::shift_pack(acc_lo, acc_hi), h);
    }
}

// An output pixel from the pairs (from_pairs) or from the transposed block.
template <class vec, int32_t fixed_pairs, int32_t fixed_highs, bool from_pairs>
__attribute__((always_inline)) inline void h_pixel(const H_BLOCK<vec> *blk, const int32_t *rec,
                                                   int32_t lo_slots, typename vec::reg *o) {
    if (from_pairs) {
        h_pixel_from_pairs<vec, fixed_pairs, fixed_highs>(blk, rec, lo_slots, o);
    } else {
        h_pixel_from_columns<vec, fixed_pairs, fixed_highs>(blk, rec, lo_slots, o);
    }
}

// Transposed vectors v[0..m) (m < 8) to elements e..e+m-1 of the block's rows.
template <class vec>
void store_transposed_part(const typename vec::reg *v, int32_t m, short *const *rows, ptrdiff_t e) {
    typename vec::reg part[8];
    for (int32_t i = 0; i < 8; ++i) part[i] = i < m ? v[i] : vec::zero();
    short lines[vec::SHORTS][8];
    short *line_ptrs[vec::SHORTS];
    for (int i = 0; i < vec::SHORTS; ++i) line_ptrs[i] = lines[i];
    store_transposed<vec>(part, line_ptrs, 0);
    for (int i = 0; i < vec::SHORTS; ++i)
        std::memcpy(rows[i] + e, lines[i], static_cast<size_t>(m) * sizeof(short));
}

// An output pixel with the loop for its own number of wl pairs.
template <class vec, int32_t fixed_highs, bool from_pairs>
__attribute__((always_inline)) inline void h_pixel_own_pairs(const H_BLOCK<vec> *blk, const int32_t *rec,
                                                             int32_t lo_slots, typename vec::reg *o) {
    switch (rec[2]) {
        case 0:
            h_pixel<vec, 0, fixed_highs, from_pairs>(blk, rec, lo_slots, o);
            break;
        case 1:
            h_pixel<vec, 1, fixed_highs, from_pairs>(blk, rec, lo_slots, o);
            break;
        case 2:
            h_pixel<vec, 2, fixed_highs, from_pairs>(blk, rec, lo_slots, o);
            break;
        case 3:
            h_pixel<vec, 3, fixed_highs, from_pairs>(blk, rec, lo_slots, o);
            break;
        case 4:
            h_pixel<vec, 4, fixed_highs, from_pairs>(blk, rec, lo_slots, o);
            break;
        default:
            h_pixel<vec, DYNAMIC, fixed_highs, from_pairs>(blk, rec, lo_slots, o);
            break;
    }
}

// Every output pixel of the block, eight at a time, transposed back into rows.
// fixed_pairs is the number of wl pairs every sample takes (zero-padded), or OWN_PAIRS:
// each sample takes its own, which pays when many need fewer, as with a
// weight of exactly 1.0 (no wl part at all) in a whole-pixel shift. from_pairs
// takes the pixels from the ready-made pairs: a pass uses one layout only, and
// a loop built for it alone is faster than one that asks per pixel.
const int32_t OWN_PAIRS = -2;

template <class vec, int32_t fixed_pairs, int32_t fixed_highs, bool from_pairs>
void h_block_outputs(const H_BLOCK<vec> *blk, int32_t block_w) {
    const ptrdiff_t groups = (block_w + 7) / 8;
    // The row pointers copied to locals: the stores could alias the record,
    // so each pointer would be read through it again after every store,
    // which with few registers (the 32-bit build) costs a second load.
    short *out[vec::SHORTS];
    for (int i = 0; i < vec::SHORTS; ++i) out[i] = blk->out[i];
    // The record's size, known at compile time for uniform pairs and a fixed
    // number of wh pairs.
    const int32_t lo_slots = fixed_pairs == OWN_PAIRS ? blk->pk->pairs : fixed_pairs;
    const int32_t hi_slots = fixed_highs == DYNAMIC ? h_high_slots(blk->pk, from_pairs)
                                                    : (from_pairs ? fixed_highs : 2 * fixed_highs);
    const ptrdiff_t ints = RECORD_HEAD + lo_slots + hi_slots;
    const int32_t *rec = blk->records;
    for (int32_t j0 = 0; j0 < block_w; j0 += 8) {
        if (blk->next_bytes) fetch_ahead<vec>(blk, j0 / 8, groups);
        const int32_t group = block_w - j0 < 8 ? block_w - j0 : 8;
        typename vec::reg o[8 * COMPONENTS];
        for (int32_t g = 0; g < group; ++g, rec += ints) {
            if (fixed_pairs == OWN_PAIRS) {
                h_pixel_own_pairs<vec, fixed_highs, from_pairs>(blk, rec, lo_slots, o + COMPONENTS * g);
            } else {
                h_pixel<vec, fixed_pairs, fixed_highs, from_pairs>(blk, rec, lo_slots, o + COMPONENTS * g);
            }
        }
        const int32_t m = COMPONENTS * group;
        int32_t e = 0;
        for (; e + 8 <= m; e += 8)
            store_transposed<vec>(o + e, out, COMPONENTS * static_cast<ptrdiff_t>(j0) + e);
        if (e < m) store_transposed_part<vec>(o + e, m - e, out, COMPONENTS * static_cast<ptrdiff_t>(j0) + e);
    }
}

template <class vec>
using H_BLOCK_FN = void (*)(const H_BLOCK<vec> *blk, int32_t block_w);

template <class vec, int32_t fixed_pairs, bool from_pairs>
H_BLOCK_FN<vec> h_block_for_highs(int32_t hi_pairs) {
    switch (hi_pairs) {
        case 0:
            return h_block_outputs<vec, fixed_pairs, 0, from_pairs>;
        case 1:
            return h_block_outputs<vec, fixed_pairs, 1, from_pairs>;
        case 2:
            return h_block_outputs<vec, fixed_pairs, 2, from_pairs>;
        default:
            return h_block_outputs<vec, fixed_pairs, DYNAMIC, from_pairs>;
    }
}

// Uniform pairs unless a fifth of the pairs or more would be padding.
template <class vec, bool from_pairs>
H_BLOCK_FN<vec> h_block_for(const PACKED_TAPS *pk) {
    int64_t own = 0;
    for (int32_t j = 0; j < pk->out_len; ++j) own += (pk->count[j] + 1) / 2;
    if (own * 5 < static_cast<int64_t>(pk->out_len) * pk->pairs * 4)
        return h_block_for_highs<vec, OWN_PAIRS, from_pairs>(pk->hi_pairs);
    switch (pk->pairs) {
        case 0:
            return h_block_for_highs<vec, 0, from_pairs>(pk->hi_pairs);
        case 1:
            return h_block_for_highs<vec, 1, from_pairs>(pk->hi_pairs);
        case 2:
            return h_block_for_highs<vec, 2, from_pairs>(pk->hi_pairs);
        case 3:
            return h_block_for_highs<vec, 3, from_pairs>(pk->hi_pairs);
        case 4:
            return h_block_for_highs<vec, 4, from_pairs>(pk->hi_pairs);
        default:
            return h_block_for_highs<vec, OWN_PAIRS, from_pairs>(pk->hi_pairs);
    }
}

// Shorts 0..n-1 of SHORTS source lines into transposed vectors out[0 .. n).
template <class vec>
void transpose_in(const short *const *rows, ptrdiff_t n, typename vec::reg *out) {
    ptrdiff_t e = 0;
    for (; e + 8 <= n; e += 8) load_transposed<vec>(rows, e, out + e);
    if (e == n) return;
    typename vec::reg part[8];
    load_transposed_tail<vec>(rows, e, n, part);
    for (ptrdiff_t i = 0; e + i < n; ++i) out[e + i] = part[i];
}

// Vector v of the transposed block paired with vector v + COLUMN_VECTORS,
// the same component of the next column, for every v below `live` (the
// shorts a line holds); the transposed vectors stay in registers. Past `live`
// the next column is zero.
template <class vec>
void make_pairs(const short *const *rows, ptrdiff_t live, typename vec::reg *pairs) {
    using reg = typename vec::reg;
    // Of each 8 vectors one transposition gives, the first OWN have their
    // partner among them; the others' partners come with the next 8.
    const int OWN = 8 - COLUMN_VECTORS;
    reg prev[COLUMN_VECTORS] = {};  // the last vectors of the 8 before
    for (ptrdiff_t e = 0; e < live + 8; e += 8) {
        reg cur[8];
        if (e + 8 <= live) {
            load_transposed<vec>(rows, e, cur);
        } else if (e < live) {
            load_transposed_tail<vec>(rows, e, live, cur);
        } else {
            for (int i = 0; i < 8; ++i) cur[i] = vec::zero();
        }
        if (e > 0) {
            for (int i = OWN; i < 8; ++i) {
                const ptrdiff_t v = e - 8 + i;
                if (v >= live) break;
                pairs[HALVES * v] = vec::unpack_lo16(prev[i - OWN], cur[i - OWN]);
                pairs[HALVES * v + 1] = vec::unpack_hi16(prev[i - OWN], cur[i - OWN]);
            }
        }
        for (int i = 0; i < OWN && e + i < live; ++i) {
            pairs[HALVES * (e + i)] = vec::unpack_lo16(cur[i], cur[i + COLUMN_VECTORS]);
            pairs[HALVES * (e + i) + 1] = vec::unpack_hi16(cur[i], cur[i + COLUMN_VECTORS]);
        }
        for (int i = 0; i < COLUMN_VECTORS; ++i) prev[i] = cur[i + OWN];
    }
}

template <class vec>
void h_band_vector(const PASS_JOB *job, int32_t r0, int32_t r1, void *scratch) {
    using reg = typename vec::reg;
    const AXIS_PLAN *plan = job->plan;
    const PACKED_TAPS *pk = job->packed;
    const ptrdiff_t line = COMPONENTS * static_cast<ptrdiff_t>(plan->stride);
    const int32_t src_end = pk->src_hi < plan->src_len ? pk->src_hi : plan->src_len;
    // Shorts read per line, and so vectors of the transposed block filled.
    const ptrdiff_t live = COMPONENTS * static_cast<ptrdiff_t>(src_end - pk->src_lo);
    // The block's vectors (pairs or columns, past the source zero), then the
    // discard line and the records.
    const bool use_pairs = h_uses_pairs(pk);
    const H_SCRATCH layout = h_scratch_layout<vec>(plan, pk);
    reg *vectors = static_cast<reg *>(scratch);
    const ptrdiff_t count = static_cast<ptrdiff_t>(layout.vectors);
    short *discard = reinterpret_cast<short *>(vectors + count);
    for (ptrdiff_t v = use_pairs ? HALVES * live : live; v < count; ++v) vectors[v] = vec::zero();
    int32_t *records = reinterpret_cast<int32_t *>(static_cast<char *>(scratch) + layout.records_at);
    fill_h_records<vec>(pk, use_pairs, records);

    H_BLOCK<vec> blk;
    blk.pk = pk;
    blk.records = records;
    blk.columns = use_pairs ? nullptr : vectors;
    blk.pairs = use_pairs ? vectors : nullptr;
    const H_BLOCK_FN<vec> outputs = blk.pairs ? h_block_for<vec, true>(pk) : h_block_for<vec, false>(pk);
    const short *src = shorts(job->src);
    short *dst = shorts(job->dst);
    for (int32_t r = r0; r < r1; r += vec::SHORTS) {
        // A short last block repeats its last row and writes the extra rows
        // to the discard line.
        const int32_t rows = r1 - r < vec::SHORTS ? r1 - r : vec::SHORTS;
        const short *in[vec::SHORTS];
        for (int32_t i = 0; i < vec::SHORTS; ++i) {
            const ptrdiff_t row = r + (i < rows ? i : rows - 1);
            in[i] = src + row * line + COMPONENTS * static_cast<ptrdiff_t>(pk->src_lo);
            blk.out[i] = i < rows ? dst + (r + i) * line : discard;
        }
        if (use_pairs) {
            make_pairs<vec>(in, live, vectors);
        } else {
            transpose_in<vec>(in, live, vectors);
        }
        const int32_t next = r + vec::SHORTS;
        blk.next_bytes = 0;
        if (next < r1 && live > 0) {
            const int32_t next_rows = r1 - next < vec::SHORTS ? r1 - next : vec::SHORTS;
            for (int32_t i = 0; i < vec::SHORTS; ++i) {
                const ptrdiff_t row = next + (i < next_rows ? i : next_rows - 1);
                blk.next[i] = reinterpret_cast<const char *>(src + row * line +
                                                             COMPONENTS * static_cast<ptrdiff_t>(pk->src_lo));
            }
            blk.next_bytes = live * static_cast<ptrdiff_t>(sizeof(short));
        }
        outputs(&blk, plan->block_w);
    }
}

}  // namespace
