// The tap-table rule computed the plain way, in double with std::sin and
// pi = 4 atan(1), next to the tables build_taps_of makes, on plans the plan
// rule fills from margins: hand-picked ones and a few hundred seeded random ones (enlargements, reductions,
// sub-pixel starts, windows past either edge). Indices must be equal and weights within one unit, with only
// the differences listed at compare_row, none of which changes an output pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "resample/axis_plan.h"
#include "resample/taps.h"

namespace {

const double kPi = 4.0 * std::atan(1.0);
const double kEpsilon = 2.220446049250313e-16;
const double kNearInteger = 1e-6;  // of a 16.16 unit

// One axis as the keys give it: the source length, the output length and
// both margins.
struct Plan {
    int32_t src_len;
    int32_t out_len;
    double lead;
    double trail;
};

// The plan the plug-in makes of it (fill_axis_plan): the span kept, with
// overlapping margins shrunk, and the window the tables are built for.
AXIS_PLAN rule_plan(const Plan &p) {
    AXIS_PLAN plan{};
    fill_axis_plan(&plan, p.src_len, p.lead, p.trail, p.out_len, p.out_len, 1, p.out_len);
    return plan;
}

std::string describe(const AXIS_PLAN &p) {
    char text[160];
    std::snprintf(text, sizeof text, "src_len %d out_len %d crop_start %.17g crop_len %.17g", p.src_len,
                  p.out_len, p.crop_start, p.crop_len);
    return text;
}

// The geometry the rule derives from the span a plan keeps, worked out here
// again; its window is not cut to the source.
struct Geometry {
    double ratio, scale, support;
    int64_t taps;
};

Geometry geometry_of(const AXIS_PLAN &p) {
    Geometry g;
    g.ratio = p.out_len / p.crop_len;
    g.scale = g.ratio < 1.0 ? g.ratio : 1.0;
    g.support = 3.0 / g.scale;
    g.taps = static_cast<int64_t>(1.0 - std::trunc(-2.0 * g.support));
    return g;
}

double lanczos3(double x) {
    const double px = kPi * x;
    return std::sin(px) * std::sin(px / 3.0) / (px * px / 3.0);
}

// Output sample i's window by the rule: its first index, and its weights in
// 16.16 truncated toward zero (and before the truncation), or none when they
// sum to 0 (0/0 by the rule).
struct Window {
    int64_t first = 0;
    bool sums_to_zero = false;
    bool in_range = true;  // every weight fits 32 bits
    std::vector<int64_t> weights;
    std::vector<double> scaled;  // w / s * 65536
};

Window reference_window(const AXIS_PLAN &p, const Geometry &g, int32_t i) {
    Window out;
    const double c = (i + 0.5) / g.ratio + p.crop_start;
    const double v = c - g.support + 0.5;
    out.first = v > 0 ? static_cast<int64_t>(std::trunc(v)) : 0;
    double x = static_cast<double>(out.first) - c + 0.5;
    std::vector<double> w(static_cast<size_t>(g.taps));
    double s = 0.0;
    for (int64_t k = 0; k < g.taps; ++k) {
        if (out.first + k >= p.src_len)
            w[k] = 0.0;
        else if (std::fabs(x) < kEpsilon)
            w[k] = 1.0;
        else if (std::fabs(x) >= 3.0)
            w[k] = 0.0;
        else
            w[k] = lanczos3(x);
        s += w[k];
        x += 1.0;
    }
    out.sums_to_zero = s == 0.0;
    for (int64_t k = 0; k < g.taps && !out.sums_to_zero; ++k) {
        const double scaled = w[k] / s * 65536.0;
        out.in_range = out.in_range && std::fabs(scaled) < 2147483648.0;
        out.weights.push_back(out.in_range ? static_cast<int64_t>(std::trunc(scaled)) : 0);
        out.scaled.push_back(scaled);
    }
    return out;
}

// The project's tables for the plan.
struct ProjectTables {
    AXIS_PLAN plan;
    bool ok = false;
    explicit ProjectTables(const AXIS_PLAN &rule) : plan(rule) {
        AXIS_PLAN *plans[1] = {&plan};
        int32_t threads = 0;
        ok = alloc_tap_tables(&plan) && build_taps_of(plans, 1, nullptr, &threads);
    }
    ~ProjectTables() { free_tap_tables(&plan); }
    ProjectTables(const ProjectTables &) = delete;
    ProjectTables &operator=(const ProjectTables &) = delete;
};

// Which of the accepted differences the plans met, so that a change to the
// plans drawn cannot quietly leave one of them unchecked.
struct Met {
    bool cut_taps = false;
    bool clamped_first = false;
    bool zero_sum = false;
};

// Compares row i; returns an empty string or what differs. The differences
// accepted, and why they change no output:
// - The plan cuts the window to src_len taps. A window never starts before
//   pixel 0, so tap k >= src_len has an index >= src_len and weighs 0: the
//   taps cut off must all be 0 here.
// - A window wholly past the trailing edge starts at src_len instead of its
//   own first index: all its taps lie past the edge either way and weigh 0.
// - A window whose weights sum to 0 (wholly outside the source) gets all-zero
//   weights; the rule divides 0 by 0 there and has no weight to truncate.
// - The kernel runs on the project's own sine, within 1 ulp of the true sine,
//   so a truncated weight may land one unit either side of std::sin's. A
//   last-bit difference moves the scaled weight by some 1e-10 of a unit, so
//   the unit is accepted only where the rule's scaled weight lies within
//   kNearInteger of a whole number: a rounding change elsewhere still shows.
std::string compare_row(const AXIS_PLAN &p, const Geometry &g, const AXIS_PLAN &plan, int32_t i, Met *met) {
    const Window ref = reference_window(p, g, i);
    const int32_t *indices = plan.indices[i];
    const int32_t *weights = plan.weights[i];
    const int64_t expected_first = std::min<int64_t>(ref.first, p.src_len);
    auto where = [&](int64_t k) {
        return "sample " + std::to_string(i) + " tap " + std::to_string(k) + " (rule: first " +
               std::to_string(ref.first) + ", " + std::to_string(g.taps) +
               " taps; table: " + std::to_string(plan.taps) + " taps): ";
    };
    if (!ref.in_range) return where(0) + "a weight of the rule does not fit 32 bits";
    met->clamped_first = met->clamped_first || expected_first != ref.first;
    met->cut_taps = met->cut_taps || plan.taps < g.taps;
    met->zero_sum = met->zero_sum || ref.sums_to_zero;
    for (int64_t k = 0; k < plan.taps; ++k) {
        if (indices[k] != expected_first + k)
            return where(k) + "index " + std::to_string(indices[k]) + ", expected " +
                   std::to_string(expected_first + k);
        const int64_t expected = ref.sums_to_zero ? 0 : ref.weights[k];
        const int64_t diff = weights[k] - expected;
        const bool near_integer =
            !ref.sums_to_zero && std::fabs(ref.scaled[k] - std::round(ref.scaled[k])) < kNearInteger;
        if (diff != 0 && !(near_integer && (diff == 1 || diff == -1))) {
            char scaled[40] = "none";
            if (!ref.sums_to_zero) std::snprintf(scaled, sizeof scaled, "%.17g", ref.scaled[k]);
            return where(k) + "weight " + std::to_string(weights[k]) + ", expected " +
                   std::to_string(expected) + " (" + scaled + " before truncation)";
        }
    }
    for (int64_t k = plan.taps; k < g.taps && !ref.sums_to_zero; ++k)
        if (ref.weights[k] != 0)
            return where(k) + "cut off with weight " + std::to_string(ref.weights[k]) + " by the rule";
    return "";
}

// Compares the whole table; returns an empty string or the first mismatch
// with the plan's numbers.
std::string compare_tables(const Plan &margins, Met *met) {
    const AXIS_PLAN p = rule_plan(margins);
    if (p.taps == 0) return describe(p) + ": the rule left no window";
    const Geometry g = geometry_of(p);
    ProjectTables t(p);
    if (!t.ok) return describe(p) + ": build_taps_of failed";
    for (int32_t i = 0; i < p.out_len; ++i) {
        const std::string diff = compare_row(p, g, t.plan, i, met);
        if (!diff.empty()) return describe(p) + ": " + diff;
    }
    return "";
}

// The margins of a plan as the keys give them: whole pixels plus hundredths.
double margin(int whole, int hundredths) { return static_cast<double>(whole) + hundredths * 0.01; }

Plan random_plan(std::mt19937 &rng) {
    auto any = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto real = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const int32_t src_len = any(0, 4) == 0 ? any(1, 16) : any(1, 2048);
    const int part = std::max(0, src_len / 3);
    double lead = 0.0, trail = 0.0;
    switch (any(0, 11)) {
        case 0:
            break;
        case 1:
        case 2:
        case 3:  // inside the frame, in hundredths
            lead = margin(any(0, part), any(0, 99));
            trail = margin(any(0, part), any(0, 99));
            break;
        case 4:  // a blend of two keys: any fraction
            lead = real(0.0, part);
            trail = real(0.0, part);
            break;
        case 5:  // windows before the leading edge
            lead = -real(0.01, src_len + 10.0);
            trail = margin(any(0, part), any(0, 99));
            break;
        case 6:  // windows past the trailing edge
            lead = margin(any(0, part), any(0, 99));
            trail = -real(0.01, src_len + 10.0);
            break;
        case 7:  // past both edges
            lead = -real(0.01, 20.0);
            trail = -real(0.01, 20.0);
            break;
        case 8: {  // windows wholly past the trailing edge
            lead = src_len + real(0.0, 40.0);
            trail = -(lead - src_len) - real(0.5, 40.0);
            break;
        }
        case 9: {  // a span of exactly zero: every sample at the leading margin
            const int whole = any(0, src_len);
            lead = whole;
            trail = src_len - whole;
            break;
        }
        case 10:  // overlapping margins
            lead = real(0.0, src_len);
            trail = src_len - lead + real(0.01, 30.0);
            break;
        default:  // a span of well under a pixel
            lead = margin(any(0, std::max(0, src_len - 1)), any(0, 99));
            trail = std::max(0.0, src_len - lead - real(0.001, 1.0));
            break;
    }
    const double crop_len = std::max(1.0, src_len - (lead + trail));
    int32_t out_len = any(1, 2048);
    if (any(0, 1)) {  // enlargements up to 8x and reductions down to 1/16 of the span
        const double factor = std::exp2(real(-4.0, 3.0));
        out_len = static_cast<int32_t>(std::clamp(std::round(crop_len * factor), 1.0, 2048.0));
    }
    return Plan{src_len, out_len, lead, trail};
}

TEST(TapReference, HandPickedPlansFollowTheRule) {
    const Plan plans[] = {
        {1, 1, 0.0, 0.0},       // one pixel
        {64, 64, 0.0, 0.0},     // identity: exact centres, |x| below epsilon
        {64, 64, 5.0, 0.0},     // whole-pixel shift
        {10, 20, 0.0, 0.0},     // exactly twice the size
        {400, 200, 0.0, 0.0},   // exactly half
        {99, 63, 0.0, 0.0},     // 7/11
        {50, 50, 0.5, 0.5},     // half a pixel
        {1, 2048, 0.0, 0.0},    // one pixel spread over the widest output
        {2048, 1, 0.0, 0.0},    // the widest source to one sample: a window cut to the source
        {64, 64, -100.0, 0.0},  // the first samples wholly before the leading edge
        {64, 64, 90.0, -36.0},  // every sample wholly past the trailing edge
        {40, 48, 20.0, 20.0},   // no span at all
        {40, 48, 35.0, 25.0},   // overlapping margins, shrunk to one pixel
        {2048, 2048, 0.37, 0.43},
    };
    for (const Plan &p : plans) {
        Met met;
        EXPECT_EQ(compare_tables(p, &met), "");
    }
}

TEST(TapReference, RandomPlansFollowTheRule) {
    std::mt19937 rng(20240611);
    Met met;
    for (int n = 0; n < 400; ++n) {
        const Plan p = random_plan(rng);
        const std::string diff = compare_tables(p, &met);
        if (!diff.empty()) {
            ADD_FAILURE() << "plan " << n << ": " << diff;
            return;  // the first mismatch only
        }
    }
    EXPECT_TRUE(met.cut_taps);
    EXPECT_TRUE(met.clamped_first);
    EXPECT_TRUE(met.zero_sum);
}

}  // namespace
