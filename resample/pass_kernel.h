// A pass's band kernel: what one band of a pass is handed, and what the
// kernel asks of the pass. Every kernel set, plain (row_kernels.h) or vector
// (vector/kernels.h), fills these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_abi.h"
#include "resample/axis_plan.h"

// The tap tables packed for the vector kernels (vector/packed_taps.h); the
// plain kernels never look inside them.
struct PACKED_TAPS;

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
// SIZE_MAX: the kernel cannot take this pass.
typedef size_t (*PASS_SCRATCH_FN)(const AXIS_PLAN *plan, const PACKED_TAPS *packed);

// A band kernel and what it needs from the pass.
struct PASS_KERNEL {
    PASS_BAND_FN band;
    bool packed;              // walks the packed tables
    PASS_SCRATCH_FN scratch;  // null when it needs none
};

// Scratch is handed to a band aligned to this many bytes.
const size_t SCRATCH_ALIGN = 64;
