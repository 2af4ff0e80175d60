#include "resample/axis_plan.h"

#include <climits>
#include <cmath>

// Windows wider than this are refused (taps 0, which the pass treats like a
// failed allocation); real geometry needs a few hundred taps at most.
static const double MAX_TAPS = 1 << 20;

void fill_axis_plan(AXIS_PLAN *plan, int32_t src_len, double lead, double trail, int32_t out_len,
                    int32_t block_w, int32_t block_h, int32_t stride) {
    double crop_len = src_len - (lead + trail);
    if (crop_len < 0.0) {
        // Overlapping margins: shrink both in proportion until one pixel is left.
        const double keep = (src_len - 1.0) / (lead + trail);
        lead *= keep;
        trail *= keep;
        crop_len = src_len - (lead + trail);
    }
    plan->src_len = src_len;
    plan->crop_len = crop_len;
    plan->out_len = out_len;
    plan->crop_start = lead;
    plan->block_w = block_w;
    plan->block_h = block_h;
    plan->stride = stride;
    plan->ratio = out_len / crop_len;
    plan->scale = plan->ratio < 1.0 ? plan->ratio : 1.0;
    plan->support = 3.0 / plan->scale;
    const double taps = 1.0 - std::trunc(-2.0 * plan->support);
    const bool workable = taps <= MAX_TAPS && taps <= static_cast<double>(INT32_MAX - src_len);
    // A window never starts before pixel 0, so taps from src_len on always lie
    // past the trailing edge and weigh 0: cutting a wider window to src_len
    // taps gives the same weights and pixels, while tables and loops no longer
    // grow with margins far outside the frame (or a reduction to a few pixels).
    const double kept = taps > src_len ? src_len : taps;
    plan->taps = workable ? static_cast<int32_t>(kept) : 0;
    plan->weights = nullptr;
    plan->indices = nullptr;
}
