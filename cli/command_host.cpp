/*
 * Plays the editor's part for one plug-in. start_host copies the plug-in's record into a FILTER,
 * points it at storage inside the CommandHost and sends the init message; move_slider and
 * process_frame then call the plug-in through that FILTER, so start_host must come first. The
 * plug-in calls back through exfunc: services with an edit handle get the CommandHost from it, the
 * others go through the_host.
 */
#include "cli/command_host.h"

#include "cli/checked_size.h"
#include "cli/cli_error.h"

namespace {

const int kSliderCount = 11;

CommandHost *host_of(void *editp) { return static_cast<CommandHost *>(editp); }

BOOL host_get_select_frame(void *editp, int *s, int *e) {
    *s = host_of(editp)->select_s;
    *e = host_of(editp)->select_e;
    return TRUE;
}

// filter_window_update and exec_multi_thread_func get no edit handle. A
// process drives one plug-in instance (the plug-in's own state is global
// too), so one host is enough.
CommandHost *the_host = nullptr;

// The editor redraws the settings window here; this host has none, and the
// new slider values are read straight from track.
BOOL host_filter_window_update(void *fp) {
    if (the_host && fp == &the_host->filter) ++the_host->window_updates;
    return TRUE;
}

BOOL host_exec_multi_thread_func(MULTI_THREAD_FUNC func, void *param1, void *param2) {
    return exec_on_pool(the_host ? the_host->workers : nullptr, func, param1, param2);
}

BOOL host_get_sys_info(void *editp, SYS_INFO *sip) {
    *sip = host_of(editp)->sys_info;
    return TRUE;
}

}  // namespace

void start_host(CommandHost *host, const FILTER_DLL *record, const std::string &plugin_path, int max_w,
                int max_h, int buffer_w, int buffer_h, WorkerPool *workers) {
    const std::string who = "the plug-in " + plugin_path;
    if (!record->func_proc || !record->func_update || !record->func_WndProc)
        fail(who + " does not declare the frame, slider and window callbacks");
    if (record->track_n != kSliderCount || !record->track_default || !record->track_s || !record->track_e)
        fail(who + " declares " + std::to_string(record->track_n) + " sliders, not the " +
             std::to_string(kSliderCount) + " this command sets");

    // A shallow copy: track_s and track_e still point at the plug-in's own tables, which
    // slider_min and slider_max read, so the plug-in must stay loaded as long as the host is used.
    host->filter = *record;
    host->track.assign(record->track_default, record->track_default + kSliderCount);
    host->check.assign(record->check_n > 0 ? record->check_n : 1, 0);
    for (int n = 0; n < record->check_n && record->check_default; ++n)
        host->check[n] = record->check_default[n];
    host->exfunc.get_select_frame = host_get_select_frame;
    host->exfunc.filter_window_update = host_filter_window_update;
    host->exfunc.get_sys_info = host_get_sys_info;
    host->exfunc.exec_multi_thread_func = host_exec_multi_thread_func;
    host->workers = workers;
    // From here on the FILTER points into this CommandHost, so the object must not be copied or
    // moved elsewhere, nor track or check resized.
    host->filter.track = host->track.data();
    host->filter.check = host->check.data();
    host->filter.exfunc = &host->exfunc;
    host->filter.hwnd = nullptr;  // no settings window
    the_host = host;

    host->sys_info.min_w = 1;
    host->sys_info.min_h = 1;
    host->sys_info.max_w = max_w;
    host->sys_info.max_h = max_h;
    host->sys_info.vram_w = buffer_w;
    host->sys_info.vram_h = buffer_h;
    host->sys_info.vram_yc_size = sizeof(PIXEL_YC);
    host->sys_info.vram_line_size = int_mul(buffer_w, sizeof(PIXEL_YC));
    host->sys_info.info = const_cast<char *>("quenfel command-line host");

    host->fpip = FILTER_PROC_INFO{};
    host->fpip.max_w = buffer_w;
    host->fpip.max_h = buffer_h;
    host->fpip.editp = host;
    host->fpip.yc_size = sizeof(PIXEL_YC);
    host->fpip.line_size = host->sys_info.vram_line_size;

    // Comes last, since the plug-in may call the services or read its sliders while handling it.
    host->filter.func_WndProc(nullptr, WM_FILTER_INIT, 0, 0, host, &host->filter);
}

// The value is stored first, then func_update is told which slider moved; the plug-in may change
// track in that call, hence the second read. n must be 0 to 10, and the value is not clamped here.
int move_slider(CommandHost *host, int n, int value) {
    host->track[n] = value;
    host->filter.func_update(&host->filter, FILTER_UPDATE_STATUS_TRACK + n);
    return host->track[n];
}

int slider_min(const CommandHost *host, int n) { return host->filter.track_s[n]; }
int slider_max(const CommandHost *host, int n) { return host->filter.track_e[n]; }

PIXEL_YC *process_frame(CommandHost *host, PIXEL_YC *edit, PIXEL_YC *temp, int w, int h, int frame,
                        int frame_n) {
    FILTER_PROC_INFO *fpip = &host->fpip;
    fpip->ycp_edit = edit;
    fpip->ycp_temp = temp;
    // Set again for each frame because func_proc leaves its output size in w and h: after a 1920
    // to 1280 resize, 1280 would otherwise be the next input width.
    fpip->w = w;
    fpip->h = h;
    fpip->org_w = w;
    fpip->org_h = h;
    fpip->frame = frame;
    fpip->frame_n = frame_n;
    host->filter.func_proc(&host->filter, fpip);
    return fpip->ycp_edit;
}
