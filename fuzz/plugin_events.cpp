#include "fuzz/plugin_events.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "filter/key_crop.h"
#include "filter/settings.h"
#include "fuzz/byte_reader.h"
#include "fuzz/guarded_buffer.h"
#include "host/filter_table.h"
#include "hostkit/stand_in_host.h"
#include "hostkit/worker_pool.h"
#include "resample/axis_plan.h"
#include "resample/heap.h"
#include "resample/passes.h"
#include "tests/support/allocation_guard.h"
#include "tests/support/reference_passes.h"
#include "tests/support/test_support.h"

namespace {

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "quenfel fuzz host: %s\n", what);
    std::abort();
}

void require(bool ok, const char *what) {
    if (!ok) fail(what);
}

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
    SELECT_LARGE_BUFFERS = 64,
    SELECT_REAL_THREADS = 128,
};

// The seed's bit for scratch blocks of their own for each band.
const uint32_t SEED_SCRATCH_APART = 1u << 16;

// The host's worker threads, either one after the other on this thread or at
// once on a pool: a host may schedule them in any order. A broken host runs
// only every other thread of those it reports. scheduled_exec takes the
// stand-in host's exec_multi_thread_func slot; host_threads is the frame's
// byte for it, real_threads its choice of the pool.
enum : uint8_t { THREADS_COUNT = 63, THREADS_LAST_FIRST = 64, THREADS_SKIPPED = 128 };
uint8_t host_threads = 0;
bool real_threads = false;

// The k-th thread the host runs, of the n it reports.
struct ThreadCall {
    MULTI_THREAD_FUNC func;
    void *param1, *param2;
    int n, step;
    void run(int k) const {
        if (k % step) return;
        func((host_threads & THREADS_LAST_FIRST) ? n - 1 - k : k, n, param1, param2);
    }
};

// Started on first use and kept: threads for every frame would cost more
// than most frames.
WorkerPool *frame_pool() {
    static WorkerPool pool;
    if (pool_threads(&pool) != kMostPoolThreads) start_pool(&pool, kMostPoolThreads);
    return &pool;
}

BOOL scheduled_exec(MULTI_THREAD_FUNC func, void *param1, void *param2) {
    const int n = host_threads & THREADS_COUNT;
    const ThreadCall call{func, param1, param2, n, (host_threads & THREADS_SKIPPED) ? 2 : 1};
    if (!real_threads) {
        for (int k = 0; k < n; ++k) call.run(k);
        return TRUE;
    }
    // Each part of the pool runs the host's threads part, part + parts, ...
    WorkerPool *pool = frame_pool();
    const PoolJob job = [](int part, int parts, void *context) {
        const ThreadCall *c = static_cast<const ThreadCall *>(context);
        for (int k = part; k < c->n; k += parts) c->run(k);
    };
    run_parts(pool, std::min(n, pool_threads(pool)), job, const_cast<ThreadCall *>(&call));
    return TRUE;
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

// `services`: the stand-in host's own, to take away or put back.
void play_init(StandInHost *host, const EXFUNC &services, ByteReader *in) {
    const uint8_t flags = in->u8();
    host->sys_info = SYS_INFO{};
    host->sys_info.min_w = in->i32();
    host->sys_info.min_h = in->i32();
    host->sys_info.max_w = in->i32();
    host->sys_info.max_h = in->i32();
    host->exfunc.get_sys_info = (flags & SERVICES_NO_SYS_INFO) ? nullptr : services.get_sys_info;
    host->exfunc.filter_window_update =
        (flags & SERVICES_NO_WINDOW_UPDATE) ? nullptr : services.filter_window_update;
    host->filter.exfunc = (flags & SERVICES_NO_TABLE) ? nullptr : &host->exfunc;
    require(send_message(host, WM_FILTER_INIT) == TRUE, "WM_FILTER_INIT not answered with TRUE");
}

void play_message(StandInHost *host, ByteReader *in) {
    const UINT message = in->u32();
    const BOOL r = send_message(host, message);
    require(r == (message == WM_FILTER_INIT ? TRUE : FALSE), "wrong answer to a window message");
}

void play_status(StandInHost *host, int status) {
    const BOOL r = send_status(host, status);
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

// The frame through the reference passes, from the plans func_proc makes for
// it: every fast path must agree with it bit for bit.
void check_against_reference(const FramePlans &plans, const std::vector<PIXEL_YC> &source,
                             const PIXEL_YC *result, int line, int out_w, int out_h) {
    const std::vector<PIXEL_YC> out = reference_frame(source, plans.h, plans.v);
    require(out.size() == source.size(), "the reference passes could not build their tables");
    for (int r = 0; r < out_h; ++r) {
        const size_t start = static_cast<size_t>(r) * line;
        require(std::memcmp(&out[start], &result[start], static_cast<size_t>(out_w) * sizeof(PIXEL_YC)) == 0,
                "output differs from the reference passes");
    }
}

// The frame the plug-in is able to process: two buffers holding the frame and
// the output size.
bool frame_fits(const FILTER_PROC_INFO *fpip, int out_w, int out_h) {
    if (!fpip->ycp_edit || !fpip->ycp_temp) return false;
    if (fpip->w < 1 || fpip->h < 1 || fpip->w > fpip->max_w || fpip->h > fpip->max_h) return false;
    return out_w >= 1 && out_h >= 1 && out_w <= fpip->max_w && out_h <= fpip->max_h;
}

// Whether every margin of both keys stays within `reach` pixels outside the
// frame (margins count inwards, so negative ones reach outside).
bool keys_within_reach(int reach) {
    for (const KEY_CROP &k : key_crop) {
        const int32_t whole[4] = {k.top, k.bottom, k.left, k.right};
        const int32_t frac[4] = {k.top_frac, k.bottom_frac, k.left_frac, k.right_frac};
        for (int m = 0; m < 4; ++m)
            if (whole[m] + frac[m] / 100.0 < -reach) return false;
    }
    return true;
}

// Large buffers for at most kMaxLargeFrames frames of an input.
int large_frames = 0;
// What is left of the input's kMostPassWork.
int64_t work_left = 0;

// The multiply-adds of both passes as planned, which the reference does
// again (each output row of a pass takes its taps for every column), in
// units of the fuzz build's time: there every thread bumps the same coverage
// counters, so on real threads a multiply-add costs about eight times as
// much, and the scalar kernels, which compare every tap's weight, about
// eight times the vector ones'.
int64_t pass_work(const FramePlans &plans, bool on_real_threads, PASS_ISA kernels) {
    const AXIS_PLAN &h = plans.h, &v = plans.v;
    const int64_t adds = int64_t{h.taps} * h.block_w * h.block_h + int64_t{v.taps} * v.block_w * v.block_h;
    return adds * (on_real_threads ? 8 : 1) * (kernels == PASS_ISA_SCALAR ? 8 : 1);
}

void play_frame(StandInHost *host, const EXFUNC &services, ByteReader *in) {
    const int w = in->i32();
    const int h = in->i32();
    int max_w = in->i32();
    int max_h = in->i32();
    const int frame = in->i32();
    host->select_s = in->i32();
    host->select_e = in->i32();
    const uint8_t select = in->u8();
    const uint8_t mode = in->u8();
    const uint32_t seed = in->u32();
    const int allocation_to_fail = in->u8();  // from 1; 0: none fails
    host_threads = in->u8();

    const bool large = (select & SELECT_LARGE_BUFFERS) && large_frames < kMaxLargeFrames &&
                       keys_within_reach(kLargeMarginReach);
    large_frames += large;
    fold_buffer_size(&max_w, &max_h, large ? kLargeBuffers : kSmallBuffers);
    real_threads = select & SELECT_REAL_THREADS;
    const size_t pixels = max_w > 0 && max_h > 0 ? static_cast<size_t>(max_w) * max_h : 0;
    GuardedBuffer edit = make_guarded_buffer(pixels);
    GuardedBuffer temp = make_guarded_buffer(pixels);
    require(edit.block && temp.block, "harness out of memory");
    fill_picture(edit.data(), pixels, max_w, mode, seed);
    fill_picture(temp.data(), pixels, max_w, 0, ~seed);

    host->max_w = max_w;
    host->max_h = max_h;
    hand_over_frame(host, (select & SELECT_NULL_EDIT) ? nullptr : edit.data(),
                    (select & SELECT_NULL_TEMP) ? nullptr : temp.data(), w, h, frame, host->select_e);
    FILTER_PROC_INFO *fpip = &host->fpip;
    host->fill_s = select & SELECT_FILLS_S;
    host->fill_e = select & SELECT_FILLS_E;
    host->select_result = (select & SELECT_RETURNS_FALSE) ? FALSE : TRUE;
    host->exfunc.get_select_frame = (select & SELECT_NO_SERVICE) ? nullptr : services.get_select_frame;
    host->exfunc.exec_multi_thread_func = (host_threads & THREADS_COUNT) ? scheduled_exec : nullptr;
    // The frame goes in through the record's func_proc, as the host calls
    // it, on the kernels the plug-in picks, or through func_proc's way on a
    // kernel set the input picks (the processor's best where it picks one
    // this processor lacks).
    const int way = static_cast<int>((seed >> 8) % (PASS_ISA_COUNT + 1));
    const bool as_the_host_calls = way == PASS_ISA_COUNT;
    const PASS_ISA picked = as_the_host_calls ? best_pass_isa() : static_cast<PASS_ISA>(way);
    const PASS_ISA kernels = pass_isa_available(picked) ? picked : best_pass_isa();
    // The bands' scratch in one block, or in a block each as the Windows
    // build takes it.
    bands_share_a_block = !(seed & SEED_SCRATCH_APART);

    const FILTER_PROC_INFO before = *fpip;
    const std::vector<PIXEL_YC> edit_before = edit.copy();
    const std::vector<PIXEL_YC> temp_before = temp.copy();
    const int out_w = host->track[TRACK_WIDTH];
    const int out_h = host->track[TRACK_HEIGHT];
    const bool fits = frame_fits(fpip, out_w, out_h);
    const FramePlans plans = fits ? frame_plans(host) : FramePlans{};
    const int64_t work = pass_work(plans, real_threads && (host_threads & THREADS_COUNT) > 1, kernels);
    if (work > work_left) {
        // Beyond the input's work: not played, as a host that drops a frame.
        free_guarded_buffer(&edit);
        free_guarded_buffer(&temp);
        return;
    }
    work_left -= work;

    BOOL result = FALSE;
    bool allocation_failed = false;
    {
        const AllocationGuard allocations(allocation_to_fail);
        result = as_the_host_calls ? run_func_proc(host) : run_frame_on(host, kernels);
        allocation_failed = allocation_to_fail > 0 && allocations.count() >= allocation_to_fail;
    }
    require(result == TRUE, "func_proc did not return TRUE");
    require(guards_intact(&edit), "ycp_edit's guard zone written");
    require(guards_intact(&temp), "ycp_temp's guard zone written");

    const bool as_it_came = std::memcmp(fpip, &before, sizeof before) == 0 &&
                            unchanged_outside(edit_before, edit.data(), max_w, 0, 0);
    if (!fits) {
        require(as_it_came, "a frame the buffers cannot hold was processed");
        require(unchanged_outside(temp_before, temp.data(), max_w, 0, 0),
                "ycp_temp written for a refused frame");
    } else if (as_it_came && (allocation_failed || plans.h.taps == 0 || plans.v.taps == 0)) {
        // Refused: a failed allocation or an absurd window. Both passes are
        // made ready before either runs, so neither buffer is written.
        require(unchanged_outside(temp_before, temp.data(), max_w, 0, 0),
                "ycp_temp written for a refused frame");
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
        check_against_reference(plans, edit_before, edit.data(), max_w, out_w, out_h);
    }
    free_guarded_buffer(&edit);
    free_guarded_buffer(&temp);
}

}  // namespace

void fold_buffer_size(int *max_w, int *max_h, const BufferBounds &bounds) {
    if (*max_w <= 0 || *max_h <= 0) return;
    if (*max_w > bounds.line_pixels) *max_w = 1 + (*max_w - 1) % bounds.line_pixels;
    const int lines = std::min(bounds.lines, bounds.pixels / *max_w);
    if (*max_h > lines) *max_h = 1 + (*max_h - 1) % lines;
}

void play_host_events(const uint8_t *data, size_t size) {
    reset_plugin_state();
    large_frames = 0;
    work_left = kMostPassWork;
    FILTER_DLL *table = GetFilterTable();
    require(table && table == GetFilterTable(), "GetFilterTable gives no single record");
    require(table->track_n == TRACK_COUNT && table->check_n == 0, "unexpected slider or check-box count");
    const FILTER_DLL declared = *table;

    // On the heap, so that a write past its frame record is reported. Slider
    // moves here store any value, as a host that does not clamp them.
    StandInHost *host = new StandInHost;
    make_host(host, table, nullptr, nullptr);
    const EXFUNC services = host->exfunc;

    ByteReader in{data, size};
    int frames = 0;
    for (int events = 0; events < kMaxEvents && frames <= kMaxFrames && !in.done(); ++events) {
        switch (in.u8() % EVENT_KINDS) {
            case EVENT_INIT:
                play_init(host, services, &in);
                break;
            case EVENT_MESSAGE:
                play_message(host, &in);
                break;
            case EVENT_MOVE: {
                const int slider = in.u8() % TRACK_COUNT;
                host->track[slider] = in.i32();
                play_status(host, FILTER_UPDATE_STATUS_TRACK + slider);
                break;
            }
            case EVENT_STATUS:
                play_status(host, in.i32());
                break;
            case EVENT_TRACK: {
                const int slider = in.u8() % TRACK_COUNT;
                host->track[slider] = in.i32();
                break;
            }
            default:
                if (++frames <= kMaxFrames) play_frame(host, services, &in);
                break;
        }
        check_switch_range(table);
        require(host->foreign_handles == 0, "a service got another edit handle or FILTER");
    }
    require(std::memcmp(&declared, table, sizeof declared) == 0, "declaration record changed");
    delete host;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    play_host_events(data, size);
    return 0;
}
