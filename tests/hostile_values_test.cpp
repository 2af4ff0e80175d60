// Values a careless or hostile host can hand over, as found by the fuzz target
// (fuzz/plugin_events.cpp); each case keeps its input in the fuzz corpus too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "filter/key_crop.h"
#include "resample/axis_plan.h"
#include "tests/support/allocation_guard.h"
#include "tests/support/reference_passes.h"
#include "tests/support/test_support.h"

namespace {

class HostileValues : public ::testing::Test {
   protected:
    void SetUp() override { std::memset(key_crop, 0, sizeof key_crop); }
    void TearDown() override { std::memset(key_crop, 0, sizeof key_crop); }
};

// The window the geometry asks for, before it is cut to the source.
int32_t full_window_taps(const AXIS_PLAN *plan) {
    return static_cast<int32_t>(1.0 - std::trunc(-2.0 * plan->support));
}

// The frame through the reference passes with the plans func_proc makes, but
// with the full window of taps.
std::vector<PIXEL_YC> full_window_result(const FramePlans &plans, const std::vector<PIXEL_YC> &source,
                                         int line, int out_w, int out_h) {
    AXIS_PLAN h = plans.h;
    AXIS_PLAN v = plans.v;
    h.taps = full_window_taps(&h);
    v.taps = full_window_taps(&v);
    const std::vector<PIXEL_YC> out = reference_frame(source, h, v);
    std::vector<PIXEL_YC> picture;
    for (int r = 0; r < out_h && !out.empty(); ++r)
        for (int c = 0; c < out_w; ++c) picture.push_back(out[static_cast<size_t>(r) * line + c]);
    return picture;
}

struct Geometry {
    int w, h, out_w, out_h;
    KEY_CROP key;
};

// Fuzz input seed-negative-margin-far-outside: a left margin of -1e8 on a 1024
// pixel line asked for windows of 600001 taps, 4.9 GB of tables per pass, that
// a 64-bit host could not survive. Taps past the source always weigh 0 (the
// window never starts before pixel 0), so windows are cut to the source.
TEST_F(HostileValues, AFrameCroppedFarOutsideItselfKeepsItsTablesWithinTheSource) {
    StandInHost host;
    start_test_host(&host, 256, 16);
    key_crop[0].left = -10000000;
    load_frame(&host, 256, 16, 0, test_picture(256, 16, 21));
    host.track[TRACK_WIDTH] = 256;
    host.track[TRACK_HEIGHT] = 16;
    const FramePlans plans = frame_plans(&host);
    size_t tap_bytes = 0;
    {
        const AllocationGuard allocations;
        EXPECT_EQ(run_func_proc(&host), TRUE);
        tap_bytes = allocations.bytes();
    }
    EXPECT_TRUE(guards_intact(&host));
    EXPECT_EQ(host.fpip.w, 256);
    EXPECT_EQ(plans.h.taps, 256);
    EXPECT_GT(full_window_taps(&plans.h), 200000);
    // Both passes: pointer arrays and rows of at most 256 + 16 taps.
    EXPECT_LE(tap_bytes, size_t{2} * 256 * (2 * sizeof(void *) + 2 * 256 * sizeof(int32_t)) + 4096);
}

// Windows of more than 2^20 taps (a margin of -2^31 here) are still refused
// before they are cut: the frame comes back as it came.
TEST_F(HostileValues, AbsurdWindowsAreStillRefused) {
    StandInHost host;
    start_test_host(&host, 64, 16);
    key_crop[0].left = INT32_MIN;
    const auto picture = test_picture(64, 16, 22);
    load_frame(&host, 64, 16, 0, picture);
    host.track[TRACK_WIDTH] = 32;
    host.track[TRACK_HEIGHT] = 16;
    EXPECT_EQ(frame_plans(&host).h.taps, 0);
    EXPECT_EQ(run_func_proc(&host), TRUE);
    EXPECT_EQ(host.fpip.w, 64);
    EXPECT_TRUE(same_pixels(frame_picture(&host), picture));
}

// Cutting the window changes no pixel: fixed cases where the full window is
// wider than the source (tiny frames, reductions to a few pixels, negative
// margins) and random geometry of the same kind.
TEST_F(HostileValues, WindowsCutToTheSourceGiveTheFullWindowsPixels) {
    std::vector<Geometry> cases = {
        {10, 6, 1, 1, {}},
        {5, 3, 5, 3, {}},
        {1, 1, 32, 24, {}},
        {40, 8, 40, 8, {0, 0, -5000, 0, 0, 0, 0, 0}},
        {40, 30, 7, 5, {-200, -10, -300, 20, 50, 0, 99, 1}},
        {30, 20, 30, 20, {-90, 0, 0, -45, 0, 0, 0, -250}},
    };
    std::mt19937 rng(5);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int n = 0; n < 40; ++n) {
        cases.push_back({pick(1, 40),
                         pick(1, 30),
                         pick(1, 40),
                         pick(1, 30),
                         {pick(-400, 30), pick(-400, 30), pick(-400, 30), pick(-400, 30), pick(-99, 99),
                          pick(-99, 99), pick(-99, 99), pick(-99, 99)}});
    }
    for (const Geometry &g : cases) {
        key_crop[0] = g.key;
        StandInHost host;
        start_test_host(&host, 40, 30);
        const auto source = test_picture(40, 30, 17);
        load_frame(&host, 40, 30, 0, source);
        host.fpip.w = g.w;
        host.fpip.h = g.h;
        host.track[TRACK_WIDTH] = g.out_w;
        host.track[TRACK_HEIGHT] = g.out_h;
        const std::vector<PIXEL_YC> buffer_before(host.fpip.ycp_edit, host.fpip.ycp_edit + 40 * 30);
        const FramePlans plans = frame_plans(&host);
        EXPECT_EQ(run_func_proc(&host), TRUE);
        EXPECT_TRUE(guards_intact(&host));
        ASSERT_EQ(host.fpip.w, g.out_w);
        ASSERT_EQ(host.fpip.h, g.out_h);
        EXPECT_LE(plans.h.taps, g.w);
        EXPECT_LE(plans.v.taps, g.h);
        EXPECT_TRUE(
            same_pixels(frame_picture(&host), full_window_result(plans, buffer_before, 40, g.out_w, g.out_h)))
            << g.w << "x" << g.h << " to " << g.out_w << "x" << g.out_h << " left " << g.key.left;
    }
}

// Hosts whose exec_multi_thread_func breaks its promise to run func once on
// each of thread_num threads. Running only some of them left rows of the tap
// tables unbuilt, and the passes then read through garbage indices; a huge
// thread_num overflowed the part counter. The rows left undone are now run on
// the calling thread.
struct LyingThreads {
    const char *what;
    std::vector<std::pair<int, int>> calls;  // (thread_id, thread_num) in order
};
const LyingThreads *lying_threads = nullptr;

BOOL lying_exec(MULTI_THREAD_FUNC func, void *param1, void *param2) {
    for (const auto &[id, num] : lying_threads->calls) func(id, num, param1, param2);
    return TRUE;
}

TEST_F(HostileValues, AHostRunningFewerThreadsThanItReportsStillGetsTheWholeFrame) {
    const LyingThreads hosts[] = {
        {"4 reported, only thread 0 run", {{0, 4}}},
        {"4 reported, thread 3 run", {{3, 4}}},
        {"INT_MAX reported, threads 0 and 1 run", {{0, INT32_MAX}, {1, INT32_MAX}}},
        {"counts that disagree", {{0, 2}, {1, 3}}},
        {"only threads out of range", {{-1, 4}, {5, 4}, {0, 0}}},
    };
    const auto source = test_picture(30, 20, 23);
    key_crop[0] = KEY_CROP{1, 2, 3, 4, 50, 0, 25, 0};
    StandInHost reference;
    start_test_host(&reference, 48, 40);
    load_frame(&reference, 30, 20, 0, source);
    reference.track[TRACK_WIDTH] = 45;
    reference.track[TRACK_HEIGHT] = 37;
    run_func_proc(&reference);
    for (const LyingThreads &h : hosts) {
        StandInHost host;
        start_test_host(&host, 48, 40);
        load_frame(&host, 30, 20, 0, source);
        host.track[TRACK_WIDTH] = 45;
        host.track[TRACK_HEIGHT] = 37;
        lying_threads = &h;
        host.exfunc.exec_multi_thread_func = lying_exec;
        EXPECT_EQ(run_func_proc(&host), TRUE);
        EXPECT_TRUE(guards_intact(&host)) << h.what;
        EXPECT_TRUE(same_pixels(frame_picture(&host), frame_picture(&reference))) << h.what;
    }
}

}  // namespace
