// The command's host: a FILTER instance built from the plug-in's record and
// the services the plug-in calls, driven exactly as the editor drives a
// filter. The frame buffers belong to the caller.
#pragma once

#include <string>
#include <vector>

#include "host/host_abi.h"
#include "hostkit/worker_pool.h"

struct CommandHost {
    FILTER filter{};
    EXFUNC exfunc{};
    SYS_INFO sys_info{};
    std::vector<int> track;
    std::vector<int> check;
    int select_s = 0;  // what get_select_frame reports
    int select_e = 0;
    int window_updates = 0;
    WorkerPool *workers = nullptr;  // exec_multi_thread_func's threads; null: the calling one
    FILTER_PROC_INFO fpip{};
};

// Builds the instance from `record` with every slider at its default and
// sends WM_FILTER_INIT. Two sizes, kept apart: get_sys_info reports max_w x
// max_h as the host's largest frame, which the plug-in's slider ranges
// follow; the frames come in buffers of buffer_w x buffer_h pixels
// (fpip->max_w x max_h), which need only hold the largest input or output
// frame. Throws when the record is not a filter this host can drive.
void start_host(CommandHost *host, const FILTER_DLL *record, const std::string &plugin_path, int max_w,
                int max_h, int buffer_w, int buffer_h, WorkerPool *workers);

// Moves slider n to `value` as a user would and returns where the plug-in
// left it (it pulls some moves back).
int move_slider(CommandHost *host, int n, int value);
int slider_min(const CommandHost *host, int n);
int slider_max(const CommandHost *host, int n);

// Runs func_proc on the w x h picture in `edit` (buffer_w x buffer_h pixels,
// as is `temp`) as frame `frame` of `frame_n` (0 when unknown). Returns where the
// plug-in left the result (fpip.ycp_edit), fpip.w x fpip.h pixels.
PIXEL_YC *process_frame(CommandHost *host, PIXEL_YC *edit, PIXEL_YC *temp, int w, int h, int frame,
                        int frame_n);
