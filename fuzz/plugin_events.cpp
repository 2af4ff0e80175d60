#include "fuzz/plugin_events.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "filter/key_crop.h"
#include "filter/settings.h"
#include "fuzz/byte_reader.h"
#include "fuzz/guarded_buffer.h"
#include "host/filter_table.h"
#include "resample/axis_plan.h"
#include "resample/passes.h"
#include "tests/support/reference_passes.h"

namespace {

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "quenfel fuzz host: %s\n", what);
    std::abort();
}

void require(bool ok, const char *what) {
    if (!ok) fail(what);
}

// What the host is and reports; the callbacks find it through editp or fp.
struct FUZZ_HOST {
    FILTER *fp;
    EXFUNC *exfunc;
    SYS_INFO sys_info;
    int select_s, select_e;
    uint8_t select_flags;
    uint8_t threads;
};

enum : uint8_t {
    SERVICES_NO_SYS_INFO = 1,
    SERVICES_NO_WINDOW_UPDATE = 2,
    SERVICES_NO_TABLE = 4,
    SELECT_FILLS_S = 1,
    SELECT_FILLS_E = 2,
    SELECT_RETURNS_FALSE = 4,
    SELECT_NO_SERVICE = 8,
    SELECT_NULL_EDIT = 16,
    SELECT_NULL_TEMP = 32,
};

FUZZ_HOST *the_host = nullptr;

BOOL host_filter_window_update(void *fp) {
    require(fp == the_host->fp, "filter_window_update called with another FILTER");
    return TRUE;
}

BOOL host_get_sys_info(void *editp, SYS_INFO *sip) {
    require(editp == the_host, "get_sys_info called with another edit handle");
    *sip = the_host->sys_info;
    return TRUE;
}

// The host's worker threads, one after the other on this thread: a host may
// schedule them in any order. A broken host runs only every other thread of
// those it reports.
enum : uint8_t { THREADS_COUNT = 63, THREADS_LAST_FIRST = 64, THREADS_SKIPPED = 128 };

BOOL host_exec_multi_thread_func(MULTI_THREAD_FUNC func, void *param1, void *param2) {
    const int n = the_host->threads & THREADS_COUNT;
    const int step = (the_host->threads & THREADS_SKIPPED) ? 2 : 1;
    for (int k = 0; k < n; k += step)
        func((the_host->threads & THREADS_LAST_FIRST) ? n - 1 - k : k, n, param1, param2);
    return TRUE;
}

BOOL host_get_select_frame(void *editp, int *s, int *e) {
    require(editp == the_host, "get_select_frame called with another edit handle");
    if (the_host->select_flags & SELECT_FILLS_S) *s = the_host->select_s;
    if (the_host->select_flags & SELECT_FILLS_E) *e = the_host->select_e;
    return (the_host->select_flags & SELECT_RETURNS_FALSE) ? FALSE : TRUE;
}

// The plug-in keeps its state in globals; every input starts from the state
// the library has when it is loaded.
void reset_plugin_state() {
    static int declared_min[TRACK_COUNT];
    static int declared_max[TRACK_COUNT];
    static bool saved = false;
    if (!saved) {
        std::memcpy(declared_min, slider_min, sizeof declared_min);
        std::memcpy(declared_max, slider_max, sizeof declared_max);
        saved = true;
    }
    std::memcpy(slider_min, declared_min, sizeof declared_min);
    std::memcpy(slider_max, declared_max, sizeof declared_max);
    std::memset(key_crop, 0, sizeof key_crop);
}

void check_switch_range(const FILTER_DLL *table) {
    require(table->track_s[TRACK_SWITCH] == 0 && table->track_e[TRACK_SWITCH] == 1, "switch range changed");
}

void play_init(FUZZ_HOST *host, ByteReader *in) {
    const uint8_t services = in->u8();
    host->sys_info = SYS_INFO{};
    host->sys_info.min_w = in->i32();
    host->sys_info.min_h = in->i32();
    host->sys_info.max_w = in->i32();
    host->sys_info.max_h = in->i32();
    host->exfunc->get_sys_info = (services & SERVICES_NO_SYS_INFO) ? nullptr : host_get_sys_info;
    host->exfunc->filter_window_update =
        (services & SERVICES_NO_WINDOW_UPDATE) ? nullptr : host_filter_window_update;
    host->fp->exfunc = (services & SERVICES_NO_TABLE) ? nullptr : host->exfunc;
    const BOOL r = host->fp->func_WndProc(nullptr, WM_FILTER_INIT, 0, 0, host, host->fp);
    require(r == TRUE, "WM_FILTER_INIT not answered with TRUE");
}

void play_message(FUZZ_HOST *host, ByteReader *in) {
    const UINT message = in->u32();
    const BOOL r = host->fp->func_WndProc(nullptr, message, 0, 0, host, host->fp);
    require(r == (message == WM_FILTER_INIT ? TRUE : FALSE), "wrong answer to a window message");
}

void play_status(FUZZ_HOST *host, int status) {
    const BOOL r = host->fp->func_update(host->fp, status);
    const bool slider =
        status >= FILTER_UPDATE_STATUS_TRACK && status < FILTER_UPDATE_STATUS_TRACK + TRACK_COUNT;
    require(r == (slider ? TRUE : FALSE), "wrong answer to an update status");
}

// Deterministic pixels from a seed (splitmix64).
struct PIXEL_SOURCE {
    uint64_t state;
    short next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return static_cast<short>(static_cast<uint16_t>(z ^ (z >> 31)));
    }
};

// Pictures: 0 random over the whole 16-bit range, 1 all at the maximum,
// 2 all at the minimum, 3 a checkerboard of the two (the most ringing),
// 4 random within the nominal ranges, 5 one bright column on the minimum.
void fill_picture(PIXEL_YC *pixels, size_t count, int line, uint8_t mode, uint32_t seed) {
    PIXEL_SOURCE rng{seed};
    for (size_t n = 0; n < count; ++n) {
        PIXEL_YC &p = pixels[n];
        const size_t column = line > 0 ? n % static_cast<size_t>(line) : n;
        const size_t row = line > 0 ? n / static_cast<size_t>(line) : 0;
        switch (mode % 6) {
            case 0:
                p = {rng.next(), rng.next(), rng.next()};
                break;
            case 1:
                p = {32767, 32767, 32767};
                break;
            case 2:
                p = {-32768, -32768, -32768};
                break;
            case 3: {
                const short v = ((row + column) & 1) ? 32767 : -32768;
                p = {v, static_cast<short>(-1 - v), v};
                break;
            }
            case 4:
                p = {static_cast<short>(static_cast<uint16_t>(rng.next()) % 4097),
                     static_cast<short>(rng.next() % 2049), static_cast<short>(rng.next() % 2049)};
                break;
            default:
                p = column == seed % 7 ? PIXEL_YC{32767, 32767, 32767} : PIXEL_YC{-32768, -32768, -32768};
                break;
        }
    }
}

// Pixels outside the rows x columns rectangle at the start of a buffer with
// `line` pixels per line must be as they were.
bool unchanged_outside(const std::vector<PIXEL_YC> &before, const PIXEL_YC *after, int line, int rows,
                       int columns) {
    auto same = [&](size_t from, size_t to) {
        return from >= to || std::memcmp(&before[from], &after[from], (to - from) * sizeof(PIXEL_YC)) == 0;
    };
    if (line <= 0 || rows <= 0 || columns <= 0) return same(0, before.size());
    const size_t width = static_cast<size_t>(line);
    const size_t kept = std::min(static_cast<size_t>(columns), width);
    const size_t lines = std::min(static_cast<size_t>(rows), before.size() / width);
    for (size_t r = 0; r < lines; ++r)
        if (!same(r * width + kept, (r + 1) * width)) return false;
    return same(lines * width, before.size());
}

// The frame through the reference passes, from the plans func_proc left
// behind: every fast path must agree with it bit for bit.
void check_against_reference(const std::vector<PIXEL_YC> &source, const PIXEL_YC *result, int line, int out_w,
                             int out_h) {
    const std::vector<PIXEL_YC> out = reference_frame(source, plan_h, plan_v);
    require(out.size() == source.size(), "the reference passes could not build their tables");
    for (int r = 0; r < out_h; ++r) {
        const size_t start = static_cast<size_t>(r) * line;
        require(std::memcmp(&out[start], &result[start], static_cast<size_t>(out_w) * sizeof(PIXEL_YC)) == 0,
                "output differs from the reference passes");
    }
}

// tap_malloc for one frame: the n-th call (from 1) fails, 0 never.
int allocation_to_fail = 0;
int allocations_made = 0;
bool allocation_failed = false;

void *failing_malloc(size_t size) {
    if (++allocations_made == allocation_to_fail) {
        allocation_failed = true;
        return nullptr;
    }
    return std::malloc(size);
}

// The frame the plug-in is able to process: two buffers holding the frame and
// the output size.
bool frame_fits(const FILTER_PROC_INFO *fpip, int out_w, int out_h) {
    if (!fpip->ycp_edit || !fpip->ycp_temp) return false;
    if (fpip->w < 1 || fpip->h < 1 || fpip->w > fpip->max_w || fpip->h > fpip->max_h) return false;
    return out_w >= 1 && out_h >= 1 && out_w <= fpip->max_w && out_h <= fpip->max_h;
}

void play_frame(FUZZ_HOST *host, ByteReader *in) {
    FILTER_PROC_INFO *fpip = new FILTER_PROC_INFO{};
    fpip->w = in->i32();
    fpip->h = in->i32();
    int max_w = in->i32();
    int max_h = in->i32();
    fpip->frame = in->i32();
    host->select_s = in->i32();
    host->select_e = in->i32();
    host->select_flags = in->u8();
    const uint8_t mode = in->u8();
    const uint32_t seed = in->u32();
    allocation_to_fail = in->u8();
    host->threads = in->u8();

    fold_buffer_size(&max_w, &max_h);
    const size_t pixels = max_w > 0 && max_h > 0 ? static_cast<size_t>(max_w) * max_h : 0;
    GuardedBuffer edit = make_guarded_buffer(pixels);
    GuardedBuffer temp = make_guarded_buffer(pixels);
    require(edit.block && temp.block, "harness out of memory");
    fill_picture(edit.data(), pixels, max_w, mode, seed);
    fill_picture(temp.data(), pixels, max_w, 0, ~seed);

    fpip->ycp_edit = (host->select_flags & SELECT_NULL_EDIT) ? nullptr : edit.data();
    fpip->ycp_temp = (host->select_flags & SELECT_NULL_TEMP) ? nullptr : temp.data();
    fpip->max_w = max_w;
    fpip->max_h = max_h;
    fpip->frame_n = host->select_e;
    fpip->org_w = fpip->w;
    fpip->org_h = fpip->h;
    fpip->editp = host;
    fpip->yc_size = sizeof(PIXEL_YC);
    fpip->line_size =
        static_cast<int>(static_cast<uint32_t>(max_w) * sizeof(PIXEL_YC));  // as the host would wrap it
    if (host->fp->exfunc) {
        host->fp->exfunc->get_select_frame =
            (host->select_flags & SELECT_NO_SERVICE) ? nullptr : host_get_select_frame;
        host->fp->exfunc->exec_multi_thread_func =
            (host->threads & THREADS_COUNT) ? host_exec_multi_thread_func : nullptr;
    }
    force_pass_isa(
        static_cast<PASS_ISA>((seed >> 8) % PASS_ISA_COUNT));  // false, changing nothing, if missing

    const FILTER_PROC_INFO before = *fpip;
    const std::vector<PIXEL_YC> edit_before = edit.copy();
    const std::vector<PIXEL_YC> temp_before = temp.copy();
    const int out_w = host->fp->track[TRACK_WIDTH];
    const int out_h = host->fp->track[TRACK_HEIGHT];
    const bool fits = frame_fits(fpip, out_w, out_h);

    allocations_made = 0;
    allocation_failed = false;
    tap_malloc = failing_malloc;
    const BOOL result = host->fp->func_proc(host->fp, fpip);
    tap_malloc = std::malloc;
    require(result == TRUE, "func_proc did not return TRUE");
    require(guards_intact(&edit), "ycp_edit's guard zone written");
    require(guards_intact(&temp), "ycp_temp's guard zone written");

    const bool as_it_came = std::memcmp(fpip, &before, sizeof before) == 0 &&
                            unchanged_outside(edit_before, edit.data(), max_w, 0, 0);
    if (!fits) {
        require(as_it_came, "a frame the buffers cannot hold was processed");
        require(unchanged_outside(temp_before, temp.data(), max_w, 0, 0),
                "ycp_temp written for a refused frame");
    } else if (as_it_came && (allocation_failed || plan_h.taps == 0 || plan_v.taps == 0)) {
        // Refused: a failed allocation or an absurd window. A vertical pass
        // that failed may leave the horizontal result in the host's scratch.
        require(unchanged_outside(temp_before, temp.data(), max_w, before.h, out_w),
                "ycp_temp written out of place");
    } else {
        // Processed (a processed frame may look unchanged, as at identity).
        require(!allocation_failed, "a frame was processed across a failed allocation");
        FILTER_PROC_INFO expected = before;
        expected.w = out_w;
        expected.h = out_h;
        require(std::memcmp(fpip, &expected, sizeof expected) == 0,
                "processed frame record is not the output's");
        require(unchanged_outside(edit_before, edit.data(), max_w, out_h, out_w),
                "ycp_edit written out of place");
        require(unchanged_outside(temp_before, temp.data(), max_w, before.h, out_w),
                "ycp_temp written out of place");
        check_against_reference(edit_before, edit.data(), max_w, out_w, out_h);
    }
    free_guarded_buffer(&edit);
    free_guarded_buffer(&temp);
    delete fpip;
}

}  // namespace

void fold_buffer_size(int *max_w, int *max_h) {
    if (*max_w <= 0 || *max_h <= 0) return;
    if (*max_w > kMaxLinePixels) *max_w = 1 + (*max_w - 1) % kMaxLinePixels;
    const int lines = std::min(kMaxLines, kMaxBufferPixels / *max_w);
    if (*max_h > lines) *max_h = 1 + (*max_h - 1) % lines;
}

void play_host_events(const uint8_t *data, size_t size) {
    reset_plugin_state();
    FILTER_DLL *table = GetFilterTable();
    require(table && table == GetFilterTable(), "GetFilterTable gives no single record");
    require(table->track_n == TRACK_COUNT && table->check_n == 0, "unexpected slider or check-box count");
    const FILTER_DLL declared = *table;

    // The host's instance: a copy of the declaration with the host's members.
    FUZZ_HOST host{};
    host.fp = new FILTER(*table);
    host.exfunc = new EXFUNC{};
    host.fp->track = new int[TRACK_COUNT];
    for (int n = 0; n < TRACK_COUNT; ++n) host.fp->track[n] = table->track_default[n];
    host.fp->exfunc = host.exfunc;
    host.exfunc->filter_window_update = host_filter_window_update;
    host.exfunc->get_sys_info = host_get_sys_info;
    the_host = &host;

    ByteReader in{data, size};
    int frames = 0;
    for (int events = 0; events < kMaxEvents && frames <= kMaxFrames && !in.done(); ++events) {
        switch (in.u8() % EVENT_KINDS) {
            case EVENT_INIT:
                play_init(&host, &in);
                break;
            case EVENT_MESSAGE:
                play_message(&host, &in);
                break;
            case EVENT_MOVE: {
                const int slider = in.u8() % TRACK_COUNT;
                host.fp->track[slider] = in.i32();
                play_status(&host, FILTER_UPDATE_STATUS_TRACK + slider);
                break;
            }
            case EVENT_STATUS:
                play_status(&host, in.i32());
                break;
            case EVENT_TRACK: {
                const int slider = in.u8() % TRACK_COUNT;
                host.fp->track[slider] = in.i32();
                break;
            }
            default:
                if (++frames <= kMaxFrames) play_frame(&host, &in);
                break;
        }
        check_switch_range(table);
    }
    require(std::memcmp(&declared, table, sizeof declared) == 0, "declaration record changed");

    the_host = nullptr;
    delete[] host.fp->track;
    delete host.exfunc;
    delete host.fp;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    play_host_events(data, size);
    return 0;
}
