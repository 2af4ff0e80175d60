#include "resample/vector/packed_taps.h"

// The low half is read as signed, so 40000 gives -25536 and the high part makes up for it with 1:
// 65536 - 25536 = 40000.
static int16_t weight_low(int32_t w) { return static_cast<int16_t>(static_cast<uint32_t>(w) & 0xffffu); }

// (w - wl) / 65536 modulo 2^16: only its low 16 bits reach the sum.
static int16_t weight_high(int32_t w) {
    // Unsigned subtraction wraps where a signed one could overflow, as for 0x7fffffff, whose low
    // part is -1.
    const uint32_t rest =
        static_cast<uint32_t>(w) - static_cast<uint32_t>(static_cast<int32_t>(weight_low(w)));
    return static_cast<int16_t>(rest >> 16);
}

static int32_t both_halves(int16_t low, int16_t high) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                                static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
}

// The runs of one sample's table row: taps [start, start + len) from the
// first whose part (wl or wh) is not 0 to the last; len 0 when none is.
struct ROW_RUNS {
    int32_t lo_start, lo_len;
    int32_t hi_start, hi_len;
};

static void find_runs(const int32_t *weights, int32_t taps, ROW_RUNS *runs) {
    int32_t lo_first = -1, lo_last = -1, hi_first = -1, hi_last = -1;
    for (int32_t k = 0; k < taps; ++k) {
        const int32_t w = weights[k];
        if (w == 0) continue;
        // The two parts have separate runs: 5 counts only for the low run, 65536 only for the high
        // one. Zeros between the first and last hit stay inside a run.
        if (weight_low(w) != 0) {
            if (lo_first < 0) lo_first = k;
            lo_last = k;
        }
        if (weight_high(w) != 0) {
            if (hi_first < 0) hi_first = k;
            hi_last = k;
        }
    }
    runs->lo_start = lo_first < 0 ? 0 : lo_first;
    runs->lo_len = lo_first < 0 ? 0 : lo_last - lo_first + 1;
    runs->hi_start = hi_first < 0 ? 0 : hi_first;
    runs->hi_len = hi_first < 0 ? 0 : hi_last - hi_first + 1;
}

// Weight k of a run, 0 past its end.
static int32_t run_weight(const int32_t *weights, int32_t start, int32_t len, int32_t k) {
    return k < len ? weights[start + k] : 0;
}

// Rounds up, so a run of 3 taps takes 2 pairs, the last one padded with weight 0.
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
        if (!consecutive(plan->indices[i], plan->taps)) return false;
        ROW_RUNS runs;
        find_runs(plan->weights[i], plan->taps, &runs);
        const int32_t starts[2] = {runs.lo_start, runs.hi_start};
        const int32_t lens[2] = {runs.lo_len, runs.hi_len};
        int32_t *pairs[2] = {&packed->pairs, &packed->hi_pairs};
        for (int part = 0; part < 2; ++part) {
            if (lens[part] == 0) continue;
            if (pairs_for(lens[part]) > *pairs[part]) *pairs[part] = pairs_for(lens[part]);
            const int32_t first = plan->indices[i][0] + starts[part];
            if (!any_run || first < lo) lo = first;
            if (!any_run || first > hi) hi = first;
            any_run = true;
        }
    }
    if (packed->pairs > MAX_PACKED_PAIRS || packed->hi_pairs > MAX_PACKED_PAIRS) return false;
    // Empty runs start at the lowest index; pairs reach past their runs with
    // weight 0.
    packed->src_lo = lo;
    packed->src_hi = hi + 2 * (packed->pairs > packed->hi_pairs ? packed->pairs : packed->hi_pairs);
    return true;
}

size_t packed_taps_bytes(const PACKED_TAPS *packed) {
    const size_t rows = static_cast<size_t>(packed->out_len);
    // Three row arrays, one int32 per low pair and one per high tap, hence the factor 2.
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
    // next still points at the start of lo here, so hi begins right after its rows.
    packed->hi = next + rows * packed->pairs;
    for (int32_t i = 0; i < plan->out_len; ++i) {
        const int32_t *weights = plan->weights[i];
        const int32_t base = plan->indices[i][0];
        ROW_RUNS runs;
        find_runs(weights, plan->taps, &runs);
        packed->first[i] = runs.lo_len > 0 ? base + runs.lo_start : packed->src_lo;
        // Counted in taps, not pairs, and 0 for an empty run.
        packed->count[i] = runs.lo_len;
        int32_t *lo = packed->lo + static_cast<ptrdiff_t>(i) * packed->pairs;
        for (int32_t p = 0; p < packed->pairs; ++p)
            lo[p] = both_halves(weight_low(run_weight(weights, runs.lo_start, runs.lo_len, 2 * p)),
                                weight_low(run_weight(weights, runs.lo_start, runs.lo_len, 2 * p + 1)));
        packed->hi_first[i] = runs.hi_len > 0 ? base + runs.hi_start : packed->src_lo;
        int32_t *hi = packed->hi + static_cast<ptrdiff_t>(i) * 2 * packed->hi_pairs;
        for (int32_t t = 0; t < 2 * packed->hi_pairs; ++t) {
            const int16_t high = weight_high(run_weight(weights, runs.hi_start, runs.hi_len, t));
            // Each high weight fills both halves of its own int32, unlike the low weights, where
            // two neighbouring taps share one.
            hi[t] = both_halves(high, high);
        }
    }
}
