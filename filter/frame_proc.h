// Frame processing: the keys blended into a frame's margins, the plans of
// both axes, and the frame callback that crops and scales.
#pragma once

#include <cstdint>

#include "host/host_abi.h"
#include "resample/axis_plan.h"
#include "resample/passes.h"

// The four margins of a frame, in pixels.
struct FRAME_MARGINS {
    double top;
    double bottom;
    double left;
    double right;
};

// Margins for a frame a frames after the selection's start and b frames before
// its end: zero outside the selection, the start key on a one-frame selection,
// otherwise the linear blend of the two keys (key_crop).
FRAME_MARGINS blend_margins(int64_t a, int64_t b);

// Fills both plans (fill_axis_plan) from the margins blended for a frame a
// frames after the selection's start and b before its end, the frame
// record's w, h and max_w and the width and height sliders.
void plan_axes(const FILTER *fp, const FILTER_PROC_INFO *fpip, int64_t a, int64_t b, AXIS_PLAN *h,
               AXIS_PLAN *v);

// The plans func_proc makes for the frame the record holds: the frame placed
// in the host's selection (outside any when the host reports none), then
// plan_axes.
void plan_frame(const FILTER *fp, const FILTER_PROC_INFO *fpip, AXIS_PLAN *h, AXIS_PLAN *v);

// The kernel set the plug-in's frames run: the best the processor runs,
// chosen on the first frame (frame_kernels.cpp).
const PASS_VARIANT *frame_kernels();

// The frame through the passes on `kernels`: func_proc is this on
// frame_kernels(); other sets compare against it on whole frames.
BOOL func_proc_on(FILTER *fp, FILTER_PROC_INFO *fpip, const PASS_VARIANT *kernels);

// The host's per-frame callback: crops and scales the frame in place of the
// record's buffers. Always returns TRUE; a frame it cannot process (a size the
// buffers cannot hold, a failed allocation) is handed back as it came.
BOOL func_proc(FILTER *fp, FILTER_PROC_INFO *fpip);
