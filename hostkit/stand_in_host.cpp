/*
 * Plays the host's side for a filter: it copies the plug-in's record into an instance, fills the
 * service table with its own functions and drives the entry points with messages, slider moves and
 * frames. The services find their host through file-wide state: the list of live hosts and the
 * host in use, which each call into the plug-in sets first. make_host has to come before the other
 * setup calls, because it resets the instance and the service table. load_frame and guards_intact
 * also need the storage that own_buffers allocates.
 */
#include "hostkit/stand_in_host.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hostkit/checked_size.h"

namespace {

StandInHost *host_in_use = nullptr;
std::vector<StandInHost *> live_hosts;  // made and not yet destroyed

// The host a service's handle names: the edit handle is the host itself,
// the instance its filter. A handle other than the host in use's is counted
// against that host; one of no live host gets the host in use's answers.
StandInHost *host_of_handle(const void *handle, bool instance) {
    StandInHost *named = nullptr;
    // Only addresses are compared, so a handle to a destroyed host is never dereferenced.
    for (StandInHost *host : live_hosts)
        if (handle == (instance ? static_cast<const void *>(&host->filter) : host)) named = host;
    if (host_in_use && named != host_in_use) ++host_in_use->foreign_handles;
    // Null only when the handle names no live host and no host is in use; the services that pass a
    // handle then answer FALSE.
    return named ? named : host_in_use;
}

// Pixels of the guard zones, and those of the buffers outside the frame.
const PIXEL_YC kGuard = {0x4d2b, -0x1e5a, 0x2c71};
const PIXEL_YC kStale = {-0x3cc3, 0x3aa3, -0x2bb2};

// The editor redraws the settings window here; this host has none, and the
// new values are read straight from track.
BOOL service_filter_window_update(void *fp) {
    StandInHost *host = host_of_handle(fp, true);
    if (!host) return FALSE;
    ++host->window_updates;
    return TRUE;
}

BOOL service_get_select_frame(void *editp, int *s, int *e) {
    StandInHost *host = host_of_handle(editp, false);
    if (!host) return FALSE;
    // Each output is filled on its own switch, independent of the result, so the caller's variable
    // can stay untouched even when the answer is TRUE.
    if (host->fill_s) *s = host->select_s;
    if (host->fill_e) *e = host->select_e;
    return host->select_result;
}

BOOL service_get_sys_info(void *editp, SYS_INFO *sip) {
    StandInHost *host = host_of_handle(editp, false);
    if (!host) return FALSE;
    *sip = host->sys_info;
    return TRUE;
}

BOOL service_exec_multi_thread_func(MULTI_THREAD_FUNC func, void *param1, void *param2) {
    // This service receives no handle, so the host in use is the only route to a worker pool.
    return exec_on_pool(host_in_use ? host_in_use->workers : nullptr, func, param1, param2);
}

}  // namespace

StandInHost::~StandInHost() {
    // Both globals must forget the host, or a later service call could reach a destroyed object.
    if (host_in_use == this) host_in_use = nullptr;
    std::erase(live_hosts, this);
}

void make_host(StandInHost *host, const FILTER_DLL *record, void *module, const char *path) {
    host_in_use = host;
    if (std::find(live_hosts.begin(), live_hosts.end(), host) == live_hosts.end()) live_hosts.push_back(host);
    // A shallow copy: names, slider ranges and entry points still refer to the plug-in's memory,
    // so the library must stay loaded while the host is used.
    host->filter = *record;
    const int sliders = std::max(record->track_n, 0);
    host->track.assign(sliders, 0);
    if (record->track_default) std::copy_n(record->track_default, sliders, host->track.begin());
    // An array even for a filter without check boxes, as a host hands over.
    const int checks = std::max(record->check_n, 0);
    // With no check boxes this still makes one zero element, so data() has an element to point to.
    host->check.assign(std::max(checks, 1), 0);
    if (record->check_default) std::copy_n(record->check_default, checks, host->check.begin());
    // This also empties the multi-thread slot, so offer_workers has to follow make_host.
    host->exfunc = EXFUNC{};
    host->exfunc.filter_window_update = service_filter_window_update;
    host->exfunc.get_select_frame = service_get_select_frame;
    host->exfunc.get_sys_info = service_get_sys_info;
    // These pointers lead into this very host, so a copied or moved StandInHost would still refer
    // to the old one.
    host->filter.track = host->track.data();
    host->filter.check = host->check.data();
    host->filter.exfunc = &host->exfunc;
    host->filter.hwnd = nullptr;  // no settings window: nothing is drawn
    host->filter.dll_hinst = static_cast<HINSTANCE>(module);
    // The text is not copied; the caller's path must outlive the instance's use of it.
    host->filter.dll_path = const_cast<char *>(path);
}

void set_host_limits(StandInHost *host, int min_w, int min_h, int max_w, int max_h) {
    SYS_INFO &info = host->sys_info;
    info = SYS_INFO{};
    info.info = const_cast<char *>("quenfel stand-in host");
    info.min_w = min_w;
    info.min_h = min_h;
    info.max_w = max_w;
    info.max_h = max_h;
    set_buffer_size(host, max_w, max_h);
}

void set_buffer_size(StandInHost *host, int buffer_w, int buffer_h) {
    SYS_INFO &info = host->sys_info;
    info.vram_w = buffer_w;
    info.vram_h = buffer_h;
    info.vram_yc_size = sizeof(PIXEL_YC);
    // Throws std::bad_alloc when the line size exceeds an int, which happens above 357913941
    // pixels at 6 bytes each.
    info.vram_line_size = int_mul(buffer_w, sizeof(PIXEL_YC));
    host->max_w = buffer_w;
    host->max_h = buffer_h;
    // Buffers are remade only if the host already owns some. That may move them, so the frame
    // record is then reset to null pointers.
    if (!host->storage[0].empty()) own_buffers(host);
    hand_over_frame(host, nullptr, nullptr, 0, 0, 0, 0);
}

void offer_workers(StandInHost *host, WorkerPool *pool) {
    host->workers = pool;
    host->exfunc.exec_multi_thread_func = pool ? service_exec_multi_thread_func : nullptr;
}

void start_host(StandInHost *host, const FILTER_DLL *record, const std::string &plugin_path, int max_w,
                int max_h, int buffer_w, int buffer_h, WorkerPool *workers) {
    make_host(host, record, nullptr, plugin_path.c_str());
    set_host_limits(host, 1, 1, max_w, max_h);
    // Needed after set_host_limits, which sizes the buffers to the frame maximum.
    set_buffer_size(host, buffer_w, buffer_h);
    offer_workers(host, workers);
    // Sent last, so that sliders, limits and services are in place when the plug-in first runs.
    send_message(host, WM_FILTER_INIT);
}

BOOL send_message(StandInHost *host, UINT message) {
    host_in_use = host;
    return host->filter.func_WndProc(host->filter.hwnd, message, 0, 0, host, &host->filter);
}

BOOL send_status(StandInHost *host, int status) {
    host_in_use = host;
    return host->filter.func_update(&host->filter, status);
}

// The new value is stored before func_update runs, and the result is read back afterwards, so a
// change made by the plug-in shows. For limits 10 and 5, a value of 7 becomes 5 by min and then 10
// by max: the lower limit wins. n must be a valid slider index.
int move_slider(StandInHost *host, int n, int value, BOOL *answer) {
    // min and max, not std::clamp: a range may come out inverted.
    host->track[n] = std::max(slider_lowest(host, n), std::min(value, slider_highest(host, n)));
    const BOOL r = send_status(host, FILTER_UPDATE_STATUS_TRACK + n);
    if (answer) *answer = r;
    return host->track[n];
}

int slider_lowest(const StandInHost *host, int n) { return host->filter.track_s[n]; }
int slider_highest(const StandInHost *host, int n) { return host->filter.track_e[n]; }

void hand_over_frame(StandInHost *host, PIXEL_YC *edit, PIXEL_YC *temp, int w, int h, int frame,
                     int frame_n) {
    FILTER_PROC_INFO &fpip = host->fpip;
    fpip = FILTER_PROC_INFO{};
    fpip.ycp_edit = edit;
    fpip.ycp_temp = temp;
    fpip.w = w;
    fpip.h = h;
    fpip.max_w = host->max_w;
    fpip.max_h = host->max_h;
    fpip.frame = frame;
    fpip.frame_n = frame_n;
    fpip.org_w = w;
    fpip.org_h = h;
    // The same pointer host_of_handle looks for when the plug-in passes editp back to a service.
    fpip.editp = host;
    fpip.yc_size = sizeof(PIXEL_YC);
    // In 32 bits, as a host computes it: the fuzz target hands over any size.
    fpip.line_size = static_cast<int>(static_cast<uint32_t>(host->max_w) * sizeof(PIXEL_YC));
}

BOOL run_func_proc(StandInHost *host) {
    host_in_use = host;
    return host->filter.func_proc(&host->filter, &host->fpip);
}

BOOL run_frame_code(StandInHost *host, FRAME_CODE_FN code, void *context) {
    host_in_use = host;
    return code(&host->filter, &host->fpip, context);
}

PIXEL_YC *process_frame(StandInHost *host, PIXEL_YC *edit, PIXEL_YC *temp, int w, int h, int frame,
                        int frame_n) {
    hand_over_frame(host, edit, temp, w, h, frame, frame_n);
    run_func_proc(host);
    // Taken from the record rather than from edit, since func_proc can exchange the two buffer
    // pointers.
    return host->fpip.ycp_edit;
}

void own_buffers(StandInHost *host) {
    const size_t area = static_cast<size_t>(std::max(host->max_w, 0)) * std::max(host->max_h, 0);
    // Everything starts as guard pixels; load_frame later overwrites only the area between the two
    // zones.
    for (auto &s : host->storage) s.assign(area + 2 * StandInHost::guard_pixels, kGuard);
}

PIXEL_YC *frame_buffer(StandInHost *host, int n) {
    return host->storage[n].data() + StandInHost::guard_pixels;
}

bool guards_intact(const StandInHost *host) {
    const auto is_guard = [](const PIXEL_YC &p) { return std::memcmp(&p, &kGuard, sizeof p) == 0; };
    for (const auto &s : host->storage) {
        if (!std::all_of(s.begin(), s.begin() + StandInHost::guard_pixels, is_guard)) return false;
        if (!std::all_of(s.end() - StandInHost::guard_pixels, s.end(), is_guard)) return false;
    }
    return true;
}

void load_frame(StandInHost *host, int w, int h, int frame, const std::vector<PIXEL_YC> &pixels,
                bool second_buffer) {
    PIXEL_YC *edit = frame_buffer(host, second_buffer ? 1 : 0);
    PIXEL_YC *temp = frame_buffer(host, second_buffer ? 0 : 1);
    const size_t area = host->storage[0].size() - 2 * StandInHost::guard_pixels;
    std::fill(edit, edit + area, kStale);
    std::fill(temp, temp + area, kStale);
    // Source rows are packed, buffer rows are max_w apart: with w 3 and max_w 8, row 2 is read
    // from index 6 and written at 16. The frame must fit the buffer.
    for (int r = 0; r < h; ++r)
        std::copy_n(pixels.begin() + static_cast<ptrdiff_t>(r) * w, w,
                    edit + static_cast<size_t>(r) * host->max_w);
    // The frame count covers both this frame and the selection's end: frame 3 with select_e 9
    // gives 10, frame 12 gives 13.
    hand_over_frame(host, edit, temp, w, h, frame, std::max(frame, host->select_e) + 1);
}

std::vector<PIXEL_YC> frame_picture(const StandInHost *host) {
    const FILTER_PROC_INFO &fpip = host->fpip;
    // func_proc may have changed the size, so it is limited to the buffer: a width of 12 with
    // max_w 8 copies 8 pixels per line, and a negative size gives an empty picture.
    const int w = std::clamp(fpip.w, 0, std::max(host->max_w, 0));
    const int h = std::clamp(fpip.h, 0, std::max(host->max_h, 0));
    std::vector<PIXEL_YC> out;
    out.reserve(static_cast<size_t>(w) * h);
    for (int r = 0; r < h; ++r) {
        const PIXEL_YC *line = fpip.ycp_edit + static_cast<size_t>(r) * host->max_w;
        out.insert(out.end(), line, line + w);
    }
    return out;
}
