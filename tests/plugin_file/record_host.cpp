/*
 * Plays the host for one plug-in instance and notes how the plug-in behaves. start_host comes
 * first, since messages, sliders and services work on the instance it builds; set_host_limits must
 * size the buffers before a frame is handed over. The services reach the host through active_host
 * and count a mismatched pointer instead of failing. A frame goes through hand_over_frame and
 * run_func_proc, and guards_intact then tells whether the pixels around both buffers are
 * unchanged.
 */
#include "tests/plugin_file/record_host.h"

#include <algorithm>
#include <cstring>

// The services find the host through the edit handle or the instance the
// plug-in hands back; the host in use is the one started last.
static RecordHost *active_host = nullptr;

// The two fills differ in each channel, so a stale pixel copied into a guard zone is noticed too.
static const PIXEL_YC kGuard = {0x4d2b, -0x1e5a, 0x2c71};
static const PIXEL_YC kStale = {-0x3cc3, 0x3aa3, -0x2bb2};

static BOOL service_filter_window_update(void *fp) {
    if (fp != &active_host->filter) ++active_host->foreign_handles;
    ++active_host->window_updates;
    return TRUE;
}

static BOOL service_get_select_frame(void *editp, int *s, int *e) {
    // The host's own address serves as the edit handle, so comparing pointers is enough.
    if (editp != active_host) ++active_host->foreign_handles;
    if (!active_host->report_selection) return FALSE;
    *s = active_host->select_s;
    *e = active_host->select_e;
    return TRUE;
}

static BOOL service_get_sys_info(void *editp, SYS_INFO *sip) {
    if (editp != active_host) ++active_host->foreign_handles;
    *sip = active_host->sys_info;
    return TRUE;
}

void start_host(RecordHost *host, const FILTER_DLL *record, void *module, const char *path) {
    active_host = host;
    host->filter = *record;
    host->track.assign(record->track_default, record->track_default + record->track_n);
    // The instance points into the host's own members from here on, so track must not be resized
    // and a copied host would still refer to the first one.
    host->filter.track = host->track.data();
    host->filter.check = nullptr;  // the filter declares no check boxes
    host->exfunc = EXFUNC{};
    host->exfunc.filter_window_update = service_filter_window_update;
    host->exfunc.get_select_frame = service_get_select_frame;
    host->filter.exfunc = &host->exfunc;
    host->filter.hwnd = nullptr;  // no window: nothing is drawn
    host->filter.dll_hinst = static_cast<HINSTANCE>(module);
    host->filter.dll_path = const_cast<char *>(path);
    host->fpip.editp = host;
}

void set_host_limits(RecordHost *host, int min_w, int min_h, int max_w, int max_h) {
    host->sys_info = SYS_INFO{};
    host->sys_info.min_w = min_w;
    host->sys_info.min_h = min_h;
    host->sys_info.max_w = max_w;
    host->sys_info.max_h = max_h;
    host->max_w = max_w;
    host->max_h = max_h;
    // Limits of 320x240 give 76800 + 512 pixels per buffer. Resizing can move the storage, so
    // earlier frame_buffer pointers and those in fpip no longer hold.
    const size_t pixels = static_cast<size_t>(max_w) * max_h + 2 * RecordHost::guard_pixels;
    for (auto &s : host->storage) s.assign(pixels, kGuard);
}

BOOL send_message(RecordHost *host, UINT message) {
    // Set anew for each message, so a change of offer_sys_info counts from the next one.
    host->exfunc.get_sys_info = host->offer_sys_info ? service_get_sys_info : nullptr;
    return host->filter.func_WndProc(host->filter.hwnd, message, 0, 0, host, &host->filter);
}

BOOL move_slider(RecordHost *host, int n, int value) {
    // Stored before func_update runs, so the plug-in reads the new value; with a range of 0..100,
    // 150 is stored as 100.
    host->track[n] = std::clamp(value, host->filter.track_s[n], host->filter.track_e[n]);
    return send_status(host, FILTER_UPDATE_STATUS_TRACK + n);
}

BOOL send_status(RecordHost *host, int status) { return host->filter.func_update(&host->filter, status); }

PIXEL_YC *frame_buffer(RecordHost *host, int n) { return host->storage[n].data() + RecordHost::guard_pixels; }

bool guards_intact(const RecordHost *host) {
    for (const auto &s : host->storage) {
        const auto is_guard = [](const PIXEL_YC &p) { return std::memcmp(&p, &kGuard, sizeof p) == 0; };
        if (!std::all_of(s.begin(), s.begin() + RecordHost::guard_pixels, is_guard)) return false;
        if (!std::all_of(s.end() - RecordHost::guard_pixels, s.end(), is_guard)) return false;
    }
    return true;
}

void hand_over_frame(RecordHost *host, int frame, int w, int h, const std::vector<PIXEL_YC> &pixels,
                     bool use_second_buffer) {
    PIXEL_YC *edit = frame_buffer(host, use_second_buffer ? 1 : 0);
    PIXEL_YC *temp = frame_buffer(host, use_second_buffer ? 0 : 1);
    const size_t area = static_cast<size_t>(host->max_w) * host->max_h;
    // Without this refill, output left from the previous frame could pass for pixels that
    // func_proc never wrote.
    std::fill(edit, edit + area, kStale);
    std::fill(temp, temp + area, kStale);
    // Lines lie max_w pixels apart whatever w is, hence the copy row by row; w and h must not
    // exceed the limits.
    for (int r = 0; r < h; ++r)
        std::copy_n(pixels.begin() + static_cast<ptrdiff_t>(r) * w, w,
                    edit + static_cast<size_t>(r) * host->max_w);

    FILTER_PROC_INFO &fpip = host->fpip;
    fpip = FILTER_PROC_INFO{};
    fpip.ycp_edit = edit;
    fpip.ycp_temp = temp;
    fpip.w = w;
    fpip.h = h;
    fpip.max_w = host->max_w;
    fpip.max_h = host->max_h;
    fpip.frame = frame;
    // One past the later of frame and selection end: frame 990 with select_e 1060 gives 1061,
    // frame 1200 gives 1201. select_e must therefore be set beforehand.
    fpip.frame_n = std::max(frame, host->select_e) + 1;
    fpip.org_w = w;
    fpip.org_h = h;
    fpip.editp = host;
    fpip.yc_size = sizeof(PIXEL_YC);
    fpip.line_size = host->max_w * static_cast<int>(sizeof(PIXEL_YC));
}

BOOL run_func_proc(RecordHost *host) { return host->filter.func_proc(&host->filter, &host->fpip); }

BOOL process_frame(RecordHost *host, int frame, int w, int h, const std::vector<PIXEL_YC> &pixels,
                   bool use_second_buffer) {
    hand_over_frame(host, frame, w, h, pixels, use_second_buffer);
    return run_func_proc(host);
}
