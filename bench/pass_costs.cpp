/*
 * Times a whole frame against its two resampling kernels run alone on tables made beforehand. One
 * call of process leaves the plans; make_pass copies each one and builds and packs its tables, and
 * the kernels then go from edit to temp horizontally and from temp back to edit vertically. If
 * either pass cannot use packed tables, the frame alone is timed.
 */
#include "bench/pass_costs.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "resample/axis_plan.h"
#include "resample/passes.h"
#include "resample/vector/packed_taps.h"

namespace {

// A plan with its tables built and packed, kept for the whole measurement.
struct MadePass {
    AXIS_PLAN plan{};
    PACKED_TAPS packed{};
    std::vector<unsigned char> tables;
    std::vector<unsigned char> scratch;
    // Set last in make_pass; it tells measure_pass_costs that the plan's tables are still held and
    // have to be freed.
    bool ready = false;
};

bool make_pass(const AXIS_PLAN &plan, const PASS_KERNEL &kernel, MadePass *made) {
    made->plan = plan;
    if (!alloc_tap_tables(&made->plan)) return false;
    // On failure the tables are freed here, because ready stays false and the caller will not free
    // them.
    if (build_taps(&made->plan, nullptr) == 0 || !measure_packed_taps(&made->plan, &made->packed)) {
        free_tap_tables(&made->plan);
        return false;
    }
    made->tables.resize(packed_taps_bytes(&made->packed));
    fill_packed_taps(&made->plan, &made->packed, made->tables.data());
    // The extra kScratchAlign bytes leave room for aligned_scratch to move the start forward.
    made->scratch.resize(kernel.scratch ? kernel.scratch(&made->plan, &made->packed) + kScratchAlign : 0);
    made->ready = true;
    return true;
}

void *aligned_scratch(MadePass *made) {
    if (made->scratch.empty()) return nullptr;
    const uintptr_t at = reinterpret_cast<uintptr_t>(made->scratch.data());
    // With an alignment of 64 and an address 16 past a boundary this skips 48 bytes. The outer
    // remainder turns a skip of 64 into 0 when the address is already aligned.
    return made->scratch.data() + (kScratchAlign - at % kScratchAlign) % kScratchAlign;
}

// The span of source rows that carry weight in some output row of the plan.
void rows_with_weight(const AXIS_PLAN &plan, int32_t *lo, int32_t *hi) {
    *lo = plan.src_len;
    *hi = 0;
    for (int32_t i = 0; i < plan.out_len; ++i) {
        for (int32_t k = 0; k < plan.taps; ++k) {
            if (plan.weights[i][k] == 0) continue;
            *lo = std::min(*lo, plan.indices[i][k]);
            *hi = std::max(*hi, plan.indices[i][k] + 1);
        }
    }
    // If no weight was found, lo is still src_len and hi is 0; this makes the range empty.
    if (*lo > *hi) *lo = *hi;
}

}  // namespace

PassCosts measure_pass_costs(int reps, const std::function<void()> &load,
                             const std::function<void()> &process, PIXEL_YC *edit, PIXEL_YC *temp) {
    // One frame leaves its plans in plan_h and plan_v (without tables).
    load();
    process();
    const PASS_VARIANT *variant = active_pass_variant();
    PassCosts costs;
    MadePass h, v;
    // The && chain stops at the first failure, so v may never be made although h was.
    costs.packed = variant->h.packed && variant->v.packed && make_pass(plan_h, variant->h, &h) &&
                   make_pass(plan_v, variant->v, &v);
    if (!costs.packed) {
        costs.frame = time_runs(reps, load, process);
    } else {
        int32_t lo = 0, hi = 0;
        // Reads the weights from the copy in v, since plan_v itself has no tables.
        rows_with_weight(v.plan, &lo, &hi);
        costs.rows = h.plan.block_h;
        costs.read = hi - lo;
        const PASS_JOB h_job = {&h.plan, &h.packed, edit, temp};
        const PASS_JOB v_job = {&v.plan, &v.packed, temp, edit};
        void *h_scratch = aligned_scratch(&h);
        void *v_scratch = aligned_scratch(&v);
        const auto passes = [&](int32_t r0, int32_t r1) {
            return [&, r0, r1] {
                variant->h.band(&h_job, r0, r1, h_scratch);
                variant->v.band(&v_job, 0, v.plan.block_h, v_scratch);
            };
        };
        // The vertical pass overwrites edit, so load runs before each contender. In the third one
        // the rows of temp outside lo..hi keep older contents, which carry no weight in the
        // result.
        const std::vector<Timing> t = time_interleaved(
            reps, {{load, process}, {load, passes(0, h.plan.block_h)}, {load, passes(lo, hi)}});
        costs.frame = t[0];
        costs.kernels = t[1];
        costs.rows_read = t[2];
    }
    if (h.ready) free_tap_tables(&h.plan);
    if (v.ready) free_tap_tables(&v.plan);
    return costs;
}
