// The vector conversions against the scalar ones: each row kernel on every
// input value and at every short length (with buffers of exactly the length
// they may touch, so that the sanitizer build sees any stray access), and
// whole frames of random and odd sizes in every format, kernel set and
// number of threads, compared byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "cli/yc/chroma_taps.h"
#include "tests/cli/yc_test_support.h"

namespace {

// Lengths that run the scalar tails, one vector, a vector and a tail, and many.
std::vector<int> row_lengths() {
    std::vector<int> n;
    for (int i = 1; i <= 70; ++i) n.push_back(i);
    n.push_back(1000);
    return n;
}

// The n values of `all` starting at `from`, wrapping around.
template <class T>
std::vector<T> slice(const std::vector<T> &all, size_t from, int n, int pad = 0) {
    // The pad elements after the n values stay zero. The tests ask for kRowPad on the YC rows a
    // kernel reads, and for no pad on 8-bit rows, which end exactly at n.
    std::vector<T> out(static_cast<size_t>(n + pad));
    // The modulo lets a start past the end, or a run longer than `all`, wrap: for the 256 bytes,
    // from = 490 begins at 490 % 256 = 234 and is back at 0 from index 22.
    for (int i = 0; i < n; ++i)
        out[static_cast<size_t>(i)] = all[(from + static_cast<size_t>(i)) % all.size()];
    return out;
}

std::vector<uint8_t> every_byte() {
    std::vector<uint8_t> v(256);
    for (int i = 0; i < 256; ++i) v[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    return v;
}

std::vector<short> every_short() {
    std::vector<short> v(65536);
    for (int i = 0; i < 65536; ++i) v[static_cast<size_t>(i)] = static_cast<short>(i - 32768);
    return v;
}

// Checks the four one-channel kernels of each table, element by element, against the scalar
// function for a single value. The start of each slice moves with n, so a given place in a vector
// meets different values from one length to the next.
TEST(YcKernels, SampleFormulasHoldForEveryValueAndLength) {
    const std::vector<uint8_t> bytes = every_byte();
    const std::vector<short> shorts = every_short();
    for (const YcKernels *k : runnable_kernels()) {
        std::vector<int> lengths = row_lengths();
        // At 65536 elements the 16-bit rows hold each short exactly once and the byte rows each
        // byte 256 times, so this length covers the values and the shorter ones cover the tails.
        lengths.push_back(65536);
        for (int n : lengths) {
            const std::vector<uint8_t> in8 = slice(bytes, static_cast<size_t>(n) * 7, n);
            // The YC outputs carry kRowPad spare elements that a kernel may write. The 8-bit
            // outputs below are exactly n long, so one byte too many runs off the end of the
            // allocation.
            std::vector<short> y(static_cast<size_t>(n + kRowPad)), c(static_cast<size_t>(n + kRowPad));
            k->luma_to_yc(in8.data(), n, y.data());
            k->chroma_to_yc(in8.data(), n, c.data());
            const std::vector<short> in16 = slice(shorts, static_cast<size_t>(n) * 13, n, kRowPad);
            std::vector<uint8_t> y8(static_cast<size_t>(n)), c8(static_cast<size_t>(n));
            k->luma_from_yc(in16.data(), n, y8.data());
            k->chroma_from_yc(in16.data(), n, c8.data());
            for (int i = 0; i < n; ++i) {
                const size_t at = static_cast<size_t>(i);
                ASSERT_EQ(y[at], luma_to_yc(in8[at])) << k->name << " n=" << n << " i=" << i;
                ASSERT_EQ(c[at], chroma_to_yc(in8[at])) << k->name << " n=" << n << " i=" << i;
                ASSERT_EQ(y8[at], luma_from_yc(in16[at])) << k->name << " n=" << n << " y=" << in16[at];
                ASSERT_EQ(c8[at], chroma_from_yc(in16[at])) << k->name << " n=" << n << " c=" << in16[at];
            }
        }
    }
}

// pack, unpack, and unpack_luma where a table has it.
TEST(YcKernels, PackAndUnpackTouchExactlyTheirPixels) {
    const std::vector<short> shorts = every_short();
    for (const YcKernels *k : runnable_kernels()) {
        for (int n : row_lengths()) {
            // Different starts give the channels different values at each index, so a swapped
            // channel shows: at index 0, y is -32763, cb is -31769 and cr is -1431.
            const std::vector<short> y = slice(shorts, 5, n, kRowPad), cb = slice(shorts, 999, n, kRowPad);
            const std::vector<short> cr = slice(shorts, 31337, n, kRowPad);
            std::vector<short> pixels(3 * static_cast<size_t>(n));
            k->pack(y.data(), cb.data(), cr.data(), n, pixels.data(), nullptr);
            std::vector<short> y2(static_cast<size_t>(n + kRowPad)), cb2(y2.size()), cr2(y2.size());
            k->unpack(pixels.data(), n, y2.data(), cb2.data(), cr2.data(), nullptr);
            std::vector<uint8_t> y8(static_cast<size_t>(n));
            std::vector<short> cb3(y2.size()), cr3(y2.size());
            // This entry may be null in a table. It combines unpack with luma_from_yc, so its luma
            // is compared with the scalar formula and its chroma with the rows that were packed.
            if (k->unpack_luma) k->unpack_luma(pixels.data(), n, y8.data(), cb3.data(), cr3.data(), nullptr);
            for (int i = 0; i < n; ++i) {
                const size_t at = static_cast<size_t>(i);
                ASSERT_EQ(pixels[3 * at], y[at]) << k->name << " n=" << n << " i=" << i;
                ASSERT_EQ(pixels[3 * at + 1], cb[at]) << k->name << " n=" << n << " i=" << i;
                ASSERT_EQ(pixels[3 * at + 2], cr[at]) << k->name << " n=" << n << " i=" << i;
                ASSERT_EQ(y2[at], y[at]);
                ASSERT_EQ(cb2[at], cb[at]);
                ASSERT_EQ(cr2[at], cr[at]);
                if (!k->unpack_luma) continue;
                ASSERT_EQ(y8[at], luma_from_yc(y[at])) << k->name << " n=" << n << " i=" << i;
                ASSERT_EQ(cb3[at], cb[at]);
                ASSERT_EQ(cr3[at], cr[at]);
            }
        }
    }
}

// The vertical chroma filters with random sums as large as decimated rows get.
TEST(YcKernels, ChromaFinishingMatchesTheScalarSums) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int32_t> sum(-800000, 800000);
    for (const YcKernels *k : runnable_kernels()) {
        for (int n : row_lengths()) {
            std::vector<std::vector<int32_t>> rows(5, std::vector<int32_t>(static_cast<size_t>(n)));
            // The random shift of 0 to 7 brings in small sums too, as 800000 >> 7 is 6250, so
            // results inside the 8-bit range occur as well as sums far beyond it.
            for (auto &r : rows)
                for (int32_t &v : r) v = sum(rng) >> (rng() % 8);
            const int32_t *p[5] = {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data(),
                                   rows[4].data()};
            std::vector<uint8_t> one(static_cast<size_t>(n)), four(one.size()), five(one.size());
            const int shift = 3 + static_cast<int>(rng() % 5);
            k->finish(p[0], n, shift, one.data());
            // All five rows are passed, but the expected value uses only the first four, with
            // weights -1, 3, 3, -1 that add up to 4. The cosited weights -1, 2, 6, 2, -1 use all
            // five and add up to 8.
            k->finish_centred(p, n, shift, four.data());
            k->finish_cosited(p, n, shift, five.data());
            // Adds half the divisor before the shift, so a tie rounds up: with shift 3, a sum of
            // 12 gives (12 + 4) >> 3 = 2 and -12 gives (-12 + 4) >> 3 = -1. The conversion to 8
            // bits comes after this rounding.
            const auto expect = [&](int64_t s) {
                return chroma_from_yc(static_cast<int>((s + (1 << (shift - 1))) >> shift));
            };
            for (int i = 0; i < n; ++i) {
                const size_t at = static_cast<size_t>(i);
                const int64_t a = p[0][at], b = p[1][at], c = p[2][at], d = p[3][at], e = p[4][at];
                ASSERT_EQ(one[at], expect(a)) << k->name << " n=" << n;
                ASSERT_EQ(four[at], expect(-a + 3 * b + 3 * c - d)) << k->name << " n=" << n;
                ASSERT_EQ(five[at], expect(-a + 2 * b + 6 * c + 2 * d - e)) << k->name << " n=" << n;
            }
        }
    }
}

struct Geometry {
    int w, h;
};

// Edges of every kind (1 to 3 lines, odd and even, one vector and a tail),
// sizes that split into several bands, and random ones.
std::vector<Geometry> test_sizes() {
    std::vector<Geometry> sizes = {{1, 1},   {1, 2},   {2, 1},  {2, 2},    {3, 3},    {1, 9},   {9, 1},
                                   {4, 7},   {5, 4},   {8, 8},  {9, 9},    {15, 17},  {16, 16}, {17, 15},
                                   {31, 33}, {33, 31}, {64, 3}, {65, 130}, {130, 65}, {96, 260}};
    std::mt19937 rng(17);
    for (int n = 0; n < 12; ++n)
        sizes.push_back({1 + static_cast<int>(rng() % 300), 1 + static_cast<int>(rng() % 300)});
    return sizes;
}

TEST(YcConvert, VectorConversionsGiveTheScalarConversionsBytes) {
    uint32_t seed = 1;
    for (const YcKernels *k : runnable_kernels()) {
        for (int threads : {1, 3}) {
            // One converter serves every size and format below, so whatever it keeps between
            // frames has to cope with larger and smaller frames following each other.
            TestConverter t(k, threads);
            for (const Geometry &g : test_sizes()) {
                for (Chroma c : every_format()) {
                    const std::string what = std::string(k->name) + " " + std::to_string(threads) +
                                             " threads " + chroma_tag(c) + " " + std::to_string(g.w) + "x" +
                                             std::to_string(g.h);
                    // The seed starts at 1 and goes up by two for each format, so it is odd here
                    // and every row has one or three pixels beyond w.
                    const int stride = g.w + static_cast<int>(seed % 4);
                    // In: what is outside w x h keeps its marker value.
                    const Y4mFrame in = noise_y4m_frame(g.w, g.h, c, ++seed);
                    std::vector<PIXEL_YC> scalar(static_cast<size_t>(stride) * g.h, PIXEL_YC{7, 7, 7}),
                        fast = scalar;
                    frame_to_yc_scalar(in, c, scalar.data(), stride);
                    frame_to_yc(&t.converter, in, c, fast.data(), stride);
                    ASSERT_EQ(0, std::memcmp(scalar.data(), fast.data(), scalar.size() * sizeof(PIXEL_YC)))
                        << what;

                    // Out, from unchanged pictures and from noise with extremes.
                    const std::vector<PIXEL_YC> noise = noise_yc(stride, g.h, ++seed, true);
                    // Both paths read the same YC picture, so a difference here comes from the way
                    // back alone. The noise is made as wide as the stride, which gives both
                    // sources the same row spacing.
                    for (const std::vector<PIXEL_YC> *src :
                         std::initializer_list<const std::vector<PIXEL_YC> *>{&scalar, &noise}) {
                        Y4mFrame out_scalar, out_fast;
                        yc_to_frame_scalar(src->data(), stride, g.w, g.h, c, &out_scalar);
                        yc_to_frame(&t.converter, src->data(), stride, g.w, g.h, c, &out_fast);
                        ASSERT_EQ(out_scalar.data, out_fast.data) << what;
                    }
                }
            }
        }
    }
}

}  // namespace
