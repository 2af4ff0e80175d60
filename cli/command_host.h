// The command's host: a FILTER instance built from the plug-in's record, the
// three services the plug-in calls, and two frame buffers of the host's
// largest frame, driven exactly as the editor drives a filter.
#pragma once

#include <string>
#include <vector>

#include "host/host_abi.h"

struct CommandHost {
    FILTER filter{};
    EXFUNC exfunc{};
    SYS_INFO sys_info{};
    std::vector<int> track;
    std::vector<int> check;
    int select_s = 0;  // what get_select_frame reports
    int select_e = 0;
    int window_updates = 0;
    std::vector<PIXEL_YC> buffers[2];
    FILTER_PROC_INFO fpip{};
};

// Builds the instance from `record` with every slider at its default, makes
// two max_w x max_h buffers and sends WM_FILTER_INIT, after which the
// plug-in's slider ranges follow the limits. Throws when the record is not a
// filter this host can drive.
void start_host(CommandHost *host, const FILTER_DLL *record, const std::string &plugin_path, int max_w,
                int max_h);

// Moves slider n to `value` as a user would and returns where the plug-in
// left it (it pulls some moves back).
int move_slider(CommandHost *host, int n, int value);
int slider_min(const CommandHost *host, int n);
int slider_max(const CommandHost *host, int n);

// Runs func_proc on the w x h picture already in ycp_edit as frame `frame`
// of `frame_n` (0 when unknown). The result is in fpip.ycp_edit, fpip.w x fpip.h.
void process_frame(CommandHost *host, int w, int h, int frame, int frame_n);
