// The two passes: their row kernels, the bands they are cut into and the walk
// that runs them. The plain scalar kernels are the reference that every
// faster kernel (vector/) matches bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resample/axis_plan.h"
#include "resample/vector/packed_taps.h"

// 16.16 accumulation without undefined behaviour.
//
// Products and sums are taken in uint32_t, that is modulo 2^32. Two's-complement
// int32 arithmetic gives the same bits whenever it does not overflow, so for
// every sum that stays in range the result is the plain signed one; where it
// would overflow, the result is still defined (it wraps) instead of undefined.
// The final conversion to int32_t is modular and >> on a negative value is an
// arithmetic shift, both guaranteed since C++20. Every faster path computes
// modulo 2^32 as well, so it matches this one bit for bit even when sums wrap.
struct YC_SUM {
    uint32_t y;
    uint32_t cb;
    uint32_t cr;
};

inline void add_weighted(YC_SUM *sum, const PIXEL_YC *p, int32_t weight) {
    const uint32_t w = static_cast<uint32_t>(weight);
    sum->y += static_cast<uint32_t>(static_cast<int32_t>(p->y)) * w;
    sum->cb += static_cast<uint32_t>(static_cast<int32_t>(p->cb)) * w;
    sum->cr += static_cast<uint32_t>(static_cast<int32_t>(p->cr)) * w;
}

// (sum + 32768) >> 16 with a sign-keeping shift: nearest, halves toward +inf.
inline short round_fixed(uint32_t sum) {
    return static_cast<short>(static_cast<int32_t>(sum + 32768u) >> 16);
}

inline PIXEL_YC round_sum(const YC_SUM *sum) {
    PIXEL_YC p;
    p.y = round_fixed(sum->y);
    p.cb = round_fixed(sum->cb);
    p.cr = round_fixed(sum->cr);
    return p;
}

// One pass in progress: the plan with its built tables (walked by the plain
// kernels), the packed tables derived from them (walked by the vector kernels,
// null for the plain ones), and the two images.
struct PASS_JOB {
    const AXIS_PLAN *plan;
    const PACKED_TAPS *packed;
    const PIXEL_YC *src;
    PIXEL_YC *dst;
};

// Produces destination rows [r0, r1) of a pass, block_w columns each: the
// horizontal pass row r from source row r, the vertical pass row r from the
// source rows its table row names. `scratch` belongs to this band alone, so
// bands of one job may run side by side.
typedef void (*PASS_BAND_FN)(const PASS_JOB *job, int32_t r0, int32_t r1, void *scratch);

// Bytes of scratch one band of the job needs; packed tables already measured.
typedef size_t (*PASS_SCRATCH_FN)(const AXIS_PLAN *plan, const PACKED_TAPS *packed);

// A band kernel and what it needs from the pass.
struct PASS_KERNEL {
    PASS_BAND_FN band;
    bool packed;              // walks the packed tables
    PASS_SCRATCH_FN scratch;  // null when it needs none
};

// Scratch is handed to a band aligned to this many bytes.
const size_t kScratchAlign = 64;

void h_row_scalar(const AXIS_PLAN *plan, const PIXEL_YC *src, PIXEL_YC *dst, int32_t row);
void v_row_scalar(const AXIS_PLAN *plan, const PIXEL_YC *src, PIXEL_YC *dst, int32_t row);
void h_band_scalar(const PASS_JOB *job, int32_t r0, int32_t r1, void *scratch);
void v_band_scalar(const PASS_JOB *job, int32_t r0, int32_t r1, void *scratch);

// A pass made ready to run: the plan's tables built on the host's `workers`
// (null: this thread) and, for the vector kernels, packed, with every band's
// scratch taken. Everything a pass allocates is taken here, so
// running it cannot fail.
struct PASS_READY {
    AXIS_PLAN *plan;
    const PASS_KERNEL *kernel;  // what runs: the plain fallback for windows too wide to pack
    PACKED_TAPS packed;         // the packed tables, in `block`
    unsigned char *block;       // null for the plain kernels, which walk the plan's tables
    unsigned char **scratch;    // each band's scratch block, the pointers in `block`; null for none
    int32_t bands;              // even bands of rows 0..block_h-1, one per thread that built the tables
};

// Makes `plan`'s pass ready for `kernel` in `bands` bands (0: one per thread
// that built the tables). False, with nothing left allocated, when an
// allocation fails.
bool prepare_pass(AXIS_PLAN *plan, const PASS_KERNEL *kernel, const PASS_KERNEL *fallback,
                  EXEC_MULTI_THREAD_FN workers, int32_t bands, PASS_READY *ready);
// Resamples src into dst, its bands shared among the host's `workers`.
void run_ready_pass(const PASS_READY *ready, const PIXEL_YC *src, PIXEL_YC *dst,
                    EXEC_MULTI_THREAD_FN workers);
void release_pass(PASS_READY *ready);

// prepare_pass, run_ready_pass and release_pass in one. False, with nothing
// written, when an allocation fails.
bool run_pass(AXIS_PLAN *plan, const PIXEL_YC *src, PIXEL_YC *dst, const PASS_KERNEL *kernel,
              const PASS_KERNEL *fallback, EXEC_MULTI_THREAD_FN workers, int32_t bands);

// The two passes of a frame: plan_h's and plan_v's, both made ready before
// either runs, so that a failed allocation writes neither buffer. The best
// kernels the processor runs (dispatch.cpp), which give the same bits as the
// plain ones. False, with nothing left allocated, when an allocation fails.
struct FRAME_PASSES {
    PASS_READY h;
    PASS_READY v;
};
bool prepare_frame_passes(EXEC_MULTI_THREAD_FN workers, FRAME_PASSES *passes);
void resample_h(const FRAME_PASSES *passes, const PIXEL_YC *src, PIXEL_YC *dst, EXEC_MULTI_THREAD_FN workers);
void resample_v(const FRAME_PASSES *passes, const PIXEL_YC *src, PIXEL_YC *dst, EXEC_MULTI_THREAD_FN workers);
void release_frame_passes(FRAME_PASSES *passes);

// The one place that chooses the kernels the passes run (dispatch.cpp): once,
// from what the processor supports. The plain scalar kernels stay selectable
// as the reference for tests, benchmarks and the test builds of the plug-in
// file.
enum PASS_ISA { PASS_ISA_SCALAR, PASS_ISA_SSE2, PASS_ISA_AVX2, PASS_ISA_COUNT };

struct PASS_VARIANT {
    const char *name;
    PASS_KERNEL h;  // horizontal pass
    PASS_KERNEL v;  // vertical pass
};

// Whether the variant is built in and this processor can run it.
bool pass_isa_available(PASS_ISA isa);

// The variant the passes use: the best one available, unless force_pass_isa
// chose another.
const PASS_VARIANT *active_pass_variant();

// Makes the passes use `isa` (tests and benchmarks); false, changing
// nothing, when it is not available.
bool force_pass_isa(PASS_ISA isa);

// The best variant available.
PASS_ISA best_pass_isa();

const PASS_VARIANT *pass_variant(PASS_ISA isa);
