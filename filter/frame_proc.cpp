#include <climits>

#include "filter/key_crop.h"
#include "resample/pass_workers.h"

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

BOOL func_proc(FILTER *fp, FILTER_PROC_INFO *fpip) {
    if (!frame_fits_buffers(fp, fpip)) return TRUE;
    int64_t a = 0;
    int64_t b = 0;
    place_in_selection(fp, fpip, &a, &b);
    plan_axes(fp, fpip, a, b);
    pass_workers = fp->exfunc ? fp->exfunc->exec_multi_thread_func : nullptr;

    // The horizontal pass writes only ycp_temp; the vertical one fails, if at
    // all, before writing. Either way a failure leaves the picture intact.
    if (!resample_h(fpip->ycp_edit, fpip->ycp_temp)) return TRUE;
    swap_buffers(fpip);
    const int w_in = fpip->w;
    fpip->w = fp->track[TRACK_WIDTH];

    if (!resample_v(fpip->ycp_edit, fpip->ycp_temp)) {
        swap_buffers(fpip);
        fpip->w = w_in;
        return TRUE;
    }
    swap_buffers(fpip);
    fpip->h = fp->track[TRACK_HEIGHT];
    return TRUE;
}
