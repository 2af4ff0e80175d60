// The vector band kernels, one pair per instruction set, reached only through
// dispatch.cpp. Each file that defines them is compiled for its own instruction
// set; call them only when pass_isa_available says the processor has it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resample/axis_plan.h"
#include "resample/pass_kernel.h"
#include "resample/vector/packed_taps.h"

void h_band_sse2(const PASS_JOB *job, int32_t r0, int32_t r1, void *scratch);
void v_band_sse2(const PASS_JOB *job, int32_t r0, int32_t r1, void *scratch);
size_t h_scratch_sse2(const AXIS_PLAN *plan, const PACKED_TAPS *packed);
size_t h_scratch_avx2(const AXIS_PLAN *plan, const PACKED_TAPS *packed);
void h_band_avx2(const PASS_JOB *job, int32_t r0, int32_t r1, void *scratch);
void v_band_avx2(const PASS_JOB *job, int32_t r0, int32_t r1, void *scratch);
