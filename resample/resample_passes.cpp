#include "resample/axis_plan.h"
#include "resample/pass_rows.h"

bool resample_h(const PIXEL_YC *src, PIXEL_YC *dst) { return run_pass(&plan_h, src, dst, h_row_scalar); }

bool resample_v(const PIXEL_YC *src, PIXEL_YC *dst) { return run_pass(&plan_v, src, dst, v_row_scalar); }
