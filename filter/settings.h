// The settings window: eleven sliders that edit the two key settings and the
// output size, and the adaptation of their ranges to the host's frame limits.
#pragma once

#include "filter/key_crop.h"
#include "host/host_abi.h"

// Parallel slider arrays, indexed by slider number. The host reads the ranges
// through these same arrays, so adapt_ranges rewrites them in place.
extern const char *slider_names[TRACK_COUNT];
extern int slider_defaults[TRACK_COUNT];
extern int slider_min[TRACK_COUNT];
extern int slider_max[TRACK_COUNT];

// A slider moved (status 0x10000 + slider): edits the key that the switch
// selects. TRUE for the eleven slider statuses, FALSE for any other status.
BOOL func_update(FILTER *fp, int status);

// WM_FILTER_INIT adapts the slider ranges and answers TRUE; every other
// message is ignored with FALSE.
BOOL func_WndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, void *editp, FILTER *fp);

// Asks the host to redraw the settings window from the sliders and ranges.
void redraw_settings(FILTER *fp);

// Margin maxima from the host's largest frame less 3, the size sliders from its
// smallest and largest frame; then a redraw. Without get_sys_info, nothing.
void adapt_ranges(FILTER *fp, void *editp);
