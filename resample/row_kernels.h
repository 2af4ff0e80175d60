// The row kernels of the two passes: what one band of a pass is handed and
// how it sums. The plain scalar kernels here are the reference that every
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

void h_row_scalar(const AXIS_PLAN *plan, const PIXEL_YC *src, PIXEL_YC *dst, int32_t row);
void v_row_scalar(const AXIS_PLAN *plan, const PIXEL_YC *src, PIXEL_YC *dst, int32_t row);
void h_band_scalar(const PASS_JOB *job, int32_t r0, int32_t r1, void *scratch);
void v_band_scalar(const PASS_JOB *job, int32_t r0, int32_t r1, void *scratch);
