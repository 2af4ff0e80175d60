/*
 * Fits the slider ranges to the frame limits the host reports, once the filter window's init
 * message arrives.
 */
#include <climits>

#include "filter/settings.h"

// n - 3 without overflow for a host reporting INT_MIN.
static int less_three(int n) { return n < INT_MIN + 3 ? INT_MIN : n - 3; }

void adapt_ranges(FILTER *fp, void *editp) {
    if (!fp->exfunc || !fp->exfunc->get_sys_info) return;
    // Zeroed so that a field the host leaves unset reads as 0.
    SYS_INFO info = {};
    fp->exfunc->get_sys_info(editp, &info);
    // A maximum height of 1080 gives 1077 for each vertical margin.
    slider_max[TRACK_TOP] = slider_max[TRACK_BOTTOM] = less_three(info.max_h);
    slider_max[TRACK_LEFT] = slider_max[TRACK_RIGHT] = less_three(info.max_w);
    slider_min[TRACK_WIDTH] = info.min_w;
    slider_min[TRACK_HEIGHT] = info.min_h;
    slider_max[TRACK_WIDTH] = info.max_w;
    slider_max[TRACK_HEIGHT] = info.max_h;
    redraw_settings(fp);
}

BOOL func_WndProc(HWND, UINT message, WPARAM, LPARAM, void *editp, FILTER *fp) {
    if (message != WM_FILTER_INIT) return FALSE;
    adapt_ranges(fp, editp);
    return TRUE;
}
