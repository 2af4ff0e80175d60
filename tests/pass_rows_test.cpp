// The two passes on hand-made tables and tiny images.
#include <gtest/gtest.h>

#include <vector>

#include "resample/passes.h"
#include "resample/row_kernels.h"

namespace {

// A plan with explicit tables: taps weights and indices per output sample.
struct HandPlan {
    // The plan holds raw pointers into the vectors below, so it is valid only while this object
    // lives and they are not resized. A copied HandPlan would still point at the original's
    // tables.
    AXIS_PLAN plan{};
    std::vector<std::vector<int32_t>> w, idx;
    std::vector<int32_t *> wp, ip;
    HandPlan(int block_w, int block_h, int stride, std::vector<std::vector<int32_t>> weights,
             std::vector<std::vector<int32_t>> indices)
        : w(std::move(weights)), idx(std::move(indices)) {
        // Row pointers are taken only once the tables sit in the members; wp and ip are in turn
        // complete before their own data() goes into the plan, since a later push_back could move
        // them.
        for (auto &row : w) wp.push_back(row.data());
        for (auto &row : idx) ip.push_back(row.data());
        plan.block_w = block_w;
        plan.block_h = block_h;
        plan.stride = stride;
        plan.out_len = static_cast<int32_t>(w.size());
        // The first row sets the tap count for all, so there must be at least one row and none may
        // be shorter than the first.
        plan.taps = static_cast<int32_t>(w[0].size());
        plan.weights = wp.data();
        plan.indices = ip.data();
    }
};

// One tap of 65536 at the sample's own index, and zero-weight taps around it,
// some of which name indices past the end of the line.
HandPlan identity_plan(int n, int block_w, int block_h, int stride) {
    std::vector<std::vector<int32_t>> w(n), idx(n);
    for (int i = 0; i < n; ++i) {
        // The window starts two samples before i, or at 0 near the start: i = 5 gives indices 3 to
        // 9 with the weight at k = 2, while i = 1 gives 0 to 6 with it at k = 1.
        const int first = i >= 2 ? i - 2 : 0;
        for (int k = 0; k < 7; ++k) {
            idx[i].push_back(first + k);
            // 65536 is 1.0 in 16-bit fixed point, so a sample times this weight rounds back to
            // exactly itself, negative values included.
            w[i].push_back(first + k == i ? 65536 : 0);
        }
    }
    return HandPlan(block_w, block_h, stride, w, idx);
}

PIXEL_YC px(int y, int cb, int cr) { return PIXEL_YC{short(y), short(cb), short(cr)}; }

bool equal(const PIXEL_YC &a, const PIXEL_YC &b) { return a.y == b.y && a.cb == b.cb && a.cr == b.cr; }

TEST(PassRows, IdentityTablesCopyBothWaysNegativeChromaIncluded) {
    const int w = 9, h = 6, stride = 9;
    std::vector<PIXEL_YC> src(stride * h);
    // Luma differs at every pixel, so a sample taken from the wrong column or row shows up.
    for (int n = 0; n < stride * h; ++n) src[n] = px(n * 61 - 700, -2048 + n * 7, 2047 - n * 13);
    HandPlan hp = identity_plan(w, w, h, stride);
    HandPlan vp = identity_plan(h, w, h, stride);
    std::vector<PIXEL_YC> mid(stride * h), out(stride * h);
    for (int r = 0; r < h; ++r) h_row_scalar(&hp.plan, src.data(), mid.data(), r);
    // The vertical pass takes its taps from several rows of mid, so the horizontal loop has to
    // finish first.
    for (int r = 0; r < h; ++r) v_row_scalar(&vp.plan, mid.data(), out.data(), r);
    for (int n = 0; n < stride * h; ++n) {
        EXPECT_TRUE(equal(mid[n], src[n])) << n;
        EXPECT_TRUE(equal(out[n], src[n])) << n;
    }
}

TEST(PassRows, SumsRoundHalfUpWithASignKeepingShift) {
    struct Case {
        // Negative sums are passed as their 32-bit two's complement pattern; the result must still
        // round as a signed value, -98304 being -1.5 and giving -1.
        uint32_t sum;
        short expected;
    } cases[] = {{98304u, 2},
                 {static_cast<uint32_t>(-98304), -1},
                 {static_cast<uint32_t>(-104858), -2},
                 {0u, 0},
                 {32767u, 0},
                 {32768u, 1},
                 {static_cast<uint32_t>(-32768), 0},
                 {static_cast<uint32_t>(-32769), -1}};
    for (const Case &c : cases) EXPECT_EQ(round_fixed(c.sum), c.expected) << static_cast<int32_t>(c.sum);

    // The same sums reached through a pass: pixel 3 at 1.5, -3 at 0.5, -2 at 0.8.
    HandPlan p(3, 1, 3, {{32768}, {32768}, {52429}}, {{0}, {1}, {2}});
    std::vector<PIXEL_YC> src = {px(3, 3, 3), px(-3, -3, -3), px(-2, -2, -2)};
    std::vector<PIXEL_YC> dst(3);
    h_row_scalar(&p.plan, src.data(), dst.data(), 0);
    EXPECT_TRUE(equal(dst[0], px(2, 2, 2)));
    EXPECT_TRUE(equal(dst[1], px(-1, -1, -1)));
    EXPECT_TRUE(equal(dst[2], px(-2, -2, -2)));
}

TEST(PassRows, EnlargedEdgeRingsAndTheOvershootIsKept) {
    // A dark-to-bright step, doubled through real tables: the samples next to
    // the edge overshoot both levels, beyond the nominal range, unclamped.
    const int src_w = 16, out_w = 32;
    std::vector<PIXEL_YC> src(out_w);
    for (int c = 0; c < src_w; ++c) src[c] = c < 8 ? px(0, -2048, 0) : px(4096, 2048, 4096);
    AXIS_PLAN h{}, v{};
    fill_axis_plan(&h, src_w, 0.0, 0.0, out_w, out_w, 1, out_w);
    fill_axis_plan(&v, 1, 0.0, 0.0, 1, out_w, 1, out_w);
    std::vector<PIXEL_YC> dst(out_w);
    FRAME_PASSES passes;
    ASSERT_TRUE(prepare_frame_passes(&h, &v, pass_variant(PASS_ISA_SCALAR), nullptr, &passes));
    resample_h(&passes, src.data(), dst.data(), nullptr);
    release_frame_passes(&passes);
    // Each extreme starts at the source's own level, so the strict comparisons below hold only if
    // some output sample goes beyond it.
    short lowest = 0, highest = 4096, lowest_cb = -2048;
    for (const PIXEL_YC &p : dst) {
        lowest = std::min(lowest, p.y);
        highest = std::max(highest, p.y);
        lowest_cb = std::min(lowest_cb, p.cb);
    }
    EXPECT_LT(lowest, 0);
    EXPECT_GT(highest, 4096);
    EXPECT_LT(lowest_cb, -2048);
}

TEST(PassRows, HorizontalPassWritesOnlyBlockWidthColumns) {
    const int stride = 12, h = 3, block_w = 5;
    std::vector<PIXEL_YC> src(stride * h, px(100, -100, 50));
    // The -7 fill marks untouched pixels: columns 5 to 11 of each row must still hold it
    // afterwards.
    std::vector<PIXEL_YC> dst(stride * h, px(-7, -7, -7));
    HandPlan p = identity_plan(block_w, block_w, h, stride);
    for (int r = 0; r < h; ++r) h_row_scalar(&p.plan, src.data(), dst.data(), r);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < stride; ++c)
            EXPECT_TRUE(equal(dst[r * stride + c], c < block_w ? px(100, -100, 50) : px(-7, -7, -7)));
}

}  // namespace
