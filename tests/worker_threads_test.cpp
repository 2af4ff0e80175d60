// Frames processed on the host's worker threads: the same bytes as on one
// thread, for any number of threads, on each kernel set. (A failed
// allocation on the workers: frame_proc_test.cpp.)
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "filter/key_crop.h"
#include "hostkit/worker_pool.h"
#include "resample/axis_plan.h"
#include "resample/passes.h"
#include "tests/support/test_support.h"

namespace {

struct Frame {
    int w, h, out_w, out_h;
    KEY_CROP key;
    uint32_t seed;
};

// A frame of the record and its picture after func_proc.
struct Result {
    // The frame's size after the call, which the resize may have changed.
    int w, h;
    // Which of the two buffers ycp_edit points to at the end. Comparing it shows a threaded run
    // that leaves its picture in the other buffer, even if the pixels agree.
    bool edit_is_first_buffer;
    std::vector<PIXEL_YC> picture;
};

// threads 0: a host without the worker service.
Result process(const Frame &f, int threads, PASS_ISA isa) {
    // key_crop is shared by the whole program, so each run sets its own entry before the frame is
    // processed.
    key_crop[0] = f.key;
    WorkerPool pool;
    StandInHost host;
    // The buffers must hold the frame both before and after the resize, so each axis takes the
    // larger size: 5x1 to 9x2 needs 9x2.
    start_test_host(&host, std::max(f.w, f.out_w), std::max(f.h, f.out_h));
    host.select_s = host.select_e = 0;
    load_frame(&host, f.w, f.h, 0, test_picture(f.w, f.h, f.seed));
    host.track[TRACK_WIDTH] = f.out_w;
    host.track[TRACK_HEIGHT] = f.out_h;
    if (threads > 0) {
        start_pool(&pool, threads);
        offer_workers(&host, &pool);
    }
    EXPECT_EQ(run_frame_on(&host, isa), TRUE);
    EXPECT_TRUE(guards_intact(&host));
    // The workers are stopped once the frame is done and before the picture is copied out of the
    // host.
    stop_pool(&pool);
    return Result{host.fpip.w, host.fpip.h, host.fpip.ycp_edit == frame_buffer(&host, 0),
                  frame_picture(&host)};
}

void expect_same(const Result &a, const Result &b, const std::string &what) {
    EXPECT_EQ(a.w, b.w) << what;
    EXPECT_EQ(a.h, b.h) << what;
    EXPECT_EQ(a.edit_is_first_buffer, b.edit_is_first_buffer) << what;
    EXPECT_TRUE(same_pixels(a.picture, b.picture)) << what;
}

// Whole margins take at most a third of the axis each, so most frames keep a good part of the
// source. The sequence of draws decides every later frame, so adding or moving one changes the
// whole set for a given seed.
Frame random_frame(std::mt19937 &rng, int most) {
    std::uniform_int_distribution<int> size(1, most), frac(0, 99);
    Frame f{};
    f.w = size(rng);
    f.h = size(rng);
    // Truncation can reach 0 on small frames, as 7 * 0.125 = 0.875 does, so the size is held at 1.
    f.out_w = std::max(1, static_cast<int>(f.w * std::uniform_real_distribution<double>(0.125, 3.0)(rng)));
    f.out_h = std::max(1, static_cast<int>(f.h * std::uniform_real_distribution<double>(0.125, 3.0)(rng)));
    std::uniform_int_distribution<int> w_margin(0, f.w / 3), h_margin(0, f.h / 3);
    // Braces evaluate their entries from left to right, which keeps the draws in a fixed order.
    f.key = KEY_CROP{h_margin(rng), h_margin(rng), w_margin(rng), w_margin(rng),
                     frac(rng),     frac(rng),     frac(rng),     frac(rng)};
    f.seed = static_cast<uint32_t>(rng());
    return f;
}

class WorkerThreads : public ::testing::TestWithParam<PASS_ISA> {
   protected:
    void SetUp() override {
        // The name is read even when the processor lacks the set, so pass_variant must give a
        // record for it all the same.
        if (!pass_isa_available(GetParam()))
            GTEST_SKIP() << "this processor cannot run " << pass_variant(GetParam())->name;
    }
    // Clears the shared keys so that the last frame's margins do not reach a later test.
    void TearDown() override { std::memset(key_crop, 0, sizeof key_crop); }
};

// The reference is a run on a host that offers no worker service. The count of 1 therefore tests
// the service's own path, 3 and 7 often cut the rows unevenly, and 16 exceeds the rows of both
// hand-made frames.
TEST_P(WorkerThreads, EveryThreadCountGivesTheSingleThreadedBytes) {
    std::mt19937 rng(20261222);
    std::vector<Frame> frames;
    for (int n = 0; n < 40; ++n) frames.push_back(random_frame(rng, 120));
    for (int n = 0; n < 3; ++n) frames.push_back(random_frame(rng, 700));
    // More threads than rows: bands of no rows at all.
    frames.push_back(Frame{5, 1, 9, 2, {0, 0, 1, 0, 0, 0, 50, 0}, 1});
    frames.push_back(Frame{1, 3, 1, 1, {}, 2});
    for (const Frame &f : frames) {
        const Result alone = process(f, 0, GetParam());
        for (int threads : {1, 2, 3, 7, 16}) {
            expect_same(process(f, threads, GetParam()), alone,
                        std::to_string(f.w) + "x" + std::to_string(f.h) + " -> " + std::to_string(f.out_w) +
                            "x" + std::to_string(f.out_h) + " on " + std::to_string(threads) + " threads");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Isa, WorkerThreads, ::testing::Values(PASS_ISA_SCALAR, PASS_ISA_SSE2, PASS_ISA_AVX2),
                         [](const ::testing::TestParamInfo<PASS_ISA> &info) {
                             // Names each instance after its kernel set instead of by number.
                             return std::string(pass_variant(info.param)->name);
                         });

}  // namespace
