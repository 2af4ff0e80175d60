/*
 * Times the complete frame call beside two runs of the kernels alone, whose tables are prepared
 * once before the clock starts. One run resamples every source row horizontally, the other only
 * the span that the vertical pass reads. When the tables are not packed, the frame call is timed
 * by itself.
 */
#include "bench/pass_costs.h"

#include <algorithm>
#include <vector>

#include "filter/key_crop.h"
#include "resample/axis_plan.h"
#include "resample/passes.h"

namespace {

// The span of source rows the vertical pass reads: those its packed runs name.
void rows_read(const PASS_READY &v, int32_t *lo, int32_t *hi) {
    *lo = v.packed.src_lo;
    *hi = std::min(v.packed.src_hi, v.plan->src_len);
    // Makes an empty span, never a negative count, when the first row lies past the source's end.
    if (*lo > *hi) *lo = *hi;
}

}  // namespace

PassCosts measure_pass_costs(int reps, const std::function<void()> &load,
                             const std::function<void()> &process, const AXIS_PLAN &plan_h,
                             const AXIS_PLAN &plan_v, PIXEL_YC *edit, PIXEL_YC *temp) {
    const PASS_VARIANT *kernels = frame_kernels();
    AXIS_PLAN h = plan_h, v = plan_v;
    FRAME_PASSES passes;
    const bool ready = prepare_frame_passes(&h, &v, kernels, nullptr, &passes);
    PassCosts costs;
    costs.packed = ready && passes.h.block && passes.v.block;
    if (!costs.packed) {
        costs.frame = time_runs(reps, load, process);
    } else {
        int32_t lo = 0, hi = 0;
        rows_read(passes.v, &lo, &hi);
        costs.rows = h.block_h;
        costs.read = hi - lo;
        // r0 and r1 are captured by value because they end with this call, while the returned
        // closure runs later.
        const auto rows = [&](int32_t r0, int32_t r1) {
            return [&, r0, r1] {
                resample_rows(&passes.h, edit, temp, r0, r1);
                resample_rows(&passes.v, temp, edit, 0, v.block_h);
            };
        };
        const std::vector<Timing> t =
            time_interleaved(reps, {{load, process}, {load, rows(0, h.block_h)}, {load, rows(lo, hi)}});
        costs.frame = t[0];
        costs.kernels = t[1];
        costs.rows_read = t[2];
    }
    // Preparation can succeed without packed blocks, so release depends on ready, not on
    // costs.packed.
    if (ready) release_frame_passes(&passes);
    return costs;
}
