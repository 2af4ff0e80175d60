#include "resample/passes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "resample/axis_plan.h"
#include "resample/heap.h"
#include "resample/taps.h"
#include "resample/workers.h"

// One band's scratch with room to align its start; 0 when the kernel needs
// none, SIZE_MAX when it cannot exist.
static size_t band_scratch_bytes(const PASS_KERNEL *kernel, const AXIS_PLAN *plan,
                                 const PACKED_TAPS *packed) {
    if (!kernel->scratch) return 0;
    const size_t bytes = kernel->scratch(plan, packed);
    if (bytes > SIZE_MAX - SCRATCH_ALIGN) return SIZE_MAX;
    return bytes + SCRATCH_ALIGN - 1;
}

static unsigned char *align_up(unsigned char *p) {
    const uintptr_t n = reinterpret_cast<uintptr_t>(p);
    return p + ((SCRATCH_ALIGN - n % SCRATCH_ALIGN) % SCRATCH_ALIGN);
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

// Whether every band's scratch lies in one block, or each band's in a block
// of its own, so that a steady run meets the same memory every frame instead
// of fresh pages from the system. glibc maps a large block by itself until
// one has been freed, then serves blocks below that size from its heap and
// gives the heap's free top back to the system only beyond twice that size:
// one block for all bands raises the size to their whole, which then stays,
// while a block per band, each under the raised size, left their total free
// at the top, given back at the end of every frame. The Windows heap maps
// every block from 508 KB on by itself, which one block for all bands would
// reach on a few threads: there each band's is its own.
#ifdef _WIN32
bool bands_share_a_block = false;
#else
bool bands_share_a_block = true;
#endif

// At the end of a frame all its blocks lie free together at the heap's top,
// with glibc's top pad (128 KB) past them; that stays below twice the shared
// block when the shared block is at least every other block of the frame
// together and the pad. So on few threads the shared block is made that
// large, up to twice the bands' scratch: its tail past the scratch is never
// touched, so it costs address space only. The other blocks are both plans'
// tables and the packed ones, which are never larger than the tables they
// come from.
static const size_t HEAP_TOP_PAD = 192 * 1024;  // glibc's 128 KB and room for the blocks' headers

static size_t shared_block_least(const AXIS_PLAN *plan_h, const AXIS_PLAN *plan_v) {
    const size_t h = tap_tables_bytes(plan_h);
    const size_t v = tap_tables_bytes(plan_v);
    if (h > (SIZE_MAX - HEAP_TOP_PAD) / 4 || v > (SIZE_MAX - HEAP_TOP_PAD) / 4) return 0;
    return 2 * (h + v) + HEAP_TOP_PAD;
}

static void free_band_scratch(unsigned char **scratch, int32_t blocks) {
    for (int32_t b = 0; b < blocks; ++b) std::free(scratch[b]);
}

// Takes every band's scratch, band_scratch bytes each, into scratch[0 ..
// bands); a shared block is made `least` bytes where that is more, up to
// twice the scratch. False, with nothing taken, when an allocation fails.
static bool take_band_scratch(unsigned char **scratch, int32_t bands, size_t band_scratch, size_t least) {
    if (bands_share_a_block) {
        if (static_cast<size_t>(bands) > SIZE_MAX / band_scratch) return false;
        const size_t bytes = static_cast<size_t>(bands) * band_scratch;
        const size_t most = bytes > SIZE_MAX / 2 ? bytes : 2 * bytes;
        unsigned char *block =
            static_cast<unsigned char *>(tap_malloc(std::max(bytes, std::min(least, most))));
        if (!block) return false;
        for (int32_t b = 0; b < bands; ++b) scratch[b] = block + static_cast<size_t>(b) * band_scratch;
        return true;
    }
    for (int32_t b = 0; b < bands; ++b) {
        scratch[b] = static_cast<unsigned char *>(tap_malloc(band_scratch));
        if (!scratch[b]) {
            free_band_scratch(scratch, b);
            return false;
        }
    }
    return true;
}

static void release_band_scratch(unsigned char **scratch, int32_t bands) {
    free_band_scratch(scratch, bands_share_a_block ? 1 : bands);
}

// Packs the built tables into one block, followed by the pointers to every
// band's scratch, takes the scratch and frees the built tables (the vector
// kernels do not read them).
static bool pack_tables(PASS_READY *ready, size_t band_scratch, size_t least) {
    AXIS_PLAN *plan = ready->plan;
    const size_t table_bytes = packed_taps_bytes(&ready->packed);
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
    if (bands && !take_band_scratch(scratch, bands, band_scratch, least)) {
        std::free(block);
        return false;
    }
    fill_packed_taps(plan, &ready->packed, block);
    free_tap_tables(plan);
    ready->block = block;
    ready->scratch = scratch;
    return true;
}

// Takes a pass whose plan's tables are built by `threads` threads the rest
// of the way: a band per thread, and for the vector kernels the packed
// tables. Tables the vector kernels cannot take (windows too wide, a scratch
// block too large to address) leave the pass to `fallback`. A shared scratch
// block is at least `least` bytes. False when an allocation fails; the
// caller then releases the pass.
static bool finish_pass(PASS_READY *ready, const PASS_KERNEL *fallback, int32_t threads, size_t least) {
    ready->bands = threads;
    if (!ready->kernel->packed) return true;
    size_t band_scratch = SIZE_MAX;
    if (measure_packed_taps(ready->plan, &ready->packed))
        band_scratch = band_scratch_bytes(ready->kernel, ready->plan, &ready->packed);
    if (band_scratch == SIZE_MAX) {
        ready->kernel = fallback;
        return true;
    }
    return pack_tables(ready, band_scratch, least);
}

// The job a band of the made-ready pass runs: the packed tables where it has them.
static PASS_JOB job_of(const PASS_READY *ready, const PIXEL_YC *src, PIXEL_YC *dst) {
    return PASS_JOB{ready->plan, ready->block ? &ready->packed : nullptr, src, dst};
}

static void run_ready_pass(const PASS_READY *ready, const PIXEL_YC *src, PIXEL_YC *dst,
                           EXEC_MULTI_THREAD_FN workers) {
    const PASS_JOB job = job_of(ready, src, dst);
    BAND_RUN run = {&job, ready->kernel, ready->scratch};
    int32_t parts = 0;
    share_rows(workers, ready->plan->block_h, ready->bands, run_band, &run, &parts);
}

static void release_pass(PASS_READY *ready) {
    free_tap_tables(ready->plan);
    if (ready->scratch) release_band_scratch(ready->scratch, ready->bands);
    std::free(ready->block);
    ready->block = nullptr;
    ready->scratch = nullptr;
}

// The plain kernels stand in for windows too wide to pack. Both axes' tables
// are built in one share of the host's workers, and the vertical pass is made
// ready before the horizontal one runs, so that a failure writes neither
// buffer.
bool prepare_frame_passes(AXIS_PLAN *plan_h, AXIS_PLAN *plan_v, const PASS_VARIANT *kernels,
                          EXEC_MULTI_THREAD_FN workers, FRAME_PASSES *passes) {
    const PASS_VARIANT *plain = pass_variant(PASS_ISA_SCALAR);
    passes->h = PASS_READY{plan_h, &kernels->h, {}, nullptr, nullptr, 0};
    passes->v = PASS_READY{plan_v, &kernels->v, {}, nullptr, nullptr, 0};
    AXIS_PLAN *plans[2] = {plan_h, plan_v};
    int32_t threads = 0;
    const size_t least = shared_block_least(plan_h, plan_v);
    if (alloc_tap_tables(plan_h) && alloc_tap_tables(plan_v) && build_taps_of(plans, 2, workers, &threads) &&
        finish_pass(&passes->h, &plain->h, threads, least) &&
        finish_pass(&passes->v, &plain->v, threads, least))
        return true;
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
