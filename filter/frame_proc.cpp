// One frame's way: place it in the selection, blend the keys into margins,
// plan both axes, then the horizontal and the vertical pass.
#include "filter/frame_proc.h"

#include <climits>

#include "filter/key_crop.h"
#include "resample/passes.h"

KEY_CROP key_crop[2];

static double edge(int32_t whole, int32_t frac) {
    return static_cast<double>(whole) + static_cast<double>(frac) * 0.01;
}

static FRAME_MARGINS key_margins(const KEY_CROP *key) {
    FRAME_MARGINS m;
    m.top = edge(key->top, key->top_frac);
    m.bottom = edge(key->bottom, key->bottom_frac);
    m.left = edge(key->left, key->left_frac);
    m.right = edge(key->right, key->right_frac);
    return m;
}

// (b * e0 + a * e1) / (a + b): e0 holds at a = 0, e1 at b = 0.
static double blend(double e0, double e1, double a, double b, double a_plus_b) {
    return (b * e0 + a * e1) / a_plus_b;
}

FRAME_MARGINS blend_margins(int64_t a, int64_t b) {
    if (a < 0 || b < 0) return FRAME_MARGINS{0.0, 0.0, 0.0, 0.0};
    const FRAME_MARGINS start = key_margins(&key_crop[0]);
    if (a == 0 && b == 0) return start;
    const FRAME_MARGINS end = key_margins(&key_crop[1]);
    const double da = static_cast<double>(a);
    const double db = static_cast<double>(b);
    const double sum = static_cast<double>(a + b);
    FRAME_MARGINS m;
    m.top = blend(start.top, end.top, da, db, sum);
    m.bottom = blend(start.bottom, end.bottom, da, db, sum);
    m.left = blend(start.left, end.left, da, db, sum);
    m.right = blend(start.right, end.right, da, db, sum);
    return m;
}

void plan_axes(const FILTER *fp, const FILTER_PROC_INFO *fpip, int64_t a, int64_t b, AXIS_PLAN *h,
               AXIS_PLAN *v) {
    const FRAME_MARGINS m = blend_margins(a, b);
    const int32_t out_w = fp->track[TRACK_WIDTH];
    const int32_t out_h = fp->track[TRACK_HEIGHT];
    fill_axis_plan(h, fpip->w, m.left, m.right, out_w, out_w, fpip->h, fpip->max_w);
    fill_axis_plan(v, fpip->h, m.top, m.bottom, out_h, out_w, out_h, fpip->max_w);
}

// The passes index the buffers as max_w pixels per line and max_h lines: the
// source frame and the output size must both fit, and both must be non-empty.
static bool frame_fits_buffers(const FILTER *fp, const FILTER_PROC_INFO *fpip) {
    const int out_w = fp->track[TRACK_WIDTH];
    const int out_h = fp->track[TRACK_HEIGHT];
    if (!fpip->ycp_edit || !fpip->ycp_temp) return false;
    if (fpip->w < 1 || fpip->h < 1 || fpip->w > fpip->max_w || fpip->h > fpip->max_h) return false;
    return out_w >= 1 && out_h >= 1 && out_w <= fpip->max_w && out_h <= fpip->max_h;
}

// Distances a and b of the current frame from the selection's first and last
// frame. A host that reports no selection puts the frame outside any.
static void place_in_selection(const FILTER *fp, const FILTER_PROC_INFO *fpip, int64_t *a, int64_t *b) {
    int s = INT_MIN;
    int e = INT_MIN;
    const bool filled = fp->exfunc && fp->exfunc->get_select_frame &&
                        fp->exfunc->get_select_frame(fpip->editp, &s, &e) && s != INT_MIN && e != INT_MIN;
    if (!filled) {
        *a = -1;
        *b = -1;
        return;
    }
    *a = static_cast<int64_t>(fpip->frame) - s;
    *b = static_cast<int64_t>(e) - fpip->frame;
}

static void swap_buffers(FILTER_PROC_INFO *fpip) {
    PIXEL_YC *t = fpip->ycp_edit;
    fpip->ycp_edit = fpip->ycp_temp;
    fpip->ycp_temp = t;
}

void plan_frame(const FILTER *fp, const FILTER_PROC_INFO *fpip, AXIS_PLAN *h, AXIS_PLAN *v) {
    int64_t a = 0;
    int64_t b = 0;
    place_in_selection(fp, fpip, &a, &b);
    plan_axes(fp, fpip, a, b, h, v);
}

// The frame's plans: global, as the record's design keeps its state, and
// seen by this file alone.
static AXIS_PLAN plan_h;
static AXIS_PLAN plan_v;

BOOL func_proc_on(FILTER *fp, FILTER_PROC_INFO *fpip, const PASS_VARIANT *kernels) {
    if (!frame_fits_buffers(fp, fpip)) return TRUE;
    plan_frame(fp, fpip, &plan_h, &plan_v);
    const EXEC_MULTI_THREAD_FN workers = fp->exfunc ? fp->exfunc->exec_multi_thread_func : nullptr;

    // Both passes are made ready before either runs: a failed allocation
    // hands the frame back as it came, with neither buffer written.
    FRAME_PASSES passes;
    if (!prepare_frame_passes(&plan_h, &plan_v, kernels, workers, &passes)) return TRUE;
    resample_h(&passes, fpip->ycp_edit, fpip->ycp_temp, workers);
    swap_buffers(fpip);
    fpip->w = fp->track[TRACK_WIDTH];
    resample_v(&passes, fpip->ycp_edit, fpip->ycp_temp, workers);
    swap_buffers(fpip);
    fpip->h = fp->track[TRACK_HEIGHT];
    release_frame_passes(&passes);
    return TRUE;
}

BOOL func_proc(FILTER *fp, FILTER_PROC_INFO *fpip) { return func_proc_on(fp, fpip, frame_kernels()); }
