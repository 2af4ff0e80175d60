// Tap tables packed for the vector kernels, derived within a pass from the
// plan's built tables.
//
// Each weight w is split so that 16-bit multiplies give the exact product
// modulo 2^32:
//   w = wl + 65536 * wh,  wl the low 16 bits read as signed, wh the rest mod 2^16,
//   sum(p * w) = sum(p * wl) + 65536 * (sum(p * wh) mod 65536)   (mod 2^32).
// The wl part goes through 16x16->32 multiply-adds on pairs of taps. wh is 0
// for weights within +-0.5, so for all but the one or two taps nearest the
// sample; it is summed in 16 bits over a short run of its own. Per output
// sample each part keeps only the run of taps from its first non-zero value
// to its last: zero taps at both ends (a reduction's extra taps, taps past an
// edge) are never fetched, and a weight of exactly 1.0 has no wl part at all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resample/axis_plan.h"

// Longest runs the vector kernels take; wider windows (never built from real
// geometry) leave the pass to the plain kernels.
const int32_t MAX_PACKED_PAIRS = 8;

struct PACKED_TAPS {
    int32_t out_len;
    int32_t pairs;      // most wl tap pairs of a sample: its run, rounded up to even
    int32_t hi_pairs;   // most wh tap pairs of a sample
    int32_t src_lo;     // lowest source index a run starts at
    int32_t src_hi;     // bound on the indices pairs name; past a run, and so
                        // past the source, only with weight 0
    int32_t *first;     // [out_len] source index of the wl run's first tap
    int32_t *count;     // [out_len] taps in the wl run
    int32_t *hi_first;  // [out_len] source index of the wh run's first tap
    int32_t *lo;        // [out_len][pairs] wl of run taps 2p and 2p+1 in bits 0..15 and 16..31
    int32_t *hi;        // [out_len][2 * hi_pairs] wh of one run tap, in both halves
};

// Sizes the packed tables of a built plan: fills everything but the arrays.
// Empty runs start at src_lo. False when a run is longer than the vector
// kernels take or a table row's indices are not consecutive.
bool measure_packed_taps(const AXIS_PLAN *plan, PACKED_TAPS *packed);

// Bytes the arrays of a measured PACKED_TAPS take.
size_t packed_taps_bytes(const PACKED_TAPS *packed);

// Points the arrays into `block` (packed_taps_bytes long, 4-byte aligned) and
// fills them from the plan's tables.
void fill_packed_taps(const AXIS_PLAN *plan, PACKED_TAPS *packed, void *block);
