// Times crop-and-scale, single-threaded, on the same pictures: the plug-in
// through func_proc (its best kernels, SSE2, and the plain scalar reference)
// and two scaling libraries doing the closest equivalent work (bench/peers.h):
// zimg (16-bit planes, Lanczos with 3 taps, the same sub-pixel crop through its
// active region) and libswscale (yuv444p16, Lanczos with parameter 3, the crop
// rounded to whole pixels). Beside them, the two-pass floor
// (bench/two_pass_floor.h): the passes' bytes only copied.
//
// S1..S4 are one frame each (frame 0 of the selection 0..0): the libraries
// build their contexts once, outside the timing. P1 (bench/scenarios.h) is every
// frame of a pan, each with its own margins: zimg builds its graph and
// libswscale its context for every frame, timed, as their users must when
// the geometry changes. The plug-in rebuilds its tables every frame in both,
// as it does in the host.
//
//   quenfel_frame_bench [REPETITIONS [SCENARIO [--plugin-only | --pass-costs]]]
//   (default 31 repetitions, all five scenarios; SCENARIO 0 or 1..5 runs all
//   or one, 5 being P1; --plugin-only times the plug-in alone, for quick
//   comparisons and for profiling; --pass-costs shows what the per-frame
//   tables and the rows no output reads cost, for S1..S4)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/child_process.h"
#include "bench/machine.h"
#include "bench/peers.h"
#include "bench/scenarios.h"
#include "bench/two_pass_floor.h"
#include "filter/frame_proc.h"
#include "host/filter_table.h"
#include "hostkit/stand_in_host.h"
#include "hostkit/worker_pool.h"
#include "resample/axis_plan.h"
#include "resample/passes.h"
#include "tests/support/test_support.h"

namespace {

// --- The scenarios as frames ------------------------------------------------

// A scenario as the benchmark runs it: its frames' sizes and margins, which
// are the plug-in's own for each frame, and the slider moves (and selection)
// that set it up.
struct Clip {
    const char *name;
    std::vector<Scenario> frames;
    std::function<void(StandInHost *)> set_up;
};

// S1..S4, then P1 (SCENARIO 1..5).
std::vector<Clip> all_clips() {
    std::vector<Clip> clips;
    for (const Scenario &s : kScenarios) {
        Scenario held = s;
        for (double *m : {&held.left, &held.right, &held.top, &held.bottom}) *m = held_margin(*m);
        clips.push_back({s.name, {held}, [s](StandInHost *h) { set_keys(s, h); }});
    }
    Clip pan = {kPan.start.name, {}, [](StandInHost *h) { set_pan_keys(kPan, h); }};
    for (int n = 0; n < kPan.frames; ++n) pan.frames.push_back(pan_frame(kPan, n));
    clips.push_back(pan);
    return clips;
}

int frame_count(const Clip &c) { return static_cast<int>(c.frames.size()); }

// --- The plug-in, driven as the host drives it ------------------------------

// The stand-in host with the linked-in record, the clip's limits, keys and
// selection, and buffers of its own. Frame n comes in ycp_edit as frame n of
// the selection; func_proc leaves its result there.
void setup_host(StandInHost *host, const Clip &c) {
    const Scenario &s = c.frames[0];
    make_host(host, GetFilterTable(), nullptr, nullptr);
    set_host_limits(host, 32, 32, std::max(s.src_w, s.out_w), std::max(s.src_h, s.out_h));
    own_buffers(host);
    send_message(host, WM_FILTER_INIT);
    c.set_up(host);
}

// The frame's margins are what the plug-in plans for the frame the host holds.
bool plans_match(const Scenario &f, const StandInHost *host) {
    AXIS_PLAN plan_h, plan_v;
    plan_frame(&host->filter, &host->fpip, &plan_h, &plan_v);
    return plan_h.crop_start == f.left && plan_h.crop_len == f.src_w - (f.left + f.right) &&
           plan_v.crop_start == f.top && plan_v.crop_len == f.src_h - (f.top + f.bottom) &&
           plan_h.out_len == f.out_w && plan_v.out_len == f.out_h;
}

// The two-pass floor in the frame record's buffers and stride, which
// load_frame has just handed over.
void floor_on_host(const Scenario &s, StandInHost *host, EXEC_MULTI_THREAD_FN workers) {
    const FILTER_PROC_INFO &fpip = host->fpip;
    run_two_pass_floor(s, fpip.ycp_edit, fpip.ycp_temp, fpip.line_size / fpip.yc_size, workers);
}

bool same_pixels(const std::vector<PIXEL_YC> &a, const std::vector<PIXEL_YC> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(PIXEL_YC)) == 0;
}

size_t result_digest(const StandInHost *host) {
    const std::vector<PIXEL_YC> result = frame_picture(host);
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char *>(result.data()), result.size() * sizeof(PIXEL_YC)));
}

[[noreturn]] void peer_failed(const char *peer, const Scenario &s) {
    std::fprintf(stderr, "%s: cannot set up %s\n", peer, s.name);
    std::exit(1);
}

// A library's filters for the frame; a failure ends the benchmark.
void must_build(Zimg *z, const Scenario &s) {
    if (!build_zimg(z, s)) peer_failed("zimg", s);
}
void must_build(Swscale *sw, const Scenario &s) {
    if (!build_swscale(sw, s)) peer_failed("libswscale", s);
}

// --- The table --------------------------------------------------------------

struct Row {
    Timing plugin, sse2, scalar, zimg, swscale, floor;
    Timing zimg_graph, swscale_context;  // their setup alone, where it is per frame
    bool identical;                      // every kernel set, every frame
    bool planned;                        // the plug-in's margins, every frame
};

// The plug-in alone, with its best kernels.
Timing bench_plugin(const Clip &c, int reps) {
    const Scenario &s = c.frames[0];
    const std::vector<PIXEL_YC> picture = make_picture(s.src_w, s.src_h, 7);
    StandInHost host;
    setup_host(&host, c);
    return time_frames(reps, frame_count(c),
                       {{[&](int n) { load_frame(&host, s.src_w, s.src_h, n, picture); },
                         [&](int) { run_func_proc(&host); }}})[0];
}

// The plug-in's two vector kernel sets, the libraries and the two-pass floor
// take turns, one run each per frame; the plain scalar kernels, ten times
// slower, are timed on their own with fewer rounds (three of P1's).
Row bench_scenario(const Clip &c, int reps) {
    const Scenario &s = c.frames[0];
    const int frames = frame_count(c);
    const bool per_frame = frames > 1;
    const std::vector<PIXEL_YC> picture = make_picture(s.src_w, s.src_h, 7);
    Row row{};

    StandInHost host;
    setup_host(&host, c);
    // func_proc's way through the frame on the kernel set the frame's load chose.
    PASS_ISA kernels = best_pass_isa();
    const auto process = [&](int) { run_frame_on(&host, kernels); };
    const auto with_kernels = [&](PASS_ISA isa) {
        return [&, isa](int n) {
            kernels = isa;
            load_frame(&host, s.src_w, s.src_h, n, picture);
        };
    };
    const PASS_ISA best = best_pass_isa();

    Planes pristine, in, out_z, out_s;
    pristine.allocate(s.src_w, s.src_h);
    in.allocate(s.src_w, s.src_h);
    out_z.allocate(s.out_w, s.out_h);
    out_s.allocate(s.out_w, s.out_h);
    fill_planes(&pristine, picture);
    const auto refresh = [&](int) { copy_planes(&in, pristine); };  // the same cache state as the plug-in's
    Zimg z;
    Swscale sw;
    if (!per_frame) {
        must_build(&z, s);
        must_build(&sw, s);
    }
    const auto zimg = [&](int n) {
        if (!per_frame) return run_zimg(&z, in, &out_z);
        Zimg frame_z;
        must_build(&frame_z, c.frames[n]);
        run_zimg(&frame_z, in, &out_z);
    };
    const auto swscale = [&](int n) {
        if (!per_frame) return run_swscale(&sw, in, &out_s);
        Swscale frame_sw;
        must_build(&frame_sw, c.frames[n]);
        run_swscale(&frame_sw, in, &out_s);
    };
    std::vector<FrameContender> contenders = {
        {with_kernels(best), process},
        {with_kernels(PASS_ISA_SSE2), process},
        {refresh, zimg},
        {refresh, swscale},
        {with_kernels(best), [&](int n) { floor_on_host(c.frames[n], &host, nullptr); }}};
    if (per_frame) {  // the libraries' setup alone, built and freed
        contenders.push_back({refresh, [&](int n) {
                                  Zimg frame_z;
                                  must_build(&frame_z, c.frames[n]);
                              }});
        contenders.push_back({refresh, [&](int n) {
                                  Swscale frame_sw;
                                  must_build(&frame_sw, c.frames[n]);
                              }});
    }
    const std::vector<Timing> t = time_frames(reps, frames, contenders);
    row.plugin = t[0];
    row.sse2 = t[1];
    row.zimg = t[2];
    row.swscale = t[3];
    row.floor = t[4];
    if (per_frame) {
        row.zimg_graph = t[5];
        row.swscale_context = t[6];
    }
    const int scalar_rounds = per_frame ? 3 : std::max(5, reps / 3);
    row.scalar = time_frames(scalar_rounds, frames, {{with_kernels(PASS_ISA_SCALAR), process}})[0];

    // Every frame's result from each vector set against the plain scalar one.
    row.identical = row.planned = true;
    for (int n = 0; n < frames; ++n) {
        with_kernels(PASS_ISA_SCALAR)(n);
        row.planned = row.planned && plans_match(c.frames[n], &host);
        process(n);
        const std::vector<PIXEL_YC> scalar = frame_picture(&host);
        for (const PASS_ISA isa : {best, PASS_ISA_SSE2}) {
            with_kernels(isa)(n);
            process(n);
            row.identical = row.identical && same_pixels(frame_picture(&host), scalar);
        }
    }
    return row;
}

// The plug-in on 1, 2, 4 and 8 of the host's worker threads, through its
// exec_multi_thread_func service, and the two-pass floor on the same threads
// through the same service, the two taking turns; the output must not change
// with the count.
struct ThreadRow {
    Timing plugin[4], floor[4];
    double faults[4];  // page faults a frame in a steady run (fresh_process_faults); -1 unknown
    bool identical;
};

// Minor page faults of the process so far: pages the system hands out
// fresh, each a fault on first touch.
long minor_faults() {
    struct rusage usage;
    return getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_minflt : 0;
}
const int kThreadCounts[4] = {1, 2, 4, 8};

// A clip set up on a stand-in host that offers a pool of workers (started
// by the caller), with the picture its frames are loaded from.
struct ClipHost {
    const Scenario &s;
    const int frames;
    const std::vector<PIXEL_YC> picture;
    StandInHost host;
    WorkerPool pool;
    explicit ClipHost(const Clip &c)
        : s(c.frames[0]), frames(frame_count(c)), picture(make_picture(s.src_w, s.src_h, 7)) {
        setup_host(&host, c);
        offer_workers(&host, &pool);
    }
    void load(int n) { load_frame(&host, s.src_w, s.src_h, n, picture); }
};

// Minor page faults a frame of the plug-in in a steady run of clip `c` on
// `threads` of the host's workers: its frames once over (at least 10) to
// settle the heap, then counted over its frames once more (at least 20).
double steady_faults(const Clip &c, int threads) {
    ClipHost clip(c);
    start_pool(&clip.pool, threads);
    for (int n = 0; n < std::max(clip.frames, 10); ++n) {
        clip.load(n % clip.frames);
        run_func_proc(&clip.host);
    }
    long faults = 0;
    const int counted = std::max(clip.frames, 20);
    for (int n = 0; n < counted; ++n) {
        clip.load(n % clip.frames);
        const long before = minor_faults();
        run_func_proc(&clip.host);
        faults += minor_faults() - before;
    }
    stop_pool(&clip.pool);
    return static_cast<double>(faults) / counted;
}

// steady_faults in a process of its own (this program with --page-faults):
// how the heap answers depends on what the process did before (glibc sizes
// its thresholds by the largest blocks freed so far, and this one has freed
// whole pictures), so the count is taken where nothing came first, as in a
// host that has just started. -1 when the child gives no figure.
double fresh_process_faults(int clip_number, int threads) {
    try {
        ChildProcess child(
            {"/proc/self/exe", "--page-faults", std::to_string(clip_number), std::to_string(threads)});
        std::string line;
        if (child.read_line(&line, std::chrono::minutes(5)) != ChildProcess::Read::line) return -1;
        child.finish(std::chrono::seconds(10));
        char *end = nullptr;
        const double faults = std::strtod(line.c_str(), &end);
        return end != line.c_str() ? faults : -1;
    } catch (const std::exception &) {
        return -1;
    }
}

ThreadRow bench_threads(const Clip &c, int clip_number, int reps) {
    ClipHost clip(c);
    const int frames = clip.frames;
    StandInHost &host = clip.host;
    WorkerPool &pool = clip.pool;
    const auto prepare = [&](int n) { clip.load(n); };
    const auto process = [&](int) { run_func_proc(&host); };
    const auto floor = [&](int n) { floor_on_host(c.frames[n], &host, host.exfunc.exec_multi_thread_func); };
    ThreadRow row{};
    row.identical = true;
    std::vector<size_t> single;
    for (int t = 0; t < 4; ++t) {
        stop_pool(&pool);
        start_pool(&pool, kThreadCounts[t]);
        const std::vector<Timing> times = time_frames(reps, frames, {{prepare, process}, {prepare, floor}});
        row.plugin[t] = times[0];
        row.floor[t] = times[1];
        row.faults[t] = fresh_process_faults(clip_number, kThreadCounts[t]);
        for (int n = 0; n < frames; ++n) {
            prepare(n);
            process(n);
            const size_t digest = result_digest(&host);
            if (t == 0) single.push_back(digest);
            row.identical = row.identical && digest == single[n];
        }
    }
    stop_pool(&pool);
    return row;
}

// One line per thread count: the plug-in, its speed-up and its minor page
// faults a frame, and the floor on as many threads.
void print_thread_row(const char *name, const ThreadRow &r) {
    for (int t = 0; t < 4; ++t) {
        const double speed_up = r.plugin[0].median_ms / r.plugin[t].median_ms;
        char faults[32] = "?";  // the child gave no figure
        if (r.faults[t] >= 0) std::snprintf(faults, sizeof faults, "%.1f", r.faults[t]);
        std::printf("| %s | %d | %s | %.2fx | %s | %s | %.2fx | %.2f |\n", t == 0 ? name : "",
                    kThreadCounts[t], cell(r.plugin[t]).c_str(), speed_up, faults, cell(r.floor[t]).c_str(),
                    r.floor[0].median_ms / r.floor[t].median_ms,
                    r.plugin[t].median_ms / r.floor[t].median_ms);
    }
}

// --- Pass costs (--pass-costs) ----------------------------------------------

// Where a frame's time goes beyond the kernels: the plug-in builds both tap
// tables afresh in every pass and resamples every source row horizontally,
// where a general-purpose resampler builds its filters once and resamples only
// the rows it will read. These timings take the frame's own plans and run the
// same kernels without that work, so the difference is its cost.

struct PassCosts {
    Timing frame;        // func_proc, as the host calls it
    Timing kernels;      // both passes' kernels over every row, the tables made beforehand
    Timing rows_read;    // the same with the horizontal pass over the rows the vertical one reads
    int32_t rows = 0;    // source rows
    int32_t read = 0;    // of which the vertical pass reads
    bool packed = true;  // false: the plans' tables could not be packed, only `frame` is timed
};

// The span of source rows the vertical pass reads: those its packed runs name.
void rows_read(const PASS_READY &v, int32_t *lo, int32_t *hi) {
    *lo = v.packed.src_lo;
    *hi = std::min(v.packed.src_hi, v.plan->src_len);
    if (*lo > *hi) *lo = *hi;
}

// Rows [r0, r1) of one made-ready pass on this thread, run by its kernel as
// a band of the pass runs, with the first band's scratch aligned as the pass
// aligns it: part of a pass, to be timed.
void run_rows(const PASS_READY &ready, const PIXEL_YC *src, PIXEL_YC *dst, int32_t r0, int32_t r1) {
    const PASS_JOB job = {ready.plan, ready.block ? &ready.packed : nullptr, src, dst};
    unsigned char *scratch = ready.scratch ? ready.scratch[0] : nullptr;
    if (scratch)
        scratch += (SCRATCH_ALIGN - reinterpret_cast<uintptr_t>(scratch) % SCRATCH_ALIGN) % SCRATCH_ALIGN;
    ready.kernel->band(&job, r0, r1, scratch);
}

// `load` puts the frame into `edit` (the buffer func_proc reads and leaves its
// result in), `process` calls func_proc, whose plans for the frame are plan_h
// and plan_v (plan_frame); `temp` is the other buffer. The kernels are the
// plug-in's own set, made ready as func_proc makes them. Everything takes
// turns, as in time_interleaved.
PassCosts measure_pass_costs(int reps, const std::function<void()> &load,
                             const std::function<void()> &process, const AXIS_PLAN &plan_h,
                             const AXIS_PLAN &plan_v, PIXEL_YC *edit, PIXEL_YC *temp) {
    const PASS_VARIANT *kernels = frame_kernels();
    AXIS_PLAN h = plan_h, v = plan_v;
    FRAME_PASSES passes;
    const bool ready = prepare_frame_passes(&h, &v, kernels, nullptr, &passes);
    PassCosts costs;
    costs.packed = ready && passes.h.block && passes.v.block;
    if (!costs.packed) {
        costs.frame = time_runs(reps, load, process);
    } else {
        int32_t lo = 0, hi = 0;
        rows_read(passes.v, &lo, &hi);
        costs.rows = h.block_h;
        costs.read = hi - lo;
        const auto rows = [&](int32_t r0, int32_t r1) {
            return [&, r0, r1] {
                run_rows(passes.h, edit, temp, r0, r1);
                run_rows(passes.v, temp, edit, 0, v.block_h);
            };
        };
        const std::vector<Timing> t =
            time_interleaved(reps, {{load, process}, {load, rows(0, h.block_h)}, {load, rows(lo, hi)}});
        costs.frame = t[0];
        costs.kernels = t[1];
        costs.rows_read = t[2];
    }
    if (ready) release_frame_passes(&passes);
    return costs;
}

void print_pass_costs(const std::vector<Clip> &clips, int reps, int only) {
    std::printf(
        "The plug-in's time beyond its kernels, single-threaded: ms per frame, median (min) of %d\n"
        "runs taking turns.\n\n| scenario | func_proc | kernels alone, tables made beforehand | "
        "and only the source rows the vertical pass reads |\n|---|---|---|---|\n",
        reps);
    for (size_t n = 0; n < clips.size(); ++n) {
        if ((only != 0 && only != static_cast<int>(n) + 1) || frame_count(clips[n]) != 1) continue;
        const Scenario &s = clips[n].frames[0];
        const std::vector<PIXEL_YC> picture = make_picture(s.src_w, s.src_h, 7);
        StandInHost host;
        setup_host(&host, clips[n]);
        load_frame(&host, s.src_w, s.src_h, 0, picture);
        AXIS_PLAN plan_h, plan_v;
        plan_frame(&host.filter, &host.fpip, &plan_h, &plan_v);
        const PassCosts c = measure_pass_costs(
            reps, [&] { load_frame(&host, s.src_w, s.src_h, 0, picture); }, [&] { run_func_proc(&host); },
            plan_h, plan_v, frame_buffer(&host, 0), frame_buffer(&host, 1));
        if (!c.packed) {
            std::printf("| %s | %s | (tables not packed) | |\n", s.name, cell(c.frame).c_str());
            continue;
        }
        std::printf("| %s | %s | %s | %s (%d of %d rows) |\n", s.name, cell(c.frame).c_str(),
                    cell(c.kernels).c_str(), cell(c.rows_read).c_str(), c.read, c.rows);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "--page-faults") == 0) {
        const std::vector<Clip> clips = all_clips();
        const int n = std::atoi(argv[2]);
        const int threads = std::atoi(argv[3]);
        if (n < 1 || n > static_cast<int>(clips.size()) || threads < 1) return 2;
        std::printf("%.1f\n", steady_faults(clips[static_cast<size_t>(n) - 1], threads));
        return 0;
    }
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
    const int only = argc > 2 ? std::atoi(argv[2]) : 0;
    const std::vector<Clip> clips = all_clips();
    const auto wanted = [&](size_t n) { return only == 0 || only == static_cast<int>(n) + 1; };
    std::printf("Machine: %s\n\n", machine_description().c_str());
    if (argc > 3 && std::strcmp(argv[3], "--plugin-only") == 0) {
        for (size_t n = 0; n < clips.size(); ++n) {
            if (wanted(n))
                std::printf("%s: plug-in %s\n", clips[n].name, cell(bench_plugin(clips[n], reps)).c_str());
        }
        return 0;
    }
    if (argc > 3 && std::strcmp(argv[3], "--pass-costs") == 0) {
        print_pass_costs(clips, reps, only);
        return 0;
    }
    std::printf(
        "Single-threaded ms per frame: median (min) of %d runs; P1: of %d rounds over its %d frames,\n"
        "a round's figure the mean of its frames. Plug-in kernels: %s.\n\n",
        reps, reps, kPan.frames, pass_variant(best_pass_isa())->name);
    std::printf(
        "| scenario | plug-in | plug-in SSE2 | plain scalar | zimg | libswscale | two-pass floor | "
        "plug-in / zimg | plug-in / floor |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    bool all_identical = true, all_planned = true, same_for_threads = true;
    std::string setup_notes;
    for (size_t n = 0; n < clips.size(); ++n) {
        if (!wanted(n)) continue;
        const Row r = bench_scenario(clips[n], reps);
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %.2f | %.2f |\n", clips[n].name,
                    cell(r.plugin).c_str(), cell(r.sse2).c_str(), cell(r.scalar).c_str(),
                    cell(r.zimg).c_str(), cell(r.swscale).c_str(), cell(r.floor).c_str(),
                    r.plugin.median_ms / r.zimg.median_ms, r.plugin.median_ms / r.floor.median_ms);
        std::fflush(stdout);
        if (frame_count(clips[n]) > 1) {
            setup_notes += std::string(clips[n].name) + ": per frame, zimg's graph built and freed alone " +
                           cell(r.zimg_graph) + ", libswscale's context alone " + cell(r.swscale_context) +
                           " (the same rounds).\n";
        }
        all_identical = all_identical && r.identical;
        all_planned = all_planned && r.planned;
    }
    std::printf("\n%sPlug-in output identical to the plain scalar path in every scenario: %s\n",
                setup_notes.c_str(), all_identical ? "yes" : "NO");
    std::printf("The margins given to zimg and the floor are the plug-in's, on every frame: %s\n",
                all_planned ? "yes" : "NO");

    std::printf(
        "\nThe plug-in and the two-pass floor on the host's worker threads (%u cores here), taking\n"
        "turns: ms per frame, median (min), and speed-up over 1 thread; the plug-in's minor page\n"
        "faults a frame in a steady run (fresh pages from the system), counted in a process of\n"
        "their own that has done nothing else.\n\n"
        "| scenario | threads | plug-in | speed-up | page faults a frame | two-pass floor | floor speed-up | "
        "plug-in / floor |\n|---|---|---|---|---|---|---|---|\n",
        std::thread::hardware_concurrency());
    for (size_t n = 0; n < clips.size(); ++n) {
        if (!wanted(n)) continue;
        const ThreadRow r = bench_threads(clips[n], static_cast<int>(n) + 1, reps);
        print_thread_row(clips[n].name, r);
        std::fflush(stdout);
        same_for_threads = same_for_threads && r.identical;
    }
    std::printf("\nOutput identical for every thread count, on every frame: %s\n",
                same_for_threads ? "yes" : "NO");
    return all_identical && all_planned && same_for_threads ? 0 : 1;
}
