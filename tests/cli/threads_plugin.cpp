// A stand-in plug-in for the command's tests, with the eleven sliders the
// command sets. func_proc does its work through the host's
// exec_multi_thread_func: worker k of n inverts luma on rows k, k + n, ...
// and marks their chroma with its number (cb = 64 k) and with whether all n
// workers were running at once (cr 0, or -2048 if one waited in vain for the
// others). It writes into ycp_temp, as the plug-in's first pass does; on odd
// frames it then exchanges the buffers, as a filter may, and on even ones
// copies the picture back into ycp_edit. At the frame that the top margin's
// hundredths slider (TRACK_TOP_FRAC) names, when not 0, it returns a picture
// one line short, as a faulty plug-in might; at the frame that the bottom
// margin's (TRACK_BOTTOM_FRAC) names, it returns at once, writing nothing,
// as the plug-in does when it cannot allocate.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "filter/key_crop.h"
#include "host/host_abi.h"

namespace {

const char *kNames[TRACK_COUNT] = {"key",     "top",   "top.01",   "bottom", "bottom.01", "left",
                                   "left.01", "right", "right.01", "width",  "height"};
int kDefaults[TRACK_COUNT] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 64};
int kMinima[TRACK_COUNT] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
int kMaxima[TRACK_COUNT] = {1, 1000, 99, 1000, 99, 1000, 99, 1000, 99, 8192, 8192};

struct Call {
    FILTER_PROC_INFO *fpip;
    std::atomic<int> arrived{0};
};

void invert_rows(int thread_id, int thread_num, void *param1, void *) {
    Call *call = static_cast<Call *>(param1);
    call->arrived.fetch_add(1);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (call->arrived.load() < thread_num && std::chrono::steady_clock::now() < give_up)
        std::this_thread::yield();
    const short together = call->arrived.load() >= thread_num ? 0 : -2048;
    const FILTER_PROC_INFO *fpip = call->fpip;
    for (int r = thread_id; r < fpip->h; r += thread_num) {
        const size_t at = static_cast<size_t>(r) * fpip->max_w;
        for (int c = 0; c < fpip->w; ++c)
            fpip->ycp_temp[at + c] = PIXEL_YC{static_cast<short>(4096 - fpip->ycp_edit[at + c].y),
                                              static_cast<short>(64 * thread_id), together};
    }
}

BOOL threads_proc(FILTER *fp, FILTER_PROC_INFO *fpip) {
    if (fp->track[TRACK_BOTTOM_FRAC] != 0 && fpip->frame == fp->track[TRACK_BOTTOM_FRAC]) return TRUE;
    Call call;
    call.fpip = fpip;
    fp->exfunc->exec_multi_thread_func(invert_rows, &call, nullptr);
    if (fpip->frame % 2) {
        PIXEL_YC *t = fpip->ycp_edit;
        fpip->ycp_edit = fpip->ycp_temp;
        fpip->ycp_temp = t;
    } else {
        for (int r = 0; r < fpip->h; ++r) {
            const size_t at = static_cast<size_t>(r) * fpip->max_w;
            std::copy(fpip->ycp_temp + at, fpip->ycp_temp + at + fpip->w, fpip->ycp_edit + at);
        }
    }
    if (fp->track[TRACK_TOP_FRAC] != 0 && fpip->frame == fp->track[TRACK_TOP_FRAC]) fpip->h -= 1;
    return TRUE;
}

BOOL threads_update(FILTER *, int) { return TRUE; }

BOOL threads_window(HWND, UINT message, WPARAM, LPARAM, void *, FILTER *) {
    return message == WM_FILTER_INIT;
}

FILTER_DLL make_table() {
    FILTER_DLL t{};
    t.name = "threads test";
    t.track_n = TRACK_COUNT;
    t.track_name = kNames;
    t.track_default = kDefaults;
    t.track_s = kMinima;
    t.track_e = kMaxima;
    t.func_proc = threads_proc;
    t.func_update = threads_update;
    t.func_WndProc = threads_window;
    return t;
}

FILTER_DLL table = make_table();

}  // namespace

extern "C" __attribute__((visibility("default"))) FILTER_DLL *GetFilterTable(void) { return &table; }
