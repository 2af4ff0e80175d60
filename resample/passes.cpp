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

// One band's scratch with room to align its start; 0 when the kernel needs
// none, SIZE_MAX when it cannot exist.
static size_t band_scratch_bytes(const PASS_KERNEL *kernel, const AXIS_PLAN *plan,
                                 const PACKED_TAPS *packed) {
    if (!kernel->scratch) return 0;
    const size_t bytes = kernel->scratch(plan, packed);
    if (bytes > SIZE_MAX - kScratchAlign) return SIZE_MAX;
    return bytes + kScratchAlign - 1;
}

static unsigned char *align_up(unsigned char *p) {
    const uintptr_t n = reinterpret_cast<uintptr_t>(p);
    return p + ((kScratchAlign - n % kScratchAlign) % kScratchAlign);
}

struct BAND_RUN {
    const PASS_JOB *job;
    const PASS_KERNEL *kernel;
    unsigned char *const *scratch;  // each band's, unaligned; null for none
};

static bool run_band(void *context, int32_t r0, int32_t r1, int32_t band) {
    const BAND_RUN *run = static_cast<const BAND_RUN *>(context);
    run->kernel->band(run->job, r0, r1, run->scratch ? align_up(run->scratch[band]) : nullptr);
    return true;
}

static void free_band_scratch(unsigned char **scratch, int32_t bands) {
    for (int32_t b = 0; b < bands; ++b) std::free(scratch[b]);
}

// Packs the built tables into one block, followed by the pointers to every
// band's scratch, and frees the built tables (the vector kernels do not read
// them). Each band's scratch is a block of its own, so that no allocation
// grows with the number of threads: heaps hand out large blocks as fresh
// pages from the system, which every frame would then touch anew.
static bool pack_tables(PASS_READY *ready) {
    AXIS_PLAN *plan = ready->plan;
    const size_t table_bytes = packed_taps_bytes(&ready->packed);
    const size_t band_scratch = band_scratch_bytes(ready->kernel, plan, &ready->packed);
    if (band_scratch == SIZE_MAX) return false;
    const int32_t bands = band_scratch ? ready->bands : 0;
    const size_t pointers_at =
        (table_bytes + alignof(unsigned char *) - 1) / alignof(unsigned char *) * alignof(unsigned char *);
    if (pointers_at < table_bytes ||
        static_cast<size_t>(bands) > (SIZE_MAX - pointers_at) / sizeof(unsigned char *))
        return false;
    unsigned char *block = static_cast<unsigned char *>(
        tap_malloc(pointers_at + static_cast<size_t>(bands) * sizeof(unsigned char *)));
    if (!block) return false;
    unsigned char **scratch = bands ? reinterpret_cast<unsigned char **>(block + pointers_at) : nullptr;
    for (int32_t b = 0; b < bands; ++b) {
        scratch[b] = static_cast<unsigned char *>(tap_malloc(band_scratch));
        if (!scratch[b]) {
            free_band_scratch(scratch, b);
            std::free(block);
            return false;
        }
    }
    fill_packed_taps(plan, &ready->packed, block);
    free_tap_tables(plan);
    ready->block = block;
    ready->scratch = scratch;
    return true;
}

// Takes a pass whose plan's tables are built by `threads` threads the rest
// of the way: its bands, and for the vector kernels the packed tables. False
// when an allocation fails; the caller then releases the pass.
static bool finish_pass(PASS_READY *ready, const PASS_KERNEL *fallback, int32_t threads) {
    if (ready->bands < 1) ready->bands = threads;
    if (!ready->kernel->packed) return true;
    if (!measure_packed_taps(ready->plan, &ready->packed)) {
        ready->kernel = fallback;
        return true;
    }
    return pack_tables(ready);
}

bool prepare_pass(AXIS_PLAN *plan, const PASS_KERNEL *kernel, const PASS_KERNEL *fallback,
                  EXEC_MULTI_THREAD_FN workers, int32_t bands, PASS_READY *ready) {
    *ready = PASS_READY{plan, kernel, {}, nullptr, nullptr, bands};
    if (!alloc_tap_tables(plan)) return false;
    const int32_t threads = build_taps(plan, workers);
    if (threads != 0 && finish_pass(ready, fallback, threads)) return true;
    release_pass(ready);
    return false;
}

void run_ready_pass(const PASS_READY *ready, const PIXEL_YC *src, PIXEL_YC *dst,
                    EXEC_MULTI_THREAD_FN workers) {
    const PASS_JOB job = {ready->plan, ready->block ? &ready->packed : nullptr, src, dst};
    BAND_RUN run = {&job, ready->kernel, ready->scratch};
    share_rows(workers, ready->plan->block_h, ready->bands, run_band, &run);
}

void release_pass(PASS_READY *ready) {
    free_tap_tables(ready->plan);
    if (ready->scratch) free_band_scratch(ready->scratch, ready->bands);
    std::free(ready->block);
    ready->block = nullptr;
    ready->scratch = nullptr;
}

bool run_pass(AXIS_PLAN *plan, const PIXEL_YC *src, PIXEL_YC *dst, const PASS_KERNEL *kernel,
              const PASS_KERNEL *fallback, EXEC_MULTI_THREAD_FN workers, int32_t bands) {
    PASS_READY ready;
    if (!prepare_pass(plan, kernel, fallback, workers, bands, &ready)) return false;
    run_ready_pass(&ready, src, dst, workers);
    release_pass(&ready);
    return true;
}

// Both passes with the kernels the processor runs best, the plain ones for
// windows too wide to pack. Both axes' tables are built in one share of the
// host's workers, and the vertical pass is made ready before the horizontal
// one runs, so that a failure writes neither buffer.
bool prepare_frame_passes(EXEC_MULTI_THREAD_FN workers, FRAME_PASSES *passes) {
    const PASS_VARIANT *best = active_pass_variant();
    const PASS_VARIANT *plain = pass_variant(PASS_ISA_SCALAR);
    passes->h = PASS_READY{&plan_h, &best->h, {}, nullptr, nullptr, 0};
    passes->v = PASS_READY{&plan_v, &best->v, {}, nullptr, nullptr, 0};
    AXIS_PLAN *plans[2] = {&plan_h, &plan_v};
    if (alloc_tap_tables(&plan_h) && alloc_tap_tables(&plan_v)) {
        const int32_t threads = build_taps_of(plans, 2, workers);
        if (threads != 0 && finish_pass(&passes->h, &plain->h, threads) &&
            finish_pass(&passes->v, &plain->v, threads))
            return true;
    }
    release_frame_passes(passes);
    return false;
}

void resample_h(const FRAME_PASSES *passes, const PIXEL_YC *src, PIXEL_YC *dst,
                EXEC_MULTI_THREAD_FN workers) {
    run_ready_pass(&passes->h, src, dst, workers);
}

void resample_v(const FRAME_PASSES *passes, const PIXEL_YC *src, PIXEL_YC *dst,
                EXEC_MULTI_THREAD_FN workers) {
    run_ready_pass(&passes->v, src, dst, workers);
}

void release_frame_passes(FRAME_PASSES *passes) {
    release_pass(&passes->h);
    release_pass(&passes->v);
}
