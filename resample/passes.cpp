#include "resample/passes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "resample/axis_plan.h"
#include "resample/workers.h"

AXIS_PLAN plan_h;
AXIS_PLAN plan_v;

// Taps of weight 0 are skipped without fetching their pixel: they add nothing,
// and their indices may lie past the end of the line or column.

void h_row_scalar(const AXIS_PLAN *plan, const PIXEL_YC *src, PIXEL_YC *dst, int32_t row) {
    const ptrdiff_t line = static_cast<ptrdiff_t>(row) * plan->stride;
    const PIXEL_YC *src_line = src + line;
    PIXEL_YC *dst_line = dst + line;
    for (int32_t j = 0; j < plan->block_w; ++j) {
        const int32_t *weights = plan->weights[j];
        const int32_t *indices = plan->indices[j];
        YC_SUM sum = {0, 0, 0};
        for (int32_t k = 0; k < plan->taps; ++k) {
            if (weights[k] != 0) add_weighted(&sum, &src_line[indices[k]], weights[k]);
        }
        dst_line[j] = round_sum(&sum);
    }
}

void v_row_scalar(const AXIS_PLAN *plan, const PIXEL_YC *src, PIXEL_YC *dst, int32_t row) {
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

void v_band_scalar(const PASS_JOB *job, int32_t r0, int32_t r1, void *) {
    for (int32_t r = r0; r < r1; ++r) v_row_scalar(job->plan, job->src, job->dst, r);
}

// One band's scratch rounded up so every band's starts aligned; SIZE_MAX when
// it cannot exist.
static size_t band_scratch_bytes(const PASS_KERNEL *kernel, const AXIS_PLAN *plan,
                                 const PACKED_TAPS *packed) {
    if (!kernel->scratch) return 0;
    const size_t bytes = kernel->scratch(plan, packed);
    if (bytes > SIZE_MAX - kScratchAlign) return SIZE_MAX;
    return (bytes + kScratchAlign - 1) / kScratchAlign * kScratchAlign;
}

static unsigned char *align_up(unsigned char *p) {
    const uintptr_t n = reinterpret_cast<uintptr_t>(p);
    return p + ((kScratchAlign - n % kScratchAlign) % kScratchAlign);
}

struct BAND_RUN {
    const PASS_JOB *job;
    const PASS_KERNEL *kernel;
    unsigned char *scratch;  // band_scratch bytes for each band
    size_t band_scratch;
};

static bool run_band(void *context, int32_t r0, int32_t r1, int32_t band) {
    const BAND_RUN *run = static_cast<const BAND_RUN *>(context);
    run->kernel->band(run->job, r0, r1, run->scratch ? run->scratch + band * run->band_scratch : nullptr);
    return true;
}

// Bands split the rows evenly and run on the host's worker threads, if any.
static void run_bands(const PASS_JOB *job, const PASS_KERNEL *kernel, EXEC_MULTI_THREAD_FN workers,
                      int32_t bands, unsigned char *scratch, size_t band_scratch) {
    BAND_RUN run = {job, kernel, scratch, band_scratch};
    share_rows(workers, job->plan->block_h, bands, run_band, &run);
}

// Packs the built tables into one block together with every band's scratch,
// frees the built tables (the vector kernels do not read them) and runs.
static bool run_packed(AXIS_PLAN *plan, const PIXEL_YC *src, PIXEL_YC *dst, const PASS_KERNEL *kernel,
                       EXEC_MULTI_THREAD_FN workers, int32_t bands, PACKED_TAPS *packed) {
    const size_t table_bytes = packed_taps_bytes(packed);
    const size_t band_scratch = band_scratch_bytes(kernel, plan, packed);
    const size_t limit = SIZE_MAX - table_bytes - kScratchAlign;
    const bool fits = band_scratch <= limit / static_cast<size_t>(bands);
    const size_t scratch = band_scratch * static_cast<size_t>(bands);
    unsigned char *block =
        fits ? static_cast<unsigned char *>(tap_malloc(table_bytes + (scratch ? scratch + kScratchAlign : 0)))
             : nullptr;
    if (!block) {
        free_tap_tables(plan);
        return false;
    }
    fill_packed_taps(plan, packed, block);
    free_tap_tables(plan);
    const PASS_JOB job = {plan, packed, src, dst};
    run_bands(&job, kernel, workers, bands, scratch ? align_up(block + table_bytes) : nullptr, band_scratch);
    std::free(block);
    return true;
}

bool run_pass(AXIS_PLAN *plan, const PIXEL_YC *src, PIXEL_YC *dst, const PASS_KERNEL *kernel,
              const PASS_KERNEL *fallback, EXEC_MULTI_THREAD_FN workers, int32_t bands) {
    if (!alloc_tap_tables(plan)) return false;
    const int32_t threads = build_taps(plan, workers);
    if (threads == 0) {
        free_tap_tables(plan);
        return false;
    }
    if (bands < 1) bands = threads;
    PACKED_TAPS packed = {};
    if (kernel->packed && measure_packed_taps(plan, &packed))
        return run_packed(plan, src, dst, kernel, workers, bands, &packed);
    const PASS_JOB job = {plan, nullptr, src, dst};
    run_bands(&job, kernel->packed ? fallback : kernel, workers, bands, nullptr, 0);
    free_tap_tables(plan);
    return true;
}

// Each pass with the kernels the processor runs best, the plain ones for
// windows too wide to pack.
bool resample_h(const PIXEL_YC *src, PIXEL_YC *dst, EXEC_MULTI_THREAD_FN workers) {
    return run_pass(&plan_h, src, dst, &active_pass_variant()->h, &pass_variant(PASS_ISA_SCALAR)->h, workers,
                    0);
}

bool resample_v(const PIXEL_YC *src, PIXEL_YC *dst, EXEC_MULTI_THREAD_FN workers) {
    return run_pass(&plan_v, src, dst, &active_pass_variant()->v, &pass_variant(PASS_ISA_SCALAR)->v, workers,
                    0);
}
