/*
 * Computes resampled pixels one at a time as weighted sums of source pixels, along a line or down
 * a column. The band functions run a row function over a half-open range of rows, and each output
 * pixel starts from its own zeroed sum, so rows can be computed in any order.
 */
#include "resample/row_kernels.h"

#include <cstddef>
#include <cstdint>

// Taps of weight 0 are skipped without fetching their pixel: they add nothing,
// and their indices may lie past the end of the line or column.

void h_row_scalar(const AXIS_PLAN *plan, const PIXEL_YC *src, PIXEL_YC *dst, int32_t row) {
    // The stride counts pixels and serves both images; widening before the multiply keeps large
    // offsets from overflowing 32 bits.
    const ptrdiff_t line = static_cast<ptrdiff_t>(row) * plan->stride;
    const PIXEL_YC *src_line = src + line;
    PIXEL_YC *dst_line = dst + line;
    for (int32_t j = 0; j < plan->block_w; ++j) {
        // Tables are indexed by output column here, so every row reuses the same windows.
        const int32_t *weights = plan->weights[j];
        const int32_t *indices = plan->indices[j];
        YC_SUM sum = {0, 0, 0};
        for (int32_t k = 0; k < plan->taps; ++k) {
            if (weights[k] != 0) add_weighted(&sum, &src_line[indices[k]], weights[k]);
        }
        // Two weights of 32768 on values 3 and 4 sum to 229376, which rounds to 4.
        dst_line[j] = round_sum(&sum);
    }
}

void v_row_scalar(const AXIS_PLAN *plan, const PIXEL_YC *src, PIXEL_YC *dst, int32_t row) {
    // One window serves the whole output row; its indices name source rows.
    const int32_t *weights = plan->weights[row];
    const int32_t *indices = plan->indices[row];
    PIXEL_YC *dst_line = dst + static_cast<ptrdiff_t>(row) * plan->stride;
    for (int32_t c = 0; c < plan->block_w; ++c) {
        YC_SUM sum = {0, 0, 0};
        for (int32_t k = 0; k < plan->taps; ++k) {
            if (weights[k] == 0) continue;
            const PIXEL_YC *p = src + static_cast<ptrdiff_t>(indices[k]) * plan->stride + c;
            add_weighted(&sum, p, weights[k]);
        }
        dst_line[c] = round_sum(&sum);
    }
}

void h_band_scalar(const PASS_JOB *job, int32_t r0, int32_t r1, void *) {
    for (int32_t r = r0; r < r1; ++r) h_row_scalar(job->plan, job->src, job->dst, r);
}

// Source rows may lie outside [r0, r1), so src must be the whole image, not just the band.
void v_band_scalar(const PASS_JOB *job, int32_t r0, int32_t r1, void *) {
    for (int32_t r = r0; r < r1; ++r) v_row_scalar(job->plan, job->src, job->dst, r);
}
