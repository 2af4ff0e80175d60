// Times build_taps on a few frame-sized plans: how long one axis's tap tables
// take to build, the best of several rounds. A benchmark only; nothing checks
// the times.
//
//   quenfel_build_taps_bench [ROUNDS]   (default 200)
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "resample/axis_plan.h"

namespace {

struct BenchCase {
    const char *name;
    int src_len;
    int out_len;
    double crop_start;
    double crop_len;
};

// Fills the plan as the frame code does for one axis.
AXIS_PLAN plan_for(const BenchCase &c) {
    AXIS_PLAN plan{};
    plan.src_len = c.src_len;
    plan.out_len = c.out_len;
    plan.crop_start = c.crop_start;
    plan.crop_len = c.crop_len;
    plan.ratio = c.out_len / c.crop_len;
    plan.scale = plan.ratio < 1.0 ? plan.ratio : 1.0;
    plan.support = 3.0 / plan.scale;
    plan.taps = static_cast<int>(1.0 + static_cast<long long>(2.0 * plan.support));
    return plan;
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    const BenchCase cases[] = {
        {"1920 -> 1920, no crop", 1920, 1920, 0.0, 1920.0},
        {"1920 -> 1920, sub-pixel crop", 1920, 1920, 10.37, 1899.26},
        {"3840 -> 1920, no crop", 3840, 1920, 0.0, 3840.0},
    };
    for (const BenchCase &c : cases) {
        AXIS_PLAN plan = plan_for(c);
        if (!alloc_tap_tables(&plan)) return 1;
        double best = 1e30;
        for (int round = 0; round < rounds; ++round) {
            const auto start = std::chrono::steady_clock::now();
            if (build_taps(&plan, nullptr) == 0) return 1;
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
