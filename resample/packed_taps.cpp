#include "resample/packed_taps.h"

static int16_t weight_low(int32_t w) { return static_cast<int16_t>(static_cast<uint32_t>(w) & 0xffffu); }

// (w - wl) / 65536 modulo 2^16: only its low 16 bits reach the sum.
static int16_t weight_high(int32_t w) {
    const uint32_t rest = static_cast<uint32_t>(w) - static_cast<uint32_t>(static_cast<int32_t>(weight_low(w)));
    return static_cast<int16_t>(rest >> 16);
}

static int32_t both_halves(int16_t low, int16_t high) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                                static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
}

static bool carries(int32_t w, bool high_part) { return high_part ? weight_high(w) != 0 : w != 0; }

// The run of one sample: taps [*start, *start + *len) of its table row, from
// the first tap that carries weight (or a wh part) to the last; *len is 0 when
// none does.
static void find_run(const int32_t *weights, int32_t taps, bool high_part, int32_t *start, int32_t *len) {
    int32_t a = 0;
    int32_t b = taps - 1;
    while (a < taps && !carries(weights[a], high_part)) ++a;
    while (b > a && !carries(weights[b], high_part)) --b;
    *start = a;
    *len = a < taps ? b - a + 1 : 0;
}

// Weight k of a run, 0 past its end.
static int32_t run_weight(const int32_t *weights, int32_t start, int32_t len, int32_t k) {
    return k < len ? weights[start + k] : 0;
}

static int32_t pairs_for(int32_t taps) { return (taps + 1) / 2; }

bool measure_packed_taps(const AXIS_PLAN *plan, PACKED_TAPS *packed) {
    packed->out_len = plan->out_len;
    packed->pairs = 1;
    packed->hi_pairs = 0;
    bool any_run = false;
    int32_t lo = 0;  // lowest and highest first index of a run
    int32_t hi = 0;
    for (int32_t i = 0; i < plan->out_len; ++i) {
        const int32_t *indices = plan->indices[i];
        int32_t start = 0;
        int32_t len = 0;
        find_run(plan->weights[i], plan->taps, false, &start, &len);
        if (len == 0) continue;
        // The kernels address a run by its first index alone.
        for (int32_t k = 1; k < len; ++k)
            if (indices[start + k] != indices[start] + k) return false;
        int32_t hi_start = 0;
        int32_t hi_len = 0;
        find_run(plan->weights[i], plan->taps, true, &hi_start, &hi_len);
        if (pairs_for(len) > packed->pairs) packed->pairs = pairs_for(len);
        if (pairs_for(hi_len) > packed->hi_pairs) packed->hi_pairs = pairs_for(hi_len);
        const int32_t first = indices[start];
        if (!any_run || first < lo) lo = first;
        if (!any_run || first > hi) hi = first;
        any_run = true;
    }
    if (packed->pairs > kMaxPackedPairs || packed->hi_pairs > kMaxPackedPairs) return false;
    // Samples without weight read from the lowest index; pairs and wh taps
    // reach past their runs with weight 0, wh taps at most a run further.
    packed->src_lo = lo;
    packed->src_hi = hi + 2 * packed->pairs + 2 * packed->hi_pairs;
    return true;
}

size_t packed_taps_bytes(const PACKED_TAPS *packed) {
    const size_t rows = static_cast<size_t>(packed->out_len);
    return rows * sizeof(int32_t) *
           (3 + static_cast<size_t>(packed->pairs) + 2 * static_cast<size_t>(packed->hi_pairs));
}

void fill_packed_taps(const AXIS_PLAN *plan, PACKED_TAPS *packed, void *block) {
    const ptrdiff_t rows = packed->out_len;
    int32_t *next = static_cast<int32_t *>(block);
    packed->first = next;
    packed->count = next += rows;
    packed->hi_first = next += rows;
    packed->lo = next += rows;
    packed->hi = next + rows * packed->pairs;
    for (int32_t i = 0; i < plan->out_len; ++i) {
        const int32_t *weights = plan->weights[i];
        int32_t start = 0;
        int32_t len = 0;
        find_run(weights, plan->taps, false, &start, &len);
        int32_t hi_start = start;
        int32_t hi_len = 0;
        if (len > 0) find_run(weights, plan->taps, true, &hi_start, &hi_len);
        if (hi_len == 0) hi_start = start;
        packed->first[i] = len > 0 ? plan->indices[i][start] : packed->src_lo;
        packed->count[i] = len;
        packed->hi_first[i] = packed->first[i] + (hi_start - start);
        int32_t *lo = packed->lo + static_cast<ptrdiff_t>(i) * packed->pairs;
        for (int32_t p = 0; p < packed->pairs; ++p)
            lo[p] = both_halves(weight_low(run_weight(weights, start, len, 2 * p)),
                                weight_low(run_weight(weights, start, len, 2 * p + 1)));
        int32_t *hi = packed->hi + static_cast<ptrdiff_t>(i) * 2 * packed->hi_pairs;
        for (int32_t t = 0; t < 2 * packed->hi_pairs; ++t) {
            const int16_t high = weight_high(run_weight(weights, start, len, hi_start - start + t));
            hi[t] = both_halves(high, high);
        }
    }
}
