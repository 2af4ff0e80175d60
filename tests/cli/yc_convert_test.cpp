// The command's 8-bit <-> YC conversions: exact round trips in every format,
// and the chroma filters against a reference written out here, on random
// pictures, through the converter the command uses (vector kernels, bands on
// several threads).
#include "cli/yc/yc_convert.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/cli/yc_test_support.h"

namespace {

// Converts 8-bit frames to YC and back and checks the results byte for byte or against slow
// reference filters. Two tests make the round trip and demand the same bytes; the other two take
// one direction each and compare it with reference_up or reference_down_twice. Those work on one
// axis at a time, described by an Axis that axis_x and axis_y derive from chroma_layout. The
// references carry scaled integers through both axes and divide once at the end, so rounding
// happens in a single place.
const Chroma kSubsampled[] = {Chroma::c422, Chroma::c420jpeg, Chroma::c420mpeg2, Chroma::c420paldv};
struct Size {
    int w, h;
};
// Odd sizes leave the last chroma sample only partly covered by the picture; at 1x1 every
// neighbour a filter reaches for lies outside it.
const Size kSizes[] = {{1, 1}, {2, 2}, {3, 5}, {37, 23}, {64, 130}};

// Rounds towards minus infinity, where C++ division rounds towards zero: -3 / 2 is -1, and the
// correction makes it -2. Positions before the first sample and negative chroma sums depend on
// this.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int clampi(int v, int n) { return v < 0 ? 0 : v >= n ? n - 1 : v; }

// One axis of a chroma layout, for the reference filters.
struct Axis {
    // When cosited, chroma sample i sits on full-resolution sample 2i + offset; otherwise it sits
    // midway between 2i and 2i + 1 and offset is not read.
    bool subsampled, cosited;
    int offset;
};

// Full-resolution sample p from chroma samples: (position, weight) pairs
// summing to 4, as linear interpolation at the layout's sites.
std::vector<std::pair<int, int>> reference_up(Axis a, int p, int n) {
    if (!a.subsampled) return {{p, 4}};
    // The nearer chroma sample is three times as close as the other, hence 3 and 1: p = 5 takes 3
    // of sample 2 and 1 of sample 3. At p = 0 the other index, -1, is clamped, so sample 0 gets
    // all 4.
    if (!a.cosited) return {{clampi(p / 2, n), 3}, {clampi(p % 2 ? p / 2 + 1 : p / 2 - 1, n), 1}};
    const int d = p - a.offset;
    const int below = static_cast<int>(floor_div(d, 2));
    // Compared with 0 because an odd negative d leaves -1, not 1. With offset 1, p = 3 falls on
    // sample 1, p = 4 is halfway between samples 1 and 2, and p = 0 takes sample 0 twice through
    // the clamp.
    if (d % 2 == 0) return {{clampi(below, n), 4}};
    return {{clampi(below, n), 2}, {clampi(below + 1, n), 2}};
}

// Chroma sample i from a full-resolution line, as twice the filtered value
// over the nominal weight sum: the line is extended past its ends by the
// value up-sampling would have put there.
int64_t reference_down_twice(Axis a, int i, const std::vector<int64_t> &u, int64_t *weight_sum) {
    const int L = static_cast<int>(u.size());
    if (!a.subsampled) {
        *weight_sum = 1;
        return 2 * u[i];
    }
    // True when the last chroma sample's site lies beyond the last full-resolution sample.
    // Repeating the end value would then be wrong, because up-sampling had already blended that
    // value with the previous chroma sample.
    const bool short_end = a.cosited ? (a.offset == 1 && L % 2 == 1) : L % 2 == 1;
    const int64_t last = u[L - 1], before = u[L > 1 ? L - 2 : 0];
    // Returns doubled values because the midway case extends by (3 * last - before) / 2, which may
    // be a half. With last 10 and before 6 the line goes on at 12 there, and at 14 in the cosited
    // case. For a line of one sample, before equals last and the extension is flat.
    const auto ext2 = [&](int p) -> int64_t {
        if (p < L || !short_end) return 2 * u[clampi(p, L)];
        return a.cosited ? 2 * (2 * last - before) : 3 * last - before;
    };
    // The negative outer weights cancel what up-sampling mixed in from neighbouring chroma
    // samples, so filtering an up-sampled line gives each sample back exactly. The weights add up
    // to 8 or 4, the value stored in weight_sum.
    const std::vector<int> w = a.cosited ? std::vector<int>{-1, 2, 6, 2, -1} : std::vector<int>{-1, 3, 3, -1};
    const int first = a.cosited ? 2 * i + a.offset - 2 : 2 * i - 1;
    int64_t sum = 0;
    for (size_t k = 0; k < w.size(); ++k) sum += w[k] * ext2(first + static_cast<int>(k));
    *weight_sum = a.cosited ? 8 : 4;
    return sum;
}

Axis axis_x(Chroma c) {
    const ChromaLayout l = chroma_layout(c);
    return {l.shift_x != 0, l.cosited_x, 0};
}
// Cb and Cr may sit on different lines, so the vertical axis depends on the plane; the horizontal
// one does not.
Axis axis_y(Chroma c, bool cr) {
    const ChromaLayout l = chroma_layout(c);
    return {l.shift_y != 0, l.cosited_y, cr ? l.cr_line_offset : l.cb_line_offset};
}

// Every 8-bit value in every plane, through the scalar code and each kernel
// set: 256 samples a line, so each line of each plane holds all of them.
TEST(YcConvert, EveryEightBitValueRoundTripsExactlyInEveryFormat) {
    std::vector<const YcKernels *> sets = runnable_kernels();
    // The null entry stands for the scalar code.
    sets.insert(sets.begin(), nullptr);
    for (Chroma c : kAllFormats) {
        const int w = 512, h = 6;
        Y4mFrame f;
        f.sizes = plane_sizes(w, h, c);
        f.data.resize(f.sizes.frame_bytes());
        // The multipliers of x and i are odd, so 256 consecutive samples modulo 256 take every
        // value once; the row terms only shift where each one falls.
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x) f.y()[r * w + x] = static_cast<uint8_t>(x * 7 + r * 3);
        for (int j = 0; j < f.sizes.chroma_h; ++j)
            for (int i = 0; i < f.sizes.chroma_w; ++i) {
                f.cb()[j * f.sizes.chroma_w + i] = static_cast<uint8_t>(i * 5 + j * 11);
                f.cr()[j * f.sizes.chroma_w + i] = static_cast<uint8_t>(i * 3 + j * 17 + 100);
            }
        for (const YcKernels *k : sets) {
            const char *name = k ? k->name : "scalar";
            std::vector<PIXEL_YC> yc(static_cast<size_t>(w) * h);
            YcConverter converter;
            converter.kernels = k;
            frame_to_yc(&converter, f, c, yc.data(), w);
            Y4mFrame back;
            yc_to_frame(&converter, yc.data(), w, w, h, c, &back);
            EXPECT_EQ(back.data, f.data) << chroma_tag(c) << " " << name;
            // A round trip would also pass if both directions shared an error that cancels, so one
            // luma sample, of value 7, is pinned to luma_to_yc.
            EXPECT_EQ(yc[1].y, luma_to_yc(f.y()[1])) << chroma_tag(c) << " " << name;
        }
    }
}

TEST(YcConvert, UnchangedFramesRoundTripExactlyInEveryFormat) {
    for (Chroma c : every_format()) {
        for (const Size &s : kSizes) {
            const Y4mFrame in = noise_y4m_frame(s.w, s.h, c, 11);
            // Lines are three pixels longer than the picture is wide, so code that confuses stride
            // with width fails.
            std::vector<PIXEL_YC> yc(static_cast<size_t>(s.w + 3) * s.h);
            TestConverter t(best_yc_kernels(), 3);
            frame_to_yc(&t.converter, in, c, yc.data(), s.w + 3);
            Y4mFrame out;
            yc_to_frame(&t.converter, yc.data(), s.w + 3, s.w, s.h, c, &out);
            EXPECT_EQ(out.data, in.data) << chroma_tag(c) << " " << s.w << "x" << s.h;
        }
    }
}

TEST(YcConvert, UpsamplingMatchesTheReferenceInterpolation) {
    // A fixed seed gives the same sizes and pictures on every run.
    std::mt19937 rng(5);
    for (Chroma c : kSubsampled) {
        for (int trial = 0; trial < 6; ++trial) {
            const int w = 1 + static_cast<int>(rng() % 150), h = 1 + static_cast<int>(rng() % 150);
            const Y4mFrame in = noise_y4m_frame(w, h, c, static_cast<uint32_t>(rng()));
            std::vector<PIXEL_YC> yc(static_cast<size_t>(w) * h);
            TestConverter t(best_yc_kernels(), 1 + trial % 3);
            frame_to_yc(&t.converter, in, c, yc.data(), w);
            const PlaneSizes &s = in.sizes;
            for (int plane = 0; plane < 2; ++plane) {
                const uint8_t *src = plane ? in.cr() : in.cb();
                for (int r = 0; r < h; ++r) {
                    for (int x = 0; x < w; ++x) {
                        int64_t sum = 0;
                        for (auto [py, wy] : reference_up(axis_y(c, plane == 1), r, s.chroma_h))
                            for (auto [px, wx] : reference_up(axis_x(c), x, s.chroma_w))
                                sum += wy * wx * chroma_to_yc(src[py * s.chroma_w + px]);
                        const PIXEL_YC &p = yc[static_cast<size_t>(r) * w + x];
                        // The weights of the two axes multiply to a total of 16; adding 8 before
                        // the floor rounds to nearest with halves going up, so a sum of -24 gives
                        // -1.
                        ASSERT_EQ(plane ? p.cr : p.cb, floor_div(sum + 8, 16))
                            << chroma_tag(c) << " " << w << "x" << h << " at " << x << "," << r;
                    }
                }
            }
        }
    }
}

TEST(YcConvert, DownsamplingMatchesTheReferenceFilter) {
    std::mt19937 rng(9);
    for (Chroma c : kSubsampled) {
        for (int trial = 0; trial < 6; ++trial) {
            const int w = 1 + static_cast<int>(rng() % 150), h = 1 + static_cast<int>(rng() % 150);
            // These pixels do not come from up-sampling, so the filter weights show in the result
            // instead of cancelling out.
            const std::vector<PIXEL_YC> yc = noise_yc(w, h, static_cast<uint32_t>(rng()));
            Y4mFrame out;
            TestConverter t(best_yc_kernels(), 1 + trial % 4);
            yc_to_frame(&t.converter, yc.data(), w, w, h, c, &out);
            const PlaneSizes &s = out.sizes;
            for (int plane = 0; plane < 2; ++plane) {
                for (int j = 0; j < s.chroma_h; ++j) {
                    // Vertical filter per column first, then horizontal.
                    std::vector<int64_t> column(static_cast<size_t>(h)), row(static_cast<size_t>(w));
                    int64_t wv = 1, wh = 1;
                    for (int x = 0; x < w; ++x) {
                        for (int r = 0; r < h; ++r) {
                            const PIXEL_YC &p = yc[static_cast<size_t>(r) * w + x];
                            column[static_cast<size_t>(r)] = plane ? p.cr : p.cb;
                        }
                        // Kept undivided, as twice the filtered value times wv, so the horizontal
                        // pass works on exact numbers.
                        row[static_cast<size_t>(x)] =
                            reference_down_twice(axis_y(c, plane == 1), j, column, &wv);
                    }
                    const uint8_t *got = (plane ? out.cr() : out.cb()) + static_cast<size_t>(j) * s.chroma_w;
                    for (int i = 0; i < s.chroma_w; ++i) {
                        const int64_t twice = reference_down_twice(axis_x(c), i, row, &wh);
                        const int64_t d = 4 * wv * wh;  // both axes doubled
                        // Rounds twice / d to nearest, halves up. With wv and wh both 4, flat
                        // chroma of 10 gives 80 in row, 640 in twice and 64 in d; (1280 + 64) /
                        // 128 floors to 10.
                        ASSERT_EQ(got[i], chroma_from_yc(static_cast<int>(floor_div(2 * twice + d, 2 * d))))
                            << chroma_tag(c) << " " << w << "x" << h << " at " << i << "," << j;
                    }
                }
            }
            // Luma is not filtered, so each sample depends on its own pixel alone.
            for (int n = 0; n < w * h; ++n) ASSERT_EQ(out.y()[n], luma_from_yc(yc[static_cast<size_t>(n)].y));
        }
    }
}

}  // namespace
