/*
 * Runs the horizontal or vertical pass with the active variant's kernel for that direction.
 */
#include "resample/axis_plan.h"
#include "resample/pass_dispatch.h"

bool resample_h(const PIXEL_YC *src, PIXEL_YC *dst) {
    const PASS_VARIANT *variant = active_pass_variant();
    // The scalar kernel is the fallback for windows too wide to pack.
    return run_pass(&plan_h, src, dst, &variant->h, &pass_variant(PASS_ISA_SCALAR)->h);
}

bool resample_v(const PIXEL_YC *src, PIXEL_YC *dst) {
    const PASS_VARIANT *variant = active_pass_variant();
    return run_pass(&plan_v, src, dst, &variant->v, &pass_variant(PASS_ISA_SCALAR)->v);
}
