#include "tests/support/reference_passes.h"

#include <cstddef>

#include "resample/axis_plan.h"
#include "resample/row_kernels.h"

bool reference_pass(AXIS_PLAN plan, const PIXEL_YC *src, PIXEL_YC *dst, bool horizontal) {
    AXIS_PLAN *plans[1] = {&plan};
    int32_t threads = 0;
    const bool built = alloc_tap_tables(&plan) && build_taps_of(plans, 1, nullptr, &threads);
    for (int32_t r = 0; built && r < plan.block_h; ++r) {
        for (int32_t j = 0; j < plan.block_w; ++j) {
            const int32_t *weights = plan.weights[horizontal ? j : r];
            const int32_t *indices = plan.indices[horizontal ? j : r];
            YC_SUM sum = {0, 0, 0};
            for (int32_t k = 0; k < plan.taps; ++k) {
                if (weights[k] == 0) continue;
                const ptrdiff_t at = horizontal ? static_cast<ptrdiff_t>(r) * plan.stride + indices[k]
                                                : static_cast<ptrdiff_t>(indices[k]) * plan.stride + j;
                add_weighted(&sum, &src[at], weights[k]);
            }
            dst[static_cast<ptrdiff_t>(r) * plan.stride + j] = round_sum(&sum);
        }
    }
    free_tap_tables(&plan);
    return built;
}

std::vector<PIXEL_YC> reference_frame(const std::vector<PIXEL_YC> &buffer, const AXIS_PLAN &h,
                                      const AXIS_PLAN &v) {
    std::vector<PIXEL_YC> middle(buffer.size()), out(buffer.size());
    if (!reference_pass(h, buffer.data(), middle.data(), true)) return {};
    if (!reference_pass(v, middle.data(), out.data(), false)) return {};
    return out;
}
