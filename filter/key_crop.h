// Frame processing: the two key settings and the per-frame crop and scale.
#pragma once

#include <cstdint>

#include "host/host_abi.h"
#include "resample/axis_plan.h"
#include "resample/passes.h"

// One key setting: margins in whole pixels plus hundredths (0..99) of a pixel.
struct KEY_CROP {
    int32_t top;
    int32_t bottom;
    int32_t left;
    int32_t right;
    int32_t top_frac;
    int32_t bottom_frac;
    int32_t left_frac;
    int32_t right_frac;
};

// key_crop[0] is the start key, key_crop[1] the end key; both zero at load.
extern KEY_CROP key_crop[2];

// Slider numbers of the settings window.
enum {
    TRACK_SWITCH = 0,
    TRACK_TOP = 1,
    TRACK_TOP_FRAC = 2,
    TRACK_BOTTOM = 3,
    TRACK_BOTTOM_FRAC = 4,
    TRACK_LEFT = 5,
    TRACK_LEFT_FRAC = 6,
    TRACK_RIGHT = 7,
    TRACK_RIGHT_FRAC = 8,
    TRACK_WIDTH = 9,
    TRACK_HEIGHT = 10,
    TRACK_COUNT = 11
};

// The four margins of a frame, in pixels.
struct FRAME_MARGINS {
    double top;
    double bottom;
    double left;
    double right;
};

// Margins for a frame a frames after the selection's start and b frames before
// its end: zero outside the selection, the start key on a one-frame selection,
// otherwise the linear blend of the two keys.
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

// The frame through the passes on `kernels`: what func_proc does with
// frame_kernels(), for comparing kernel sets on whole frames.
BOOL func_proc_on(FILTER *fp, FILTER_PROC_INFO *fpip, const PASS_VARIANT *kernels);

// The host's per-frame callback: crops and scales the frame in place of the
// record's buffers. Always returns TRUE; a frame it cannot process (a size the
// buffers cannot hold, a failed allocation) is handed back as it came.
BOOL func_proc(FILTER *fp, FILTER_PROC_INFO *fpip);
