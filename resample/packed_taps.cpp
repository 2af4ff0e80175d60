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

// The two parts of the weights, trimmed to runs of their own.
enum WEIGHT_PART { PART_LOW, PART_HIGH };

static bool carries(int32_t w, WEIGHT_PART part) {
    return part == PART_LOW ? weight_low(w) != 0 : weight_high(w) != 0;
}

// The run of one part of one sample: taps [*start, *start + *len) of its
// table row, from the first tap whose part is not 0 to the last; *len is 0
// when every tap's part is 0.
static void find_run(const int32_t *weights, int32_t taps, WEIGHT_PART part, int32_t *start, int32_t *len) {
    int32_t a = 0;
    int32_t b = taps - 1;
    while (a < taps && !carries(weights[a], part)) ++a;
    while (b > a && !carries(weights[b], part)) --b;
    *start = a;
    *len = a < taps ? b - a + 1 : 0;
}

// Weight k of a run, 0 past its end.
static int32_t run_weight(const int32_t *weights, int32_t start, int32_t len, int32_t k) {
    return k < len ? weights[start + k] : 0;
}

static int32_t pairs_for(int32_t taps) { return (taps + 1) / 2; }

// The kernels address taps by the first index of a run alone.
static bool consecutive(const int32_t *indices, int32_t taps) {
    for (int32_t k = 1; k < taps; ++k)
        if (indices[k] != indices[0] + k) return false;
    return true;
}

bool measure_packed_taps(const AXIS_PLAN *plan, PACKED_TAPS *packed) {
    packed->out_len = plan->out_len;
    packed->pairs = 0;
    packed->hi_pairs = 0;
    bool any_run = false;
    int32_t lo = 0;  // lowest and highest first index of a run
    int32_t hi = 0;
    for (int32_t i = 0; i < plan->out_len; ++i) {
        const int32_t *weights = plan->weights[i];
        if (!consecutive(plan->indices[i], plan->taps)) return false;
        for (int n = 0; n < 2; ++n) {
            const WEIGHT_PART part = n == 0 ? PART_LOW : PART_HIGH;
            int32_t start = 0;
            int32_t len = 0;
            find_run(weights, plan->taps, part, &start, &len);
            if (len == 0) continue;
            int32_t *pairs = part == PART_LOW ? &packed->pairs : &packed->hi_pairs;
            if (pairs_for(len) > *pairs) *pairs = pairs_for(len);
            const int32_t first = plan->indices[i][start];
            if (!any_run || first < lo) lo = first;
            if (!any_run || first > hi) hi = first;
            any_run = true;
        }
    }
    if (packed->pairs > kMaxPackedPairs || packed->hi_pairs > kMaxPackedPairs) return false;
    // Empty runs start at the lowest index; pairs reach past their runs with
    // weight 0.
    packed->src_lo = lo;
    packed->src_hi = hi + 2 * (packed->pairs > packed->hi_pairs ? packed->pairs : packed->hi_pairs);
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
        const int32_t base = plan->indices[i][0];
        int32_t start = 0;
        int32_t len = 0;
        find_run(weights, plan->taps, PART_LOW, &start, &len);
        packed->first[i] = len > 0 ? base + start : packed->src_lo;
        packed->count[i] = len;
        int32_t *lo = packed->lo + static_cast<ptrdiff_t>(i) * packed->pairs;
        for (int32_t p = 0; p < packed->pairs; ++p)
            lo[p] = both_halves(weight_low(run_weight(weights, start, len, 2 * p)),
                                weight_low(run_weight(weights, start, len, 2 * p + 1)));
        find_run(weights, plan->taps, PART_HIGH, &start, &len);
        packed->hi_first[i] = len > 0 ? base + start : packed->src_lo;
        int32_t *hi = packed->hi + static_cast<ptrdiff_t>(i) * 2 * packed->hi_pairs;
        for (int32_t t = 0; t < 2 * packed->hi_pairs; ++t) {
            const int16_t high = weight_high(run_weight(weights, start, len, t));
            hi[t] = both_halves(high, high);
        }
    }
}
