// Ten thousand frames through func_proc, as a long edit sends them: a pan across
// a selection, sizes that change, frames outside the selection and now and then
// a failed allocation. The heap must be where it was after every frame; under
// the sanitize preset LeakSanitizer checks the whole run again at exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "filter/key_crop.h"
#include "resample/axis_plan.h"
#include "tests/support/allocation_guard.h"
#include "tests/support/test_support.h"

namespace {

TEST(LongRun, TenThousandFramesLeaveTheHeapAsTheyFoundIt) {
    if (!heap_count_is_exact())
        GTEST_SKIP() << "needs GLIBC_TUNABLES=glibc.malloc.tcache_count=0 (ctest sets it)";
    const int kFrames = 10000;
    const int kMaxW = 48;
    const int kMaxH = 32;
    std::memset(key_crop, 0, sizeof key_crop);
    key_crop[0] = KEY_CROP{2, 0, 0, 5, 50, 0, 0, 25};
    key_crop[1] = KEY_CROP{6, 4, 12, 1, 0, 99, 75, 0};

    StandInHost host;
    start_test_host(&host, kMaxW, kMaxH);
    host.select_s = 1000;
    host.select_e = 9000;
    const std::vector<PIXEL_YC> source = test_picture(kMaxW, kMaxH, 13);
    std::mt19937 rng(29);
    // Sizes for every frame drawn up front, so that the loop allocates nothing
    // of its own.
    struct Sizes {
        int w, h, out_w, out_h;
    };
    std::vector<Sizes> sizes(kFrames);
    for (Sizes &s : sizes) {
        s.w = 1 + static_cast<int>(rng() % kMaxW);
        s.h = 1 + static_cast<int>(rng() % kMaxH);
        s.out_w = 1 + static_cast<int>(rng() % kMaxW);
        s.out_h = 1 + static_cast<int>(rng() % kMaxH);
    }
    load_frame(&host, kMaxW, kMaxH, 0, source);
    host.track[TRACK_WIDTH] = kMaxW;
    host.track[TRACK_HEIGHT] = kMaxH;
    run_func_proc(&host);  // the first frame may set up the C library's own state
    const size_t baseline = heap_in_use();

    int frames_off_baseline = 0;
    int frames_processed = 0;
    int64_t allocations = 0;
    for (int n = 0; n < kFrames; ++n) {
        const Sizes &s = sizes[n];
        load_frame(&host, s.w, s.h, n, source);
        host.track[TRACK_WIDTH] = s.out_w;
        host.track[TRACK_HEIGHT] = s.out_h;
        // Every 97th frame one of its first allocations fails, at a varying place.
        {
            const AllocationGuard guard(n % 97 == 0 ? 1 + n % 4 : 0);
            run_func_proc(&host);
            allocations += guard.count();
        }
        if (host.fpip.w == s.out_w && host.fpip.h == s.out_h) ++frames_processed;
        if (heap_in_use() != baseline) ++frames_off_baseline;
    }
    std::memset(key_crop, 0, sizeof key_crop);

    EXPECT_EQ(frames_off_baseline, 0);
    EXPECT_EQ(heap_in_use(), baseline);
    EXPECT_TRUE(guards_intact(&host));
    EXPECT_GT(frames_processed, kFrames * 9 / 10);
    EXPECT_GT(allocations, int64_t{3} * kFrames);
}

}  // namespace
