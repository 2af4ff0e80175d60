// Both resampling passes as the plain algorithm states them, tables and all,
// written apart from the plug-in's tap tables and row kernels, for checking
// those bit for bit. Only the kernel's values are the plug-in's own
// (lanczos3, held to outside references by its own tests).
#pragma once

#include <vector>

#include "host/host_abi.h"
#include "resample/axis_plan.h"

// One pass of `plan` (its tables are left alone): for every output sample the
// window of plan.taps taps by the tap rule, the weights normalised in double
// and truncated to 16.16, then every tap of nonzero weight summed modulo 2^32
// and rounded half up. False when the plan has no window; dst is then
// untouched.
bool reference_pass(const AXIS_PLAN &plan, const PIXEL_YC *src, PIXEL_YC *dst, bool horizontal);

// A buffer (lines of h.stride pixels) through the horizontal pass `h` and the
// vertical pass `v`: the whole output buffer, or empty when a pass failed.
std::vector<PIXEL_YC> reference_frame(const std::vector<PIXEL_YC> &buffer, const AXIS_PLAN &h,
                                      const AXIS_PLAN &v);
