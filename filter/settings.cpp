// The settings window: the sliders, their moves as edits of the two keys,
// and their ranges adapted to the host's frame limits.
#include "filter/settings.h"

#include <climits>
#include <cstdint>

const char *slider_names[TRACK_COUNT] = {"switch", "top",   "", "bottom", "",      "left",
                                         "",       "right", "", "width",  "height"};
int slider_defaults[TRACK_COUNT] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 320, 240};
int slider_min[TRACK_COUNT] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 32};
int slider_max[TRACK_COUNT] = {1, 1024, 99, 1024, 99, 1024, 99, 1024, 99, 1920, 1080};

// The key member that a margin or hundredths slider (1..8) edits.
static int32_t *key_member(KEY_CROP *key, int slider) {
    switch (slider) {
        case TRACK_TOP:
            return &key->top;
        case TRACK_TOP_FRAC:
            return &key->top_frac;
        case TRACK_BOTTOM:
            return &key->bottom;
        case TRACK_BOTTOM_FRAC:
            return &key->bottom_frac;
        case TRACK_LEFT:
            return &key->left;
        case TRACK_LEFT_FRAC:
            return &key->left_frac;
        case TRACK_RIGHT:
            return &key->right;
        default:
            return &key->right_frac;
    }
}

// The whole-pixel slider on the other side of the same axis.
static int opposite_margin(int slider) {
    switch (slider) {
        case TRACK_TOP:
            return TRACK_BOTTOM;
        case TRACK_BOTTOM:
            return TRACK_TOP;
        case TRACK_LEFT:
            return TRACK_RIGHT;
        default:
            return TRACK_LEFT;
    }
}

void redraw_settings(FILTER *fp) {
    if (fp->exfunc && fp->exfunc->filter_window_update) fp->exfunc->filter_window_update(fp);
}

static void show_key(FILTER *fp, const KEY_CROP *key) {
    int *track = fp->track;
    track[TRACK_TOP] = key->top;
    track[TRACK_BOTTOM] = key->bottom;
    track[TRACK_LEFT] = key->left;
    track[TRACK_RIGHT] = key->right;
    track[TRACK_TOP_FRAC] = key->top_frac;
    track[TRACK_BOTTOM_FRAC] = key->bottom_frac;
    track[TRACK_LEFT_FRAC] = key->left_frac;
    track[TRACK_RIGHT_FRAC] = key->right_frac;
    redraw_settings(fp);
}

// Two opposite whole-pixel margins may not add up to more than the moved
// slider's maximum: the moved one is pulled back to what is left, and never
// below its own minimum when the other already exceeds a narrowed range.
static void set_margin(FILTER *fp, KEY_CROP *key, int slider) {
    int *track = fp->track;
    const int other = track[opposite_margin(slider)];
    const int64_t limit = slider_max[slider];
    if (static_cast<int64_t>(track[slider]) + other <= limit) {
        *key_member(key, slider) = track[slider];
        return;
    }
    int64_t pulled = limit - other;
    if (pulled < slider_min[slider]) pulled = slider_min[slider];
    track[slider] = static_cast<int>(pulled);
    *key_member(key, slider) = track[slider];
    redraw_settings(fp);
}

BOOL func_update(FILTER *fp, int status) {
    if (status < FILTER_UPDATE_STATUS_TRACK || status >= FILTER_UPDATE_STATUS_TRACK + TRACK_COUNT)
        return FALSE;
    const int slider = status - FILTER_UPDATE_STATUS_TRACK;
    if (slider == TRACK_WIDTH || slider == TRACK_HEIGHT) return TRUE;  // read at the next frame
    // A host that does not clamp its sliders could send any switch value;
    // only 0 and 1 name a key.
    const int which = fp->track[TRACK_SWITCH];
    if (which != 0 && which != 1) return TRUE;
    KEY_CROP *key = &key_crop[which];
    switch (slider) {
        case TRACK_SWITCH:
            show_key(fp, key);
            break;
        case TRACK_TOP:
        case TRACK_BOTTOM:
        case TRACK_LEFT:
        case TRACK_RIGHT:
            set_margin(fp, key, slider);
            break;
        default:
            *key_member(key, slider) = fp->track[slider];
            break;  // hundredths: no limit
    }
    return TRUE;
}

// n - 3 without overflow for a host reporting INT_MIN.
static int less_three(int n) { return n < INT_MIN + 3 ? INT_MIN : n - 3; }

void adapt_ranges(FILTER *fp, void *editp) {
    if (!fp->exfunc || !fp->exfunc->get_sys_info) return;
    SYS_INFO info = {};
    fp->exfunc->get_sys_info(editp, &info);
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
