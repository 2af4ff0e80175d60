// A stand-in for the editor as the plug-in's host, made from the plug-in's
// declaration record (a loaded file's, or that of the plug-in's code linked
// into the program): a FILTER instance with the host's own slider and
// check-box values, its service table (get_select_frame, filter_window_update,
// get_sys_info, and exec_multi_thread_func when it has worker threads), its
// frame limits and the frame record. The command, the tests, the benchmarks
// and the fuzz targets all drive the plug-in through it. A caller
// that needs a hostile service puts its own function into that slot of
// exfunc after making the host.
//
// The services that receive a handle (the edit handle, which is the host,
// or the instance) find their host by it. exec_multi_thread_func receives
// none and serves the host in use: the one whose call into the plug-in is
// under way, or else the one made or called last. A handle of no live host
// is counted against the host in use, which answers. One host is driven at a
// time, as the plug-in's own state is global anyway.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "host/host_abi.h"
#include "hostkit/worker_pool.h"

// The host's buffers start on a page: where a heap puts them differs between
// processes and builds, and with it how rows fall on cache lines, which moved
// one file's timing against another's by up to a tenth.
template <class T>
struct PageAligned {
    using value_type = T;
    static constexpr std::align_val_t kAlign{4096};
    PageAligned() = default;
    template <class U>
    PageAligned(const PageAligned<U> &) {}
    T *allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T *>(::operator new(n * sizeof(T), kAlign));
    }
    void deallocate(T *p, size_t) { ::operator delete(p, kAlign); }
    template <class U>
    bool operator==(const PageAligned<U> &) const {
        return true;
    }
};
using HostBuffer = std::vector<PIXEL_YC, PageAligned<PIXEL_YC>>;

struct StandInHost {
    FILTER filter{};         // the instance, a copy of the record with the host's members
    std::vector<int> track;  // slider values, from the declared defaults
    std::vector<int> check;  // check-box values, likewise
    EXFUNC exfunc{};

    SYS_INFO sys_info{};  // what get_sys_info reports

    // What get_select_frame reports: select_s..select_e, answering
    // select_result. fill_s or fill_e false leaves that out-parameter as the
    // plug-in passed it.
    int select_s = 0;
    int select_e = 0;
    bool fill_s = true;
    bool fill_e = true;
    BOOL select_result = TRUE;

    // What the services saw.
    int window_updates = 0;
    int foreign_handles = 0;  // calls with another edit handle or instance than this host's

    WorkerPool *workers = nullptr;  // exec_multi_thread_func's threads (offer_workers)

    // The size of the two frame buffers, which every frame record states.
    int max_w = 0;
    int max_h = 0;
    // The host's own two buffers, each between guard zones (own_buffers);
    // empty where the caller brings its own.
    HostBuffer storage[2];
    static constexpr int guard_pixels = 256;

    // Last, so that a write past the record leaves a host made with new,
    // which AddressSanitizer reports.
    FILTER_PROC_INFO fpip{};

    StandInHost() = default;
    ~StandInHost();
    // The instance and the record point into the host.
    StandInHost(const StandInHost &) = delete;
    StandInHost &operator=(const StandInHost &) = delete;
};

// Makes the instance from `record` as the editor does: every member copied,
// then the host's track and check arrays, service table, module handle and
// path (kept as given: it must outlive the host). Sends no message.
void make_host(StandInHost *host, const FILTER_DLL *record, void *module, const char *path);

// The smallest and largest frame that get_sys_info reports; the largest is
// also the buffers' size (the host's own buffers are made again). The frame
// record then holds no frame but states that size.
void set_host_limits(StandInHost *host, int min_w, int min_h, int max_w, int max_h);

// exec_multi_thread_func on the pool's threads; null: no such service.
void offer_workers(StandInHost *host, WorkerPool *pool);

// The size of the two frame buffers that every frame record states, apart
// from the limits get_sys_info reports (the host's own buffers are made
// again).
void set_buffer_size(StandInHost *host, int buffer_w, int buffer_h);

// The command's host: made from the record, frames of 1 x 1 up to
// max_w x max_h reported by get_sys_info (the plug-in's slider ranges follow
// them after WM_FILTER_INIT, sent last), in buffers of buffer_w x buffer_h
// pixels, which need only hold the largest input or output frame, and the
// pool's threads.
void start_host(StandInHost *host, const FILTER_DLL *record, const std::string &plugin_path, int max_w,
                int max_h, int buffer_w, int buffer_h, WorkerPool *workers);

// func_WndProc with `message`, and func_update with any status.
BOOL send_message(StandInHost *host, UINT message);
BOOL send_status(StandInHost *host, int status);

// Moves slider n to `value` as a user does: clamped to the slider's current
// range, stored, then func_update, whose answer goes to *answer when given.
// Returns where the plug-in left the slider (it pulls some moves back).
int move_slider(StandInHost *host, int n, int value, BOOL *answer = nullptr);
// The range the plug-in declares for slider n now (track_s and track_e).
int slider_lowest(const StandInHost *host, int n);
int slider_highest(const StandInHost *host, int n);

// The frame record for a w x h frame at `frame` of `frame_n`, in two buffers
// of max_w x max_h pixels: `edit` holding the frame, `temp` the other.
void hand_over_frame(StandInHost *host, PIXEL_YC *edit, PIXEL_YC *temp, int w, int h, int frame, int frame_n);
// func_proc on the frame record as it stands; its answer.
BOOL run_func_proc(StandInHost *host);
// The same for other frame code of the plug-in's, given `context` besides
// the record (a test's choice of kernels, say), with the host's services
// answering for this host as they do for func_proc.
typedef BOOL (*FRAME_CODE_FN)(FILTER *fp, FILTER_PROC_INFO *fpip, void *context);
BOOL run_frame_code(StandInHost *host, FRAME_CODE_FN code, void *context);
// Both. The result is fpip.w x fpip.h pixels at the returned fpip.ycp_edit.
PIXEL_YC *process_frame(StandInHost *host, PIXEL_YC *edit, PIXEL_YC *temp, int w, int h, int frame,
                        int frame_n);

// Two buffers of the host's own, of max_w x max_h pixels between guard zones.
void own_buffers(StandInHost *host);
PIXEL_YC *frame_buffer(StandInHost *host, int n);  // n 0 or 1
bool guards_intact(const StandInHost *host);
// A frame in the host's own buffers: `pixels` (w x h, row by row) in buffer
// 0, or in buffer 1 with second_buffer, as ycp_edit; the rest of both buffers
// holds stale pixels. frame_n is one past the later of frame and select_e.
void load_frame(StandInHost *host, int w, int h, int frame, const std::vector<PIXEL_YC> &pixels,
                bool second_buffer = false);

// The fpip.w x fpip.h picture at fpip.ycp_edit without the lines' padding,
// its size held within the buffers'.
std::vector<PIXEL_YC> frame_picture(const StandInHost *host);
