// The per-frame callback through a stand-in host: placing the frame in the
// selection, blending the keys, and handing back frames it cannot process.
#include "filter/frame_proc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "filter/key_crop.h"
#include "hostkit/worker_pool.h"
#include "resample/axis_plan.h"
#include "resample/passes.h"
#include "tests/support/allocation_guard.h"
#include "tests/support/test_support.h"

namespace {

// key_crop is global state that the frame code reads, so it is zeroed on both sides of each test:
// a test sets just the margins it needs, and none of them leak into the next one.
class FrameProc : public ::testing::Test {
   protected:
    void SetUp() override { std::memset(key_crop, 0, sizeof key_crop); }
    void TearDown() override { std::memset(key_crop, 0, sizeof key_crop); }
};

void set_size_sliders(StandInHost &host, int w, int h) {
    host.track[TRACK_WIDTH] = w;
    host.track[TRACK_HEIGHT] = h;
}

// Runs func_proc and checks what every frame must keep: TRUE, intact guards.
void process(StandInHost &host) {
    EXPECT_EQ(run_func_proc(&host), TRUE);
    EXPECT_TRUE(guards_intact(&host));
}

// The buffers are 5 pixels wider and 2 lines taller than the frame, so taking the frame width for
// the line pitch would scramble any size with more than one row. The 1x1 and 7x3 frames are also
// smaller than a 7-tap window in at least one direction.
TEST_F(FrameProc, ZeroMarginsAtTheFrameSizeReproduceTheFrameExactly) {
    const struct { int w, h; } sizes[] = {{1, 1}, {7, 3}, {64, 48}, {173, 91}};
    for (const auto &s : sizes) {
        StandInHost host;
        start_test_host(&host, s.w + 5, s.h + 2);
        const auto picture = test_picture(s.w, s.h, 7);
        load_frame(&host, s.w, s.h, 0, picture);
        set_size_sliders(host, s.w, s.h);
        PIXEL_YC *edit_on_entry = host.fpip.ycp_edit;
        process(host);
        EXPECT_EQ(host.fpip.ycp_edit, edit_on_entry);
        EXPECT_EQ(host.fpip.w, s.w);
        EXPECT_EQ(host.fpip.h, s.h);
        EXPECT_TRUE(same_pixels(frame_picture(&host), picture)) << s.w << "x" << s.h;
    }
}

// One axis grows (120 to 150) while the other shrinks (80 to 40), so mixing up the two sliders or
// the two axes shows in the size. Both buffer pointers must be back in their entry places,
// whatever the passes do with them in between.
TEST_F(FrameProc, OutputTakesTheSliderSizeAndTempHoldsTheHorizontalPass) {
    StandInHost host;
    start_test_host(&host, 200, 200);
    load_frame(&host, 120, 80, 0, test_picture(120, 80, 3));
    set_size_sliders(host, 150, 40);
    PIXEL_YC *edit_on_entry = host.fpip.ycp_edit;
    PIXEL_YC *temp_on_entry = host.fpip.ycp_temp;
    process(host);
    EXPECT_EQ(host.fpip.w, 150);
    EXPECT_EQ(host.fpip.h, 40);
    EXPECT_EQ(host.fpip.ycp_edit, edit_on_entry);
    EXPECT_EQ(host.fpip.ycp_temp, temp_on_entry);
}

// Inside the selection the margin runs linearly from key 0 to key 1: frame 15 of 10 to 20 is
// halfway, so left is 0 + 100 * 5 / 10 = 50 and 350 of the 400 columns remain. Both keys hold the
// same top, which must therefore stay at 20 throughout.
TEST_F(FrameProc, MarginsFollowTheSelection) {
    key_crop[0].left = 0;
    key_crop[1].left = 100;
    key_crop[0].top = 20;
    key_crop[1].top = 20;
    struct Case {
        int s, e, frame;
        double left, top;
    } cases[] = {
        {10, 20, 10, 0.0, 20.0}, {10, 20, 15, 50.0, 20.0}, {10, 20, 20, 100.0, 20.0},
        {10, 20, 9, 0.0, 0.0},   {10, 20, 21, 0.0, 0.0},  // outside: not cropped at all
        {12, 12, 12, 0.0, 20.0},                          // one-frame selection: start key
    };
    for (const Case &c : cases) {
        StandInHost host;
        start_test_host(&host, 400, 300);
        host.select_s = c.s;
        host.select_e = c.e;
        load_frame(&host, 400, 300, c.frame, test_picture(400, 300, 1));
        set_size_sliders(host, 320, 240);
        const FramePlans p = frame_plans(&host);
        EXPECT_DOUBLE_EQ(p.h.crop_start, c.left) << "frame " << c.frame;
        EXPECT_DOUBLE_EQ(p.v.crop_start, c.top) << "frame " << c.frame;
        EXPECT_DOUBLE_EQ(p.h.crop_len, 400 - c.left);
        EXPECT_DOUBLE_EQ(p.v.crop_len, 300 - c.top);
    }
}

TEST_F(FrameProc, HundredthsAddToTheWholePixels) {
    key_crop[0].left = 10;
    key_crop[0].left_frac = 25;
    key_crop[0].bottom = 3;
    key_crop[0].bottom_frac = 99;
    const FRAME_MARGINS m = blend_margins(0, 0);
    // 10 + 25/100 is exact in binary, so it is compared exactly; 3.99 is not, hence the tolerant
    // comparison below.
    EXPECT_EQ(m.left, 10.25);
    EXPECT_DOUBLE_EQ(m.bottom, 3.99);
    // Position -1 lies outside the selection and gives zero margins even though key 0 still holds
    // 10.25.
    const FRAME_MARGINS outside = blend_margins(-1, 4);
    EXPECT_EQ(outside.left, 0.0);
}

// The window widens with the reduction: 6 * 1 + 1 = 7 taps at unit scale, 6 * 2 + 1 = 13 at one
// half, 6 * 3 + 1 = 19 at one third. Enlarging keeps the 7 taps of unit scale.
TEST_F(FrameProc, PlansFollowTheGeometry) {
    struct Case {
        int w, out_w;
        int taps;
    } cases[] = {{100, 100, 7}, {100, 200, 7}, {200, 100, 13}, {300, 100, 19}};
    for (const Case &c : cases) {
        StandInHost host;
        start_test_host(&host, 400, 64);
        load_frame(&host, c.w, 32, 0, test_picture(c.w, 32, 2));
        set_size_sliders(host, c.out_w, 32);
        const FramePlans p = frame_plans(&host);
        EXPECT_EQ(p.h.taps, c.taps);
        EXPECT_EQ(p.h.block_w, c.out_w);
        EXPECT_EQ(p.h.block_h, 32);
        // The stride is the buffer's line length, not the width of the frame or of the output.
        EXPECT_EQ(p.h.stride, 400);
        EXPECT_EQ(p.v.block_w, c.out_w);
        EXPECT_EQ(p.v.block_h, 32);
    }
}

// With no source length left, a scale cannot be derived from it, so the plan uses 1 and the 7 taps
// that go with it. All 48 output columns then sample the same place, which is why each row is
// compared with its own first pixel.
TEST_F(FrameProc, ZeroSpanRepeatsTheLeadingMarginAcrossTheAxis) {
    StandInHost host;
    start_test_host(&host, 64, 64);
    key_crop[0].left = 20;
    key_crop[0].right = 20;  // 40 wide: nothing left
    host.select_s = host.select_e = 0;
    load_frame(&host, 40, 16, 0, test_picture(40, 16, 5));
    set_size_sliders(host, 48, 16);
    const FramePlans p = frame_plans(&host);
    EXPECT_EQ(p.h.crop_len, 0.0);
    EXPECT_EQ(p.h.scale, 1.0);
    EXPECT_EQ(p.h.taps, 7);
    process(host);
    const auto out = frame_picture(&host);
    for (int r = 0; r < 16; ++r)
        for (int c = 1; c < 48; ++c)
            EXPECT_EQ(std::memcmp(&out[r * 48 + c], &out[r * 48], sizeof(PIXEL_YC)), 0);
}

// Margins that overlap are scaled down together until they leave one pixel. Across, 45 + 15 must
// become 39, so left is 45 * 39 / 60 = 29.25; down, 30 + 30 must become 19, so top is 9.5. Margins
// that meet exactly are a different case and keep a length of 0.
TEST_F(FrameProc, OverlappingMarginsShrinkInProportionToOnePixel) {
    StandInHost host;
    start_test_host(&host, 64, 64);
    key_crop[0].left = 45;
    key_crop[0].right = 15;  // 60 of 40 columns: overlap
    key_crop[0].top = 30;
    key_crop[0].bottom = 30;  // 60 of 20 rows: overlap
    host.select_s = host.select_e = 0;
    load_frame(&host, 40, 20, 0, test_picture(40, 20, 9));
    set_size_sliders(host, 33, 35);
    // The plans are taken before the run because processing replaces the frame size in fpip with
    // the output size.
    const FramePlans p = frame_plans(&host);
    process(host);
    EXPECT_EQ(host.fpip.w, 33);
    EXPECT_EQ(host.fpip.h, 35);
    EXPECT_NEAR(p.h.crop_len, 1.0, 1e-12);
    EXPECT_NEAR(p.h.crop_start, 45.0 * 39.0 / 60.0, 1e-12);
    EXPECT_NEAR(p.v.crop_len, 1.0, 1e-12);
    EXPECT_NEAR(p.v.crop_start, 9.5, 1e-12);
}

// The crop spans 100 + 64 = 164 columns squeezed into 64, about 2.56 source columns per output
// column. The first output pixel sits near column -99, far beyond the reach of its window, while
// the last one sits near column 63 and still sees the picture.
TEST_F(FrameProc, ANegativeMarginLeavesSamplesWithNoWeightAtZero) {
    StandInHost host;
    start_test_host(&host, 64, 64);
    key_crop[0].left = -100;
    host.select_s = host.select_e = 0;
    load_frame(&host, 64, 8, 0, test_picture(64, 8, 4));
    set_size_sliders(host, 64, 8);
    process(host);
    const auto out = frame_picture(&host);
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(out[r * 64].y, 0);
        EXPECT_EQ(out[r * 64].cb, 0);
        EXPECT_EQ(out[r * 64].cr, 0);
        EXPECT_NE(out[r * 64 + 63].y, 0);
    }
}

// Frames handed back as they came: the record as it was and neither buffer
// written, ycp_temp included, so that the host can tell such a frame by what
// it left in ycp_temp.
void expect_frame_returned_as_it_came(StandInHost &host) {
    const FILTER_PROC_INFO before = host.fpip;
    // These are copies of the whole buffers, so pixels outside the frame are compared too.
    const auto buffer0 = host.storage[0];
    const auto buffer1 = host.storage[1];
    process(host);
    EXPECT_EQ(std::memcmp(&before, &host.fpip, sizeof before), 0);
    EXPECT_TRUE(same_pixels(buffer0, host.storage[0]));
    EXPECT_TRUE(same_pixels(buffer1, host.storage[1]));
}

// Both keys crop 30 and frame 5 lies within 0 to 10, so accepting the selection would move
// crop_start to 30. The host must both fill in the range and return TRUE; either one alone is not
// enough.
TEST_F(FrameProc, AnUnfilledSelectionPutsTheFrameOutsideAnySelection) {
    key_crop[0].left = key_crop[1].left = 30;
    const struct {
        bool fill;
        BOOL result;
    } hosts[] = {{false, TRUE}, {true, FALSE}, {false, FALSE}};
    for (const auto &h : hosts) {
        StandInHost host;
        start_test_host(&host, 100, 20);
        host.select_s = 0;
        host.select_e = 10;
        host.fill_s = host.fill_e = h.fill;
        host.select_result = h.result;
        load_frame(&host, 100, 20, 5, test_picture(100, 20, 6));
        set_size_sliders(host, 100, 20);
        const FramePlans p = frame_plans(&host);
        EXPECT_EQ(p.h.crop_start, 0.0);
        EXPECT_EQ(p.h.crop_len, 100.0);
    }
}

TEST_F(FrameProc, FramesTheBuffersCannotHoldComeBackUnchanged) {
    const struct {
        int w, h, out_w, out_h;
    } cases[] = {
        {40, 30, 65, 30},                                      // wider than a buffer line
        {40, 30, 40, 49},                                      // more lines than a buffer holds
        {40, 30, 0, 30},  {40, 30, 40, -1},                    // no output
        {0, 30, 40, 30},  {40, 0, 40, 30},  {-5, 30, 40, 30},  // no frame
        {65, 30, 40, 30}, {40, 49, 40, 30},                    // frame larger than its buffers
    };
    for (const auto &c : cases) {
        StandInHost host;
        // Buffers of 64x48 make 65 and 49 the first sizes that no longer fit.
        start_test_host(&host, 64, 48);
        // The picture is loaded at a size clamped to the buffers, and the bad size is written into
        // fpip afterwards, so that setting up the test does not itself overrun them.
        load_frame(&host, std::max(0, std::min(c.w, 64)), std::max(0, std::min(c.h, 48)), 0,
                   test_picture(64, 48, 8));
        host.fpip.w = c.w;
        host.fpip.h = c.h;
        set_size_sliders(host, c.out_w, c.out_h);
        expect_frame_returned_as_it_came(host);
    }
}

// Each allocation of a frame fails in turn, on each kernel set, on one
// thread and on real workers of several (where which thread meets the
// failure varies): the frame comes back as it came, and the heap is where it
// was. How many allocations a frame makes is the passes' own affair.
TEST_F(FrameProc, AnAllocationFailureAnywhereReturnsTheFrameAsItCameAndLeaksNothing) {
    // The fields are top, bottom, left, right, then their hundredths in the same order: 1.5, 2,
    // 3.25 and 0.75 here. That leaves 86 by 36.5 pixels to become 130 by 33, so both axes really
    // resample.
    key_crop[0] = KEY_CROP{1, 2, 3, 0, 50, 0, 25, 75};
    const bool heap_exact = heap_count_is_exact();
    for (int isa = 0; isa < PASS_ISA_COUNT; ++isa) {
        if (!pass_isa_available(static_cast<PASS_ISA>(isa))) continue;
        for (int threads : {1, 4}) {
            SCOPED_TRACE(std::string(pass_variant(static_cast<PASS_ISA>(isa))->name) + " on " +
                         std::to_string(threads) + " threads");
            WorkerPool pool;
            start_pool(&pool, threads);
            // Every attempt gets a newly built host with the same frame, so one failed run cannot
            // influence the next.
            const auto make_host = [&](StandInHost *host) {
                start_test_host(host, 130, 45);
                load_frame(host, 90, 40, 0, test_picture(90, 40, 11));
                set_size_sliders(*host, 130, 33);
                if (threads > 1) offer_workers(host, &pool);
            };
            int64_t total = 0;
            {
                StandInHost host;
                make_host(&host);
                // This run fails nothing and counts the allocations, which sets how many failures
                // to inject below.
                const AllocationGuard allocations;
                EXPECT_EQ(run_frame_on(&host, static_cast<PASS_ISA>(isa)), TRUE);
                // The new width proves that the counted run processed the frame instead of handing
                // it back early.
                EXPECT_EQ(host.fpip.w, 130);
                total = allocations.count();
            }
            // With a count of 0 the loop below would run no attempt and the test would pass
            // without checking anything.
            ASSERT_GT(total, 0);
            for (int64_t n = 1; n <= total; ++n) {
                StandInHost host;
                make_host(&host);
                const FILTER_PROC_INFO before = host.fpip;
                const auto buffer0 = host.storage[0];
                const auto buffer1 = host.storage[1];
                // The baseline is read after the host and the snapshots have been allocated, so
                // their memory does not look like a leak.
                const size_t heap = heap_in_use();
                {
                    // The guard makes allocation n fail, and its scope ends before the checks so
                    // that they run without it.
                    const AllocationGuard allocations(n);
                    EXPECT_EQ(run_frame_on(&host, static_cast<PASS_ISA>(isa)), TRUE);
                }
                if (heap_exact) {
                    EXPECT_EQ(heap_in_use(), heap) << "allocation " << n << " failed";
                }
                EXPECT_EQ(std::memcmp(&before, &host.fpip, sizeof before), 0) << "allocation " << n;
                EXPECT_TRUE(same_pixels(buffer0, host.storage[0])) << "allocation " << n;
                EXPECT_TRUE(same_pixels(buffer1, host.storage[1])) << "allocation " << n;
                EXPECT_TRUE(guards_intact(&host));
            }
        }
    }
}

}  // namespace
