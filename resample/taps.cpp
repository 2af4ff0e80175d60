#include "resample/taps.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "resample/axis_plan.h"
#include "resample/heap.h"
#include "resample/kernel.h"
#include "resample/workers.h"

// One block for both tables: the two pointer arrays, then per output sample
// its weights row followed by its indices row. A frame's tables are
// thousands of short rows; one allocation keeps that cost off every frame and
// leaves nothing half taken when it fails.
size_t tap_tables_bytes(const AXIS_PLAN *plan) {
    if (plan->out_len <= 0 || plan->taps <= 0) return 0;
    const size_t rows = static_cast<size_t>(plan->out_len);
    const size_t taps = static_cast<size_t>(plan->taps);
    if (rows > SIZE_MAX / (2 * sizeof(int32_t *))) return SIZE_MAX;
    const size_t pointer_bytes = 2 * rows * sizeof(int32_t *);
    if (taps > SIZE_MAX / (2 * sizeof(int32_t)) / rows) return SIZE_MAX;
    const size_t row_pair_bytes = 2 * taps * sizeof(int32_t);
    if (rows * row_pair_bytes > SIZE_MAX - pointer_bytes) return SIZE_MAX;
    return pointer_bytes + rows * row_pair_bytes;
}

bool alloc_tap_tables(AXIS_PLAN *plan) {
    plan->weights = nullptr;
    plan->indices = nullptr;
    const size_t bytes = tap_tables_bytes(plan);
    if (bytes == 0 || bytes == SIZE_MAX) return false;
    const size_t rows = static_cast<size_t>(plan->out_len);
    const size_t taps = static_cast<size_t>(plan->taps);
    const size_t pointer_bytes = 2 * rows * sizeof(int32_t *);
    unsigned char *block = static_cast<unsigned char *>(tap_malloc(bytes));
    if (!block) return false;
    int32_t **weights = reinterpret_cast<int32_t **>(block);
    int32_t **indices = weights + rows;
    int32_t *row = reinterpret_cast<int32_t *>(block + pointer_bytes);
    for (size_t j = 0; j < rows; ++j) {
        weights[j] = row;
        indices[j] = row + taps;
        row += 2 * taps;
    }
    plan->weights = weights;
    plan->indices = indices;
    return true;
}

void free_tap_tables(AXIS_PLAN *plan) {
    std::free(plan->weights);  // the block starts with the weights pointer array
    plan->weights = nullptr;
    plan->indices = nullptr;
}

static const double DOUBLE_EPSILON = 2.220446049250313e-16;

// Kernel values already computed in one part of a build, by the exact bits of
// their distance. A fixed ratio brings the same distances back sample after
// sample (a 2/3 reduction has a dozen, a 1920 to 1720 zoom about 1200 among
// 11500 taps), and lanczos3 is a pure function of its argument, so a
// remembered value is the value itself. Direct-mapped: a clash only costs a
// new evaluation.
struct KERNEL_MEMO {
    uint64_t key;  // the distance's bits; EMPTY_KEY in an unused slot
    double value;
};

static const int MEMO_BITS = 12;
static const size_t MEMO_SLOTS = size_t{1} << MEMO_BITS;
static const uint64_t EMPTY_KEY = 0x7ff8000000000000u;  // a NaN: distances are finite

static void clear_memo(KERNEL_MEMO *memo) {
    for (size_t n = 0; n < MEMO_SLOTS; ++n) memo[n] = {EMPTY_KEY, std::numeric_limits<double>::quiet_NaN()};
}

// lanczos3(x), through the memo when there is one.
static double kernel_value(double x, KERNEL_MEMO *memo) {
    if (!memo) return lanczos3(x);
    const uint64_t key = std::bit_cast<uint64_t>(x);
    KERNEL_MEMO *slot = &memo[(key * 0x9e3779b97f4a7c15u) >> (64 - MEMO_BITS)];  // Fibonacci hashing
    if (slot->key != key) *slot = {key, lanczos3(x)};
    return slot->value;
}

// Weight of one tap before normalisation.
static double tap_weight(int64_t index, int32_t src_len, double x, KERNEL_MEMO *memo) {
    if (index >= src_len) return 0.0;  // past the trailing edge
    if (std::fabs(x) < DOUBLE_EPSILON) return 1.0;
    if (std::fabs(x) >= 3.0) return 0.0;
    return kernel_value(x, memo);
}

// Truncates a normalised weight toward zero into 16.16. Normalised weights of
// real windows are a few units at most; the clamp only keeps a degenerate
// window (a near-cancelling sum) from an out-of-range conversion.
static int32_t to_fixed(double weight) {
    double scaled = weight * 65536.0;
    if (!(scaled > -2147483648.0)) return INT32_MIN;
    if (!(scaled < 2147483648.0)) return INT32_MAX;
    return static_cast<int32_t>(scaled);
}

// First tap of the window centred at c: clamped to pixel 0 at the leading edge,
// and to src_len at the trailing edge. Past the trailing edge every tap weighs 0
// whatever its index, so the upper clamp changes no weight; it keeps indices
// of far-off windows representable.
static int32_t first_tap(double c, double support, int32_t src_len) {
    double v = c - support + 0.5;
    if (!(v > 0.0)) return 0;
    if (v >= static_cast<double>(src_len)) return src_len;
    return static_cast<int32_t>(v);
}

// sample_window, its kernel values through `memo` (null for none).
static int32_t window_with(const AXIS_PLAN *plan, int32_t i, double *weights, KERNEL_MEMO *memo) {
    const double c = (i + 0.5) / plan->ratio + plan->crop_start;
    const int32_t first = first_tap(c, plan->support, plan->src_len);
    double x = first - c + 0.5;
    double sum = 0.0;
    for (int32_t k = 0; k < plan->taps; ++k) {
        const double w = tap_weight(static_cast<int64_t>(first) + k, plan->src_len, x, memo);
        weights[k] = w;
        sum += w;
        x += 1.0;
    }
    // A window wholly outside the source (only with negative margins) has no
    // weight at all: its sample comes out 0 instead of dividing 0 by 0.
    for (int32_t k = 0; k < plan->taps; ++k) weights[k] = sum == 0.0 ? 0.0 : weights[k] / sum;
    return first;
}

int32_t sample_window(const AXIS_PLAN *plan, int32_t i, double *weights) {
    return window_with(plan, i, weights, nullptr);
}

// The plans whose tables one build_taps_of call fills; their rows are
// numbered one plan after another.
struct TAP_ROWS {
    AXIS_PLAN *const *plans;
    int32_t count;
};

// Builds rows [i0, i1) of the plans' tables with a scratch block of its own,
// so that parts of the tables can be built side by side. A part may span two
// plans: the memo holds kernel values, which depend on the distance alone.
static bool build_tap_rows(void *context, int32_t i0, int32_t i1, int32_t) {
    const TAP_ROWS *rows = static_cast<const TAP_ROWS *>(context);
    int32_t taps = 0;
    for (int32_t n = 0; n < rows->count; ++n)
        if (rows->plans[n]->taps > taps) taps = rows->plans[n]->taps;
    // One block: a sample's weights, then the memo.
    const size_t weight_bytes = static_cast<size_t>(taps) * sizeof(double);
    if (weight_bytes > SIZE_MAX - MEMO_SLOTS * sizeof(KERNEL_MEMO)) return false;
    double *scratch = static_cast<double *>(tap_malloc(weight_bytes + MEMO_SLOTS * sizeof(KERNEL_MEMO)));
    if (!scratch) return false;
    KERNEL_MEMO *memo = reinterpret_cast<KERNEL_MEMO *>(scratch + taps);
    clear_memo(memo);
    int32_t plan_first = 0;  // number of the plan's row 0
    for (int32_t n = 0; n < rows->count && plan_first < i1; ++n) {
        AXIS_PLAN *plan = rows->plans[n];
        const int32_t lo = i0 > plan_first ? i0 - plan_first : 0;
        const int32_t hi = i1 - plan_first < plan->out_len ? i1 - plan_first : plan->out_len;
        for (int32_t i = lo; i < hi; ++i) {
            const int32_t first = window_with(plan, i, scratch, memo);
            int32_t *indices = plan->indices[i];
            int32_t *weights = plan->weights[i];
            for (int32_t k = 0; k < plan->taps; ++k) {
                // first <= src_len and the caller bounds taps, so this stays in range.
                indices[k] = static_cast<int32_t>(static_cast<int64_t>(first) + k);
                weights[k] = to_fixed(scratch[k]);
            }
        }
        plan_first += plan->out_len;
    }
    std::free(scratch);
    return true;
}

// With the host's worker threads, each builds its own part of the rows.
bool build_taps_of(AXIS_PLAN *const *plans, int32_t count, EXEC_MULTI_THREAD_FN workers, int32_t *threads) {
    int64_t total = 0;
    for (int32_t n = 0; n < count; ++n) total += plans[n]->out_len;
    if (total > INT32_MAX) return false;
    TAP_ROWS rows = {plans, count};
    return share_rows(workers, static_cast<int32_t>(total), 0, build_tap_rows, &rows, threads);
}
