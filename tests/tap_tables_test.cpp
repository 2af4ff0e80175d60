// Tap tables built for plans made from hand-set margins: the weights and
// indices worked out by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "resample/axis_plan.h"
#include "resample/taps.h"
#include "tests/support/allocation_guard.h"

namespace {

// The tables must exist before they are filled, so a failed allocation skips the build. Whatever
// the result, the caller frees the plan.
bool build_tables(AXIS_PLAN *plan) {
    AXIS_PLAN *plans[1] = {plan};
    int32_t threads = 0;
    return alloc_tap_tables(plan) && build_taps_of(plans, 1, nullptr, &threads);
}

// One axis of src_len pixels with margins lead and trail, to out_len samples.
struct BuiltTables {
    AXIS_PLAN plan{};
    bool ok = false;
    BuiltTables(int32_t src_len, int32_t out_len, double lead, double trail) {
        fill_axis_plan(&plan, src_len, lead, trail, out_len, out_len, 1, out_len);
        ok = build_tables(&plan);
    }
    ~BuiltTables() { free_tap_tables(&plan); }
    // Copies one row of plan.taps entries, so it needs a built plan and i below out_len.
    std::vector<int32_t> weights(int i) const { return {plan.weights[i], plan.weights[i] + plan.taps}; }
    std::vector<int32_t> indices(int i) const { return {plan.indices[i], plan.indices[i] + plan.taps}; }
    int weight_sum(int i) const {
        int sum = 0;
        for (int k = 0; k < plan.taps; ++k) sum += plan.weights[i][k];
        return sum;
    }
    int nonzero_taps(int i) const {
        int n = 0;
        for (int k = 0; k < plan.taps; ++k) n += plan.weights[i][k] != 0;
        return n;
    }
};

// At ratio 1 the support is 3, which gives 1 + 6 = 7 taps. Sample i is centred on pixel i, so its
// window starts at i - 2, held at 0. For i = 5 it starts at 3 and tap 2 is pixel 5 itself; the
// other taps lie whole pixels away, where the kernel is zero to rounding and truncates to 0.
TEST(TapTables, IdentityHasOneFullTapAtItsOwnIndex) {
    BuiltTables t(20, 20, 0.0, 0.0);
    ASSERT_TRUE(t.ok);
    ASSERT_EQ(t.plan.taps, 7);
    for (int i = 0; i < 20; ++i) {
        const int first = i >= 2 ? i - 2 : 0;
        for (int k = 0; k < 7; ++k) {
            EXPECT_EQ(t.indices(i)[k], first + k) << "i=" << i << " k=" << k;
            EXPECT_EQ(t.weights(i)[k], first + k == i ? 65536 : 0) << "i=" << i << " k=" << k;
        }
    }
}

// Sample 0 is centred at 0.25, so its window would start before pixel 0 and is moved there. The
// taps then lie 0.25, 1.25 and 2.25 pixels from the centre, and the rest at 3 or more. Normalising
// over these three alone lifts the first above 65536; together they still make 74098 - 11061 +
// 2499 = 65536.
TEST(TapTables, DoubleSizeLeansOnPixelZeroAtTheLeadingEdge) {
    BuiltTables t(10, 20, 0.0, 0.0);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.indices(0), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(t.weights(0), (std::vector<int32_t>{74098, -11061, 2499, 0, 0, 0, 0}));
}

TEST(TapTables, HalfPixelShiftTruncatesEachWeightWithoutCorrection) {
    BuiltTables t(20, 20, 0.5, -0.5);
    ASSERT_TRUE(t.ok);
    const std::vector<int32_t> expected = {1602, -8904, 40069, 40069, -8904, 1602, 0};
    // Only samples whose six weighted taps all lie inside the source: i = 2 starts at pixel 0, and
    // i = 16 ends its weights at pixel 19.
    for (int i = 2; i <= 20 - 4; ++i) {
        EXPECT_EQ(t.weights(i), expected) << "i=" << i;
        EXPECT_EQ(t.indices(i), (std::vector<int32_t>{i - 2, i - 1, i, i + 1, i + 2, i + 3, i + 4}));
        EXPECT_EQ(t.weight_sum(i), 65534);
    }
}

TEST(TapTables, TapsPastTheTrailingEdgeKeepTheirIndexAndWeighNothing) {
    BuiltTables t(10, 10, 0.5, -0.5);
    ASSERT_TRUE(t.ok);
    for (int i = 0; i < 10; ++i) {
        for (int k = 0; k < t.plan.taps; ++k) {
            const int index = t.plan.indices[i][k];
            EXPECT_EQ(index, t.plan.indices[i][0] + k);
            if (index >= 10) {
                EXPECT_EQ(t.plan.weights[i][k], 0) << "i=" << i << " index=" << index;
            }
        }
    }
    EXPECT_EQ(t.indices(9).back(), 13);  // first 7, recorded past the end
}

// Taps number 1 + 6 / ratio with the fraction dropped, so ratio 0.5 gives 13. The kernel is not
// stretched along with the window: taps stay one pixel apart and weigh nothing from 3 pixels out,
// which leaves room for 6 at most.
TEST(TapTables, ReductionsGetMoreTapsButTheSameThreeLobeKernel) {
    struct Case {
        double ratio;
        int taps;
    } cases[] = {{0.5, 13}, {1.0 / 3.0, 19}, {0.125, 49}};
    for (const Case &c : cases) {
        BuiltTables t(400, static_cast<int>(400 * c.ratio), 0.0, 0.0);
        ASSERT_TRUE(t.ok);
        EXPECT_EQ(t.plan.taps, c.taps);
        for (int i = 0; i < t.plan.out_len; ++i) {
            EXPECT_LE(t.nonzero_taps(i), 6) << "ratio=" << c.ratio << " i=" << i;
        }
    }
}

TEST(TapTables, WindowWhollyOutsideTheSourceGetsNoWeight) {
    // A leading margin of -100 puts the first samples' windows far before pixel 0.
    BuiltTables t(64, 64, -100.0, 0.0);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.nonzero_taps(0), 0);
    // Truncation takes less than one unit from each weighted tap, so 8 is wide enough for six of
    // them.
    EXPECT_NEAR(t.weight_sum(63), 65536, 8);  // windows inside the source are normal
}

// Each round fails the next allocation in turn, until a round asks for fewer than fail_at and so
// builds undisturbed. That round ends the loop.
TEST(TapTables, EveryAllocationFailureIsReportedAndFreesWhatWasTaken) {
    // A reduction to 5 samples: one block of tables, then the scratch row of
    // the one thread that builds them.
    for (int fail_at = 1;; ++fail_at) {
        AXIS_PLAN plan{};
        fill_axis_plan(&plan, 10, 0.0, 0.0, 5, 5, 1, 5);
        const AllocationGuard allocations(fail_at);
        const bool ok = build_tables(&plan);
        // Read after the build: a count that reached fail_at means the failing allocation was
        // really asked for, so the build must have reported it.
        const bool failed = allocations.count() >= fail_at;
        EXPECT_EQ(ok, !failed) << "allocation " << fail_at;
        free_tap_tables(&plan);  // leaks would show under LeakSanitizer
        EXPECT_EQ(plan.weights, nullptr);
        EXPECT_EQ(plan.indices, nullptr);
        if (!failed) break;
    }
}

}  // namespace
