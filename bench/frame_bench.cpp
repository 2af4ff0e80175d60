// Times one frame of crop-and-scale, single-threaded, on the same pictures:
// the plug-in through func_proc (its best kernels, SSE2, and the plain scalar
// reference) and two scaling libraries doing the closest equivalent work:
// zimg (16-bit planes, Lanczos with 3 taps, the same sub-pixel crop through its
// active region) and libswscale (yuv444p16, Lanczos with parameter 3, the crop
// rounded to whole pixels). Library contexts are built once, outside the timing;
// the plug-in rebuilds its tables every frame, as it does in the host. Beside
// them, the two-pass floor (bench/two_pass_floor.h): the passes' bytes only
// copied.
//
//   quenfel_frame_bench [REPETITIONS [SCENARIO [--plugin-only | --pass-costs]]]
//   (default 31 repetitions, all four scenarios; SCENARIO 0 or 1..4 runs all
//   or one; --plugin-only times the plug-in alone, for quick comparisons and
//   for profiling; --pass-costs shows what the per-frame tables and the rows
//   no output reads cost, bench/pass_costs.h)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/pass_costs.h"
#include "bench/peers.h"
#include "bench/scenarios.h"
#include "bench/two_pass_floor.h"
#include "host/filter_table.h"
#include "hostkit/stand_in_host.h"
#include "hostkit/worker_pool.h"
#include "resample/passes.h"

namespace {

// --- The plug-in, driven as the host drives it ------------------------------

// The stand-in host with the linked-in record, the scenario's limits and
// keys, and buffers of its own. Every frame comes in ycp_edit as frame 0 of
// the selection 0..0; func_proc leaves its result there.
void setup_host(StandInHost *host, const Scenario &s) {
    make_host(host, GetFilterTable(), nullptr, nullptr);
    set_host_limits(host, 32, 32, std::max(s.src_w, s.out_w), std::max(s.src_h, s.out_h));
    own_buffers(host);
    send_message(host, WM_FILTER_INIT);
    set_keys(s, host);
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

// --- The table --------------------------------------------------------------

struct Row {
    std::string scenario;
    Timing plugin, sse2, scalar, zimg, swscale, floor;
    bool identical;
};

// The plug-in alone, with its best kernels.
Timing bench_plugin(const Scenario &s, int reps) {
    const std::vector<PIXEL_YC> picture = make_picture(s.src_w, s.src_h, 7);
    StandInHost host;
    setup_host(&host, s);
    return time_runs(
        reps, [&] { load_frame(&host, s.src_w, s.src_h, 0, picture); }, [&] { run_func_proc(&host); });
}

// The plug-in's two vector kernel sets, the libraries and the two-pass floor
// take turns, one run each per round; the plain scalar kernels, ten times
// slower, are timed on their own with fewer runs.
Row bench_scenario(const Scenario &s, int reps) {
    const std::vector<PIXEL_YC> picture = make_picture(s.src_w, s.src_h, 7);
    Row row;
    row.scenario = s.name;

    StandInHost host;
    setup_host(&host, s);
    const auto process = [&] { run_func_proc(&host); };
    const auto with_kernels = [&](PASS_ISA isa) {
        return [&, isa] {
            force_pass_isa(isa);
            load_frame(&host, s.src_w, s.src_h, 0, picture);
        };
    };
    const PASS_ISA best = best_pass_isa();

    Planes pristine, in, out_z, out_s;
    pristine.allocate(s.src_w, s.src_h);
    in.allocate(s.src_w, s.src_h);
    out_z.allocate(s.out_w, s.out_h);
    out_s.allocate(s.out_w, s.out_h);
    fill_planes(&pristine, picture);
    const auto refresh = [&] { copy_planes(&in, pristine); };  // the same cache state as the plug-in's
    Zimg z;
    if (!build_zimg(&z, s)) {
        std::fprintf(stderr, "zimg: cannot build the graph for %s\n", s.name);
        std::exit(1);
    }
    Swscale sw;
    if (!build_swscale(&sw, s)) {
        std::fprintf(stderr, "libswscale: cannot build the context for %s\n", s.name);
        std::exit(1);
    }

    const std::vector<Timing> t =
        time_interleaved(reps, {{with_kernels(best), process},
                                {with_kernels(PASS_ISA_SSE2), process},
                                {refresh, [&] { run_zimg(&z, in, &out_z); }},
                                {refresh, [&] { run_swscale(&sw, in, &out_s); }},
                                {with_kernels(best), [&] { floor_on_host(s, &host, nullptr); }}});
    row.plugin = t[0];
    row.sse2 = t[1];
    row.zimg = t[2];
    row.swscale = t[3];
    row.floor = t[4];
    row.scalar = time_runs(std::max(5, reps / 3), with_kernels(PASS_ISA_SCALAR), process);
    const std::vector<PIXEL_YC> scalar = frame_picture(&host);

    std::vector<PIXEL_YC> vector_results[2];
    const PASS_ISA vector_sets[2] = {best, PASS_ISA_SSE2};
    for (int k = 0; k < 2; ++k) {
        with_kernels(vector_sets[k])();
        process();
        vector_results[k] = frame_picture(&host);
    }
    row.identical = same_pixels(vector_results[0], scalar) && same_pixels(vector_results[1], scalar);
    force_pass_isa(best);
    return row;
}

// The plug-in on 1, 2, 4 and 8 of the host's worker threads, through its
// exec_multi_thread_func service, and the two-pass floor on the same threads
// through the same service, the two taking turns; the output must not change
// with the count.
struct ThreadRow {
    Timing plugin[4], floor[4];
    bool identical;
};
const int kThreadCounts[4] = {1, 2, 4, 8};

ThreadRow bench_threads(const Scenario &s, int reps) {
    const std::vector<PIXEL_YC> picture = make_picture(s.src_w, s.src_h, 7);
    StandInHost host;
    setup_host(&host, s);
    WorkerPool pool;
    offer_workers(&host, &pool);
    const auto prepare = [&] { load_frame(&host, s.src_w, s.src_h, 0, picture); };
    const auto process = [&] { run_func_proc(&host); };
    const auto floor = [&] { floor_on_host(s, &host, host.exfunc.exec_multi_thread_func); };
    ThreadRow row{};
    row.identical = true;
    std::vector<PIXEL_YC> single;
    for (int n = 0; n < 4; ++n) {
        stop_pool(&pool);
        start_pool(&pool, kThreadCounts[n]);
        const std::vector<Timing> t = time_interleaved(reps, {{prepare, process}, {prepare, floor}});
        row.plugin[n] = t[0];
        row.floor[n] = t[1];
        prepare();
        process();
        const std::vector<PIXEL_YC> result = frame_picture(&host);
        if (n == 0) single = result;
        row.identical = row.identical && same_pixels(result, single);
    }
    stop_pool(&pool);
    return row;
}

// One line per thread count: the plug-in and its speed-up, whether that
// reaches 0.65 times the count, and the floor on as many threads.
void print_thread_row(const char *name, const ThreadRow &r) {
    for (int t = 0; t < 4; ++t) {
        const double speed_up = r.plugin[0].median_ms / r.plugin[t].median_ms;
        const double wanted = 0.65 * kThreadCounts[t];
        char reached[32];
        std::snprintf(reached, sizeof reached, speed_up >= wanted ? "yes" : "no (%.2fx)", wanted);
        std::printf("| %s | %d | %s | %.2fx | %s | %s | %.2fx | %.2f |\n", t == 0 ? name : "",
                    kThreadCounts[t], cell(r.plugin[t]).c_str(), speed_up, reached, cell(r.floor[t]).c_str(),
                    r.floor[0].median_ms / r.floor[t].median_ms,
                    r.plugin[t].median_ms / r.floor[t].median_ms);
    }
}

void print_pass_costs(int reps, int only) {
    std::printf(
        "The plug-in's time beyond its kernels, single-threaded: ms per frame, median (min) of %d\n"
        "runs taking turns.\n\n| scenario | func_proc | kernels alone, tables made beforehand | "
        "and only the source rows the vertical pass reads |\n|---|---|---|---|\n",
        reps);
    for (int n = 0; n < 4; ++n) {
        if (only != 0 && only != n + 1) continue;
        const Scenario &s = kScenarios[n];
        const std::vector<PIXEL_YC> picture = make_picture(s.src_w, s.src_h, 7);
        StandInHost host;
        setup_host(&host, s);
        const PassCosts c = measure_pass_costs(
            reps, [&] { load_frame(&host, s.src_w, s.src_h, 0, picture); }, [&] { run_func_proc(&host); },
            frame_buffer(&host, 0), frame_buffer(&host, 1));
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
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
    const int only = argc > 2 ? std::atoi(argv[2]) : 0;
    if (argc > 3 && std::strcmp(argv[3], "--plugin-only") == 0) {
        for (int n = 0; n < 4; ++n) {
            if (only != 0 && only != n + 1) continue;
            std::printf("%s: plug-in %s\n", kScenarios[n].name,
                        cell(bench_plugin(kScenarios[n], reps)).c_str());
        }
        return 0;
    }
    if (argc > 3 && std::strcmp(argv[3], "--pass-costs") == 0) {
        print_pass_costs(reps, only);
        return 0;
    }
    std::printf("Single-threaded ms per frame: median (min) of %d runs; plug-in kernels: %s.\n\n", reps,
                pass_variant(best_pass_isa())->name);
    std::printf(
        "| scenario | plug-in | plug-in SSE2 | plain scalar | zimg | libswscale | two-pass floor | "
        "plug-in / zimg | plug-in / floor |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    bool all_identical = true;
    for (int n = 0; n < 4; ++n) {
        if (only != 0 && only != n + 1) continue;
        const Row r = bench_scenario(kScenarios[n], reps);
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %.2f | %.2f |\n", r.scenario.c_str(),
                    cell(r.plugin).c_str(), cell(r.sse2).c_str(), cell(r.scalar).c_str(),
                    cell(r.zimg).c_str(), cell(r.swscale).c_str(), cell(r.floor).c_str(),
                    r.plugin.median_ms / r.zimg.median_ms, r.plugin.median_ms / r.floor.median_ms);
        std::fflush(stdout);
        all_identical = all_identical && r.identical;
    }
    std::printf("\nPlug-in output identical to the plain scalar path in every scenario: %s\n",
                all_identical ? "yes" : "NO");

    std::printf(
        "\nThe plug-in and the two-pass floor on the host's worker threads (%u cores here), taking\n"
        "turns: ms per frame, median (min), and speed-up over 1 thread.\n\n"
        "| scenario | threads | plug-in | speed-up | reaches 0.65 x N | two-pass floor | floor speed-up | "
        "plug-in / floor |\n|---|---|---|---|---|---|---|---|\n",
        std::thread::hardware_concurrency());
    for (int n = 0; n < 4; ++n) {
        if (only != 0 && only != n + 1) continue;
        const ThreadRow r = bench_threads(kScenarios[n], reps);
        print_thread_row(kScenarios[n].name, r);
        std::fflush(stdout);
        all_identical = all_identical && r.identical;
    }
    std::printf("\nOutput identical for every thread count: %s\n", all_identical ? "yes" : "NO");
    return all_identical ? 0 : 1;
}
