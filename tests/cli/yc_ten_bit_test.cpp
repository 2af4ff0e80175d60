// The command's 10-bit <-> YC conversions: the formulas against the 8-bit
// ones, every 10-bit value at identity in every 10-bit format, and the chroma
// filters shared with the 8-bit path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "cli/yc/yc_convert.h"
#include "tests/cli/yc_test_support.h"

namespace {

int word(const uint8_t *p, size_t i) { return p[2 * i] | p[2 * i + 1] << 8; }
void put_word(uint8_t *p, size_t i, int v) {
    p[2 * i] = static_cast<uint8_t>(v);
    p[2 * i + 1] = static_cast<uint8_t>(v >> 8);
}

// The 10-bit formulas as the README gives them, written out here.
struct Formula {
    const char *what;
    int in, yc;  // a 10-bit code and its YC value
};

TEST(YcTenBit, FormulasGiveTheStatedValues) {
    const Formula luma[] = {{"black", 64, 0}, {"white", 940, 4096}, {"zero", 0, -299}, {"top", 1023, 4484}};
    for (const Formula &f : luma) {
        EXPECT_EQ(luma10_to_yc(f.in), f.yc) << f.what;
        EXPECT_EQ(luma10_from_yc(f.yc), f.in) << f.what;
    }
    const Formula chroma[] = {
        {"neutral", 512, 0}, {"low", 64, -2048}, {"high", 960, 2048}, {"zero", 0, -2340}};
    for (const Formula &f : chroma) {
        EXPECT_EQ(chroma10_to_yc(f.in), f.yc) << f.what;
        EXPECT_EQ(chroma10_from_yc(f.yc), f.in) << f.what;
    }
    // Words above 1023 read as 1023; the way back clamps to 0..1023.
    EXPECT_EQ(luma10_to_yc(65535), luma10_to_yc(1023));
    EXPECT_EQ(chroma10_to_yc(40000), chroma10_to_yc(1023));
    const int extremes[] = {-32768, -5000, 9000, 32767};
    for (int v : extremes) {
        EXPECT_EQ(luma10_from_yc(v), v < 0 ? 0 : 1023) << v;
        EXPECT_EQ(chroma10_from_yc(v), v < 0 ? 0 : 1023) << v;
    }
}

// Four times an 8-bit code is the same YC value; every 10-bit code comes back.
TEST(YcTenBit, EveryValueInvertsAndScalesTheEightBitWayIn) {
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(luma10_to_yc(4 * v), luma_to_yc(v)) << v;
        EXPECT_EQ(chroma10_to_yc(4 * v), chroma_to_yc(v)) << v;
    }
    for (int v = 0; v < 1024; ++v) {
        EXPECT_EQ(luma10_from_yc(luma10_to_yc(v)), v) << v;
        EXPECT_EQ(chroma10_from_yc(chroma10_to_yc(v)), v) << v;
        // A margin of a YC step either side (2 for chroma) before a code changes.
        for (int d : {-1, 1}) {
            EXPECT_EQ(luma10_from_yc(luma10_to_yc(v) + d), v) << v << " " << d;
            EXPECT_EQ(chroma10_from_yc(chroma10_to_yc(v) + d), v) << v << " " << d;
        }
    }
}

// Chroma's way back picks the code whose way-in value is nearest, ties to the
// higher code, for integer values and for filtered sums at the shifts the
// filters use; checked against a search of all 1024 codes.
TEST(YcTenBit, ChromaGoesBackToTheNearestCode) {
    for (int shift : {0, 1, 4, 6, 7, 8}) {
        const int64_t lo = int64_t{-2600} << shift, hi = int64_t{2600} << shift;
        const int64_t step = shift > 2 ? (int64_t{1} << (shift - 2)) + 1 : 1;
        for (int64_t sum = lo; sum <= hi; sum += step) {
            int best = 0;
            int64_t best_d = -1;
            for (int code = 0; code < 1024; ++code) {
                const int64_t d = std::abs((int64_t{chroma10_to_yc(code)} << shift) - sum);
                if (best_d < 0 || d <= best_d) {
                    best = code;
                    best_d = d;
                }
            }
            ASSERT_EQ(chroma10_nearest(sum, shift), best) << sum << " >> " << shift;
        }
    }
}

// Noise over a million chroma samples: the linear formula's narrower margin
// failed on such frames, a few samples in a million.
TEST(YcTenBit, LargeNoiseFramesRoundTripExactly) {
    const struct {
        Chroma c;
        int w, h;
    } cases[] = {{Chroma::c420p10, 2048, 1024}, {Chroma::c420p10, 1025, 2047}, {Chroma::c422p10, 1537, 683}};
    uint32_t seed = 70;
    for (const auto &t : cases) {
        const Y4mFrame in = noise_y4m_frame(t.w, t.h, t.c, ++seed);
        std::vector<PIXEL_YC> yc(static_cast<size_t>(t.w) * t.h);
        TestConverter conv(best_yc_kernels(), 4);
        frame_to_yc(&conv.converter, in, t.c, yc.data(), t.w);
        Y4mFrame out;
        yc_to_frame(&conv.converter, yc.data(), t.w, t.w, t.h, t.c, &out);
        EXPECT_TRUE(out.data == in.data) << chroma_tag(t.c) << " " << t.w << "x" << t.h;
    }
}

// Every 10-bit value in every plane, through the scalar code and the
// converter on three threads: 1024 samples a chroma line, so each line of
// each plane holds all of them, in a different order from line to line.
TEST(YcTenBit, EveryTenBitValueRoundTripsExactlyInEveryFormat) {
    for (Chroma c : kTenBitFormats) {
        const int w = 2048, h = 6;
        Y4mFrame f;
        f.sizes = plane_sizes(w, h, c);
        f.data.resize(f.sizes.frame_bytes());
        const int cw = f.sizes.chroma_w;
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x)
                put_word(f.y(), static_cast<size_t>(r) * w + x, (x * 7 + r * 3) % 1024);
        for (int j = 0; j < f.sizes.chroma_h; ++j)
            for (int i = 0; i < cw; ++i) {
                put_word(f.cb(), static_cast<size_t>(j) * cw + i, (i * 5 + j * 11) % 1024);
                put_word(f.cr(), static_cast<size_t>(j) * cw + i, (i * 3 + j * 17 + 100) % 1024);
            }
        for (int threads : {0, 3}) {
            std::vector<PIXEL_YC> yc(static_cast<size_t>(w) * h);
            Y4mFrame back;
            if (threads == 0) {
                frame_to_yc_scalar(f, c, yc.data(), w);
                yc_to_frame_scalar(yc.data(), w, w, h, c, &back);
            } else {
                TestConverter t(best_yc_kernels(), threads);
                frame_to_yc(&t.converter, f, c, yc.data(), w);
                yc_to_frame(&t.converter, yc.data(), w, w, h, c, &back);
            }
            EXPECT_EQ(back.data, f.data) << chroma_tag(c) << " threads " << threads;
            EXPECT_EQ(yc[5].y, luma10_to_yc(word(f.y(), 5))) << chroma_tag(c);
        }
    }
}

// The 10-bit path takes the same chroma filters: four times an 8-bit frame
// goes in as the 8-bit frame does, at sizes odd and even.
TEST(YcTenBit, FourTimesAnEightBitFrameGoesInAsTheEightBitOne) {
    const struct {
        Chroma ten, eight;
    } pairs[] = {
        {Chroma::c444p10, Chroma::c444}, {Chroma::c422p10, Chroma::c422}, {Chroma::c420p10, Chroma::c420}};
    const struct { int w, h; } sizes[] = {{1, 1}, {3, 5}, {37, 23}, {64, 130}};
    uint32_t seed = 40;
    for (const auto &p : pairs) {
        for (const auto &s : sizes) {
            const Y4mFrame eight = noise_y4m_frame(s.w, s.h, p.eight, ++seed);
            Y4mFrame ten;
            ten.sizes = plane_sizes(s.w, s.h, p.ten);
            ten.data.resize(ten.sizes.frame_bytes());
            ASSERT_EQ(ten.data.size(), 2 * eight.data.size());
            for (size_t i = 0; i < eight.data.size(); ++i) put_word(ten.data.data(), i, 4 * eight.data[i]);
            std::vector<PIXEL_YC> a(static_cast<size_t>(s.w) * s.h), b(a.size());
            frame_to_yc_scalar(eight, p.eight, a.data(), s.w);
            frame_to_yc_scalar(ten, p.ten, b.data(), s.w);
            EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(PIXEL_YC)))
                << chroma_tag(p.ten) << " " << s.w << "x" << s.h;
        }
    }
}

}  // namespace
