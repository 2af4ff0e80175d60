// The plain scalar row kernels and their 16.16 sums: the reference that every
// faster kernel (vector/) matches bit for bit.
#pragma once

#include <cstdint>

#include "host/host_abi.h"
#include "resample/axis_plan.h"
#include "resample/pass_kernel.h"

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

// One output row of each pass, from the plan's tables.
void h_row_scalar(const AXIS_PLAN *plan, const PIXEL_YC *src, PIXEL_YC *dst, int32_t row);
void v_row_scalar(const AXIS_PLAN *plan, const PIXEL_YC *src, PIXEL_YC *dst, int32_t row);
// The plain kernels' bands: PASS_BAND_FN, needing no scratch.
void h_band_scalar(const PASS_JOB *job, int32_t r0, int32_t r1, void *scratch);
void v_band_scalar(const PASS_JOB *job, int32_t r0, int32_t r1, void *scratch);
