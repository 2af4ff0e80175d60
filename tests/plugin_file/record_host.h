// A stand-in for the host that knows the plug-in only by its declaration
// record: it makes a FILTER instance from a copy of the record with its own
// slider values and service table, sends window messages, moves sliders the
// way a user does, and hands frames over in two buffers between guard zones.
#pragma once

#include <string>
#include <vector>

#include "host/host_abi.h"

struct RecordHost {
    FILTER filter{};         // the instance, made from the plug-in's record
    std::vector<int> track;  // the host's slider values
    EXFUNC exfunc{};

    // The frame-size limits that get_sys_info reports, and whether the
    // service table offers get_sys_info at all.
    SYS_INFO sys_info{};
    bool offer_sys_info = true;

    // What get_select_frame reports; report_selection false leaves the
    // out-parameters as the plug-in passed them.
    int select_s = 0;
    int select_e = 0;
    bool report_selection = true;

    // What the services saw.
    int window_updates = 0;
    int foreign_handles = 0;  // services called with another edit handle or instance

    // Two frame buffers of max_w x max_h pixels, each between guard zones.
    int max_w = 0;
    int max_h = 0;
    std::vector<PIXEL_YC> storage[2];
    FILTER_PROC_INFO fpip{};

    static const int guard_pixels = 256;
};

// Builds the instance from the record as the host does: every member copied,
// then the host's own track array (from the defaults), service table, module
// handle and path. The host must stay where it is while the plug-in is used.
void start_host(RecordHost *host, const FILTER_DLL *record, void *module, const char *path);

// Sets the limits get_sys_info reports and sizes the buffers to the largest frame.
void set_host_limits(RecordHost *host, int min_w, int min_h, int max_w, int max_h);

// Sends a window message to func_WndProc, with get_sys_info offered or not.
BOOL send_message(RecordHost *host, UINT message);

// Moves slider n to value as a user would: the host clamps the value to the
// slider's current range, stores it and then calls func_update.
BOOL move_slider(RecordHost *host, int n, int value);

// Calls func_update with any status, as the host does for other events.
BOOL send_status(RecordHost *host, int status);

// A frame as the host hands it over: w x h pixels (row by row) in the buffer
// named by ycp_edit, at frame number `frame`; use_second_buffer swaps which
// of the two buffers is ycp_edit. The rest of both buffers holds stale
// pixels. Returns func_proc's answer; the result is in fpip.ycp_edit.
BOOL process_frame(RecordHost *host, int frame, int w, int h, const std::vector<PIXEL_YC> &pixels,
                   bool use_second_buffer);

// process_frame in two steps, for timing func_proc alone: the frame handed
// over, then func_proc called on it.
void hand_over_frame(RecordHost *host, int frame, int w, int h, const std::vector<PIXEL_YC> &pixels,
                     bool use_second_buffer);
BOOL run_func_proc(RecordHost *host);

// Frame buffer n (0 or 1) of the two the host owns.
PIXEL_YC *frame_buffer(RecordHost *host, int n);
bool guards_intact(const RecordHost *host);
