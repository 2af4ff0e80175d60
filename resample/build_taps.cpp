#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "resample/axis_plan.h"
#include "resample/lanczos3.h"
#include "resample/tap_tables.h"

static const double kDoubleEpsilon = 2.220446049250313e-16;

// Weight of one tap before normalisation.
static double tap_weight(int64_t index, int32_t src_len, double x) {
    if (index >= src_len) return 0.0;  // past the trailing edge
    if (std::fabs(x) < kDoubleEpsilon) return 1.0;
    if (std::fabs(x) >= 3.0) return 0.0;
    return lanczos3(x);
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

int32_t sample_window(const AXIS_PLAN *plan, int32_t i, double *weights) {
    const double c = (i + 0.5) / plan->ratio + plan->crop_start;
    const int32_t first = first_tap(c, plan->support, plan->src_len);
    double x = first - c + 0.5;
    double sum = 0.0;
    for (int32_t k = 0; k < plan->taps; ++k) {
        const double w = tap_weight(static_cast<int64_t>(first) + k, plan->src_len, x);
        weights[k] = w;
        sum += w;
        x += 1.0;
    }
    // A window wholly outside the source (only with negative margins) has no
    // weight at all: its sample comes out 0 instead of dividing 0 by 0.
    for (int32_t k = 0; k < plan->taps; ++k) weights[k] = sum == 0.0 ? 0.0 : weights[k] / sum;
    return first;
}

bool build_taps(AXIS_PLAN *plan) {
    const int32_t taps = plan->taps;
    double *scratch = static_cast<double *>(tap_malloc(static_cast<size_t>(taps) * sizeof(double)));
    if (!scratch) return false;
    for (int32_t i = 0; i < plan->out_len; ++i) {
        const int32_t first = sample_window(plan, i, scratch);
        int32_t *indices = plan->indices[i];
        int32_t *weights = plan->weights[i];
        for (int32_t k = 0; k < taps; ++k) {
            // first <= src_len and the caller bounds taps, so this stays in range.
            indices[k] = static_cast<int32_t>(static_cast<int64_t>(first) + k);
            weights[k] = to_fixed(scratch[k]);
        }
    }
    std::free(scratch);
    return true;
}
