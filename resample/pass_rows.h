// Row kernels of the two passes: each produces one destination row from a plan
// whose tables are built. The plain scalar kernels are the reference that every
// faster kernel must match bit for bit.
#pragma once

#include <cstdint>

#include "resample/axis_plan.h"

// Horizontal: destination row `row` from source row `row`, block_w columns.
// Vertical: destination row `row` from the source rows named by the plan's
// indices for that row, block_w columns.
typedef void (*PASS_ROW_FN)(const AXIS_PLAN *plan, const PIXEL_YC *src, PIXEL_YC *dst, int32_t row);

void h_row_scalar(const AXIS_PLAN *plan, const PIXEL_YC *src, PIXEL_YC *dst, int32_t row);
void v_row_scalar(const AXIS_PLAN *plan, const PIXEL_YC *src, PIXEL_YC *dst, int32_t row);

// Allocates and builds the plan's tables, runs `row_fn` for rows 0..block_h-1,
// frees the tables. False, with nothing written, when an allocation fails.
bool run_pass(AXIS_PLAN *plan, const PIXEL_YC *src, PIXEL_YC *dst, PASS_ROW_FN row_fn);
