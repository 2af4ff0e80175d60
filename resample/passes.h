// The two passes: their row kernels, the bands they are cut into and the walk
// that runs them. The plain scalar kernels are the reference that every
// faster kernel (vector/) matches bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resample/axis_plan.h"
#include "resample/vector/packed_taps.h"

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

// Allocates and builds the plan's tables (on the host's `workers`, null for
// this thread), packs them when the kernel asks, runs the kernel on rows
// 0..block_h-1 cut into `bands` even bands (0: one per thread that built the
// tables), each with its own scratch, and frees everything. A window too wide
// to pack runs the plain kernel `fallback` instead. False, with nothing
// written, when an allocation fails.
bool run_pass(AXIS_PLAN *plan, const PIXEL_YC *src, PIXEL_YC *dst, const PASS_KERNEL *kernel,
              const PASS_KERNEL *fallback, EXEC_MULTI_THREAD_FN workers, int32_t bands);
