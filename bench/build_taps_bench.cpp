// Times build_taps_of on a few frame-sized plans: how long one axis's tap tables
// take to build, the best of several rounds. A benchmark only; nothing checks
// the times.
//
//   quenfel_build_taps_bench [ROUNDS]   (default 200)
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "resample/axis_plan.h"
#include "resample/taps.h"

namespace {

struct BenchCase {
    const char *name;
    int src_len;
    int out_len;
    double lead, trail;  // the margins
};

// The plan the frame code makes for one axis.
AXIS_PLAN plan_for(const BenchCase &c) {
    AXIS_PLAN plan{};
    fill_axis_plan(&plan, c.src_len, c.lead, c.trail, c.out_len, c.out_len, 1, c.out_len);
    return plan;
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    const BenchCase cases[] = {
        {"1920 -> 1920, no crop", 1920, 1920, 0.0, 0.0},
        {"1920 -> 1920, sub-pixel crop", 1920, 1920, 10.37, 10.37},
        {"3840 -> 1920, no crop", 3840, 1920, 0.0, 0.0},
    };
    for (const BenchCase &c : cases) {
        AXIS_PLAN plan = plan_for(c);
        if (!alloc_tap_tables(&plan)) return 1;
        double best = 1e30;
        for (int round = 0; round < rounds; ++round) {
            const auto start = std::chrono::steady_clock::now();
            AXIS_PLAN *plans[1] = {&plan};
            int32_t threads = 0;
            if (!build_taps_of(plans, 1, nullptr, &threads)) return 1;
            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
            if (took.count() < best) best = took.count();
        }
        long long check = 0;  // keeps the tables observable
        for (int i = 0; i < plan.out_len; ++i)
            for (int k = 0; k < plan.taps; ++k) check += plan.weights[i][k];
        std::printf("%-30s taps %2d  best %8.1f us per table  (%.1f ns per output sample)  [%lld]\n", c.name,
                    plan.taps, best, best * 1000.0 / plan.out_len, check);
        free_tap_tables(&plan);
    }
    return 0;
}
