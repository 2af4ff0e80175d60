// Both resampling passes as the plain algorithm states them, written apart from
// the row kernels the plug-in runs, for checking those kernels bit for bit.
#pragma once

#include <vector>

#include "resample/axis_plan.h"

// One pass of `plan` (its tables are built here and freed again): every tap of
// nonzero weight, summed modulo 2^32, rounded half up. False when the tables
// cannot be allocated; dst is then untouched.
bool reference_pass(AXIS_PLAN plan, const PIXEL_YC *src, PIXEL_YC *dst, bool horizontal);

// A buffer (lines of h.stride pixels) through the horizontal pass `h` and the
// vertical pass `v`: the whole output buffer, or empty when a pass failed.
std::vector<PIXEL_YC> reference_frame(const std::vector<PIXEL_YC> &buffer, const AXIS_PLAN &h,
                                      const AXIS_PLAN &v);
