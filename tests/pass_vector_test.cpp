// Every vector variant against the plain scalar path, byte for byte: whole
// frames through func_proc, and each pass directly, cut into bands, on random
// geometry and content (sums in range and sums that wrap).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "filter/frame_proc.h"
#include "filter/key_crop.h"
#include "resample/passes.h"
#include "tests/support/test_support.h"

namespace {

// kContentCount has to stay last: random_geometry draws a kind from 0 to kContentCount - 1, so a
// kind added after it would not be picked.
enum Content { kNominal, kNearExtremes, kFullRange, kAlternatingExtremes, kContentCount };

// w and h are the source size, out_w and out_h the output size, and max_w and max_h the buffer,
// which has to hold both. The seed is kept rather than the pixels, so that each run can build the
// same content again.
struct Geometry {
    int w, h, out_w, out_h, max_w, max_h;
    KEY_CROP key;
    Content content;
    uint32_t seed;
};

// The number after each dot is the count of hundredths as it stands: a margin printed as 3.5 is 3
// pixels and 5 hundredths.
std::string describe(const Geometry &g) {
    const KEY_CROP &k = g.key;
    return std::to_string(g.w) + "x" + std::to_string(g.h) + " -> " + std::to_string(g.out_w) + "x" +
           std::to_string(g.out_h) + " in " + std::to_string(g.max_w) + "x" + std::to_string(g.max_h) +
           ", margins l " + std::to_string(k.left) + "." + std::to_string(k.left_frac) + " r " +
           std::to_string(k.right) + "." + std::to_string(k.right_frac) + " t " + std::to_string(k.top) +
           "." + std::to_string(k.top_frac) + " b " + std::to_string(k.bottom) + "." +
           std::to_string(k.bottom_frac) + ", content " + std::to_string(g.content) + ", seed " +
           std::to_string(g.seed);
}

bool same_pixel(const PIXEL_YC &a, const PIXEL_YC &b) { return a.y == b.y && a.cb == b.cb && a.cr == b.cr; }

short clamp16(int v) { return static_cast<short>(std::clamp(v, -32768, 32767)); }

// Nominal: the host's range. Near the extremes: values about +-30000, whose
// sums still fit 32 bits. Full range and alternating extremes: sums that wrap.
std::vector<PIXEL_YC> make_content(int w, int h, Content kind, uint32_t seed) {
    if (kind == kNominal) return test_picture(w, h, seed);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> any(-32768, 32767);
    std::uniform_int_distribution<int> small(-700, 700);
    std::vector<PIXEL_YC> out(static_cast<size_t>(w) * h);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            PIXEL_YC &p = out[static_cast<size_t>(r) * w + c];
            if (kind == kNearExtremes) {
                // small(rng) adds -700 to 700, so y lies in 30300 to 31700 and cb in -31700 to
                // -30300, inside 16 bits without clipping. cr is 3750 in odd columns and -3750 in
                // even ones. The braces evaluate their items left to right, which fixes the order
                // of the draws.
                p = {clamp16(31000 + small(rng)), clamp16(-31000 + small(rng)),
                     clamp16((c % 2 ? 30000 : -30000) / 8)};
            } else if (kind == kFullRange) {
                p = {clamp16(any(rng)), clamp16(any(rng)), clamp16(any(rng))};
            } else {
                // A checkerboard: y and cb jump between the two ends of the range at each step
                // along a line or down a column, always opposite to each other, while cr is at its
                // minimum in every third column.
                const bool odd = (r + c) % 2 != 0;
                p = {static_cast<short>(odd ? 32767 : -32768), static_cast<short>(odd ? -32768 : 32767),
                     static_cast<short>(c % 3 ? 32767 : -32768)};
            }
        }
    }
    return out;
}

// A pair of opposite margins: none, sub-pixel crops, a span of exactly zero
// (and the rounding residue of one), or negative margins.
void pick_margins(std::mt19937 &rng, int len, int32_t *lead, int32_t *lead_frac, int32_t *trail,
                  int32_t *trail_frac) {
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> frac(0, 99);
    // Each side takes at most a third of the length in whole pixels. For a length of 48 that is up
    // to 16.99 per side, which leaves at least 14.02; for a length of 1 the two fractions alone
    // can exceed the pixel.
    std::uniform_int_distribution<int> part(0, std::max(0, len / 3));
    *lead = *lead_frac = *trail = *trail_frac = 0;
    switch (kind(rng)) {
        case 0:
            break;
        case 1: {  // zero span
            const int a = std::uniform_int_distribution<int>(0, len)(rng);
            *lead = a;
            *trail = len - a;
            break;
        }
        case 2: {  // zero span made of hundredths
            // With a length of 10, a = 3 and f = 25, the margins are 3.25 and 6.75, which add up
            // to exactly 10. Stopping a at len - 1 keeps the whole part of the trailing margin
            // from going below zero.
            const int a = std::uniform_int_distribution<int>(0, std::max(0, len - 1))(rng);
            const int f = std::uniform_int_distribution<int>(1, 99)(rng);
            *lead = a;
            *lead_frac = f;
            *trail = len - a - 1;
            *trail_frac = 100 - f;
            break;
        }
        // The whole part of the leading margin is always below zero here, while the trailing one
        // may also come out as 0, 1 or 2, so the pair can mix an extension with a small crop.
        case 3:  // negative
            *lead = -std::uniform_int_distribution<int>(1, len + 3)(rng);
            *lead_frac = frac(rng);
            *trail = std::uniform_int_distribution<int>(-len, 2)(rng);
            break;
        // Draws 4 to 9 land here, so about six pairs in ten are ordinary crops.
        default:  // sub-pixel crop
            *lead = part(rng);
            *lead_frac = frac(rng);
            *trail = part(rng);
            *trail_frac = frac(rng);
    }
}

// Output length: enlargements up to 3x, reductions down to 1/8.
int pick_output(std::mt19937 &rng, int len, int most) {
    const double factor = std::uniform_real_distribution<double>(0.125, 3.0)(rng);
    // Adding 0.5 before the cast rounds to the nearest length. The lower bound matters for tiny
    // sources: a length of 1 at factor 0.125 gives 0.625, which truncates to 0 and is raised to 1.
    return std::clamp(static_cast<int>(len * factor + 0.5), 1, most);
}

// `most` bounds the source only; the output may be up to three times as long, capped at 700. Each
// draw advances the same generator, so adding or moving one changes all the cases that follow it.
Geometry random_geometry(std::mt19937 &rng, int most) {
    Geometry g{};
    std::uniform_int_distribution<int> size(1, most);
    g.w = size(rng);
    g.h = size(rng);
    g.out_w = pick_output(rng, g.w, 700);
    g.out_h = pick_output(rng, g.h, 700);
    pick_margins(rng, g.w, &g.key.left, &g.key.left_frac, &g.key.right, &g.key.right_frac);
    pick_margins(rng, g.h, &g.key.top, &g.key.top_frac, &g.key.bottom, &g.key.bottom_frac);
    std::uniform_int_distribution<int> pad(0, 3);
    // The buffer holds the larger of source and output, and the padding of 0 to 3 often makes its
    // lines longer than either, so that line length and image width are not mixed up unnoticed.
    g.max_w = std::max(g.w, g.out_w) + pad(rng);
    g.max_h = std::max(g.h, g.out_h) + pad(rng);
    g.content = static_cast<Content>(std::uniform_int_distribution<int>(0, kContentCount - 1)(rng));
    g.seed = static_cast<uint32_t>(rng());
    return g;
}

// Both buffers of a host, guards included, after one frame with `isa`.
std::vector<PIXEL_YC> frame_through(PASS_ISA isa, const Geometry &g) {
    key_crop[0] = g.key;
    StandInHost host;
    start_test_host(&host, g.max_w, g.max_h);
    host.select_s = host.select_e = 0;
    load_frame(&host, g.w, g.h, 0, make_content(g.w, g.h, g.content, g.seed));
    host.track[TRACK_WIDTH] = g.out_w;
    host.track[TRACK_HEIGHT] = g.out_h;
    EXPECT_EQ(run_frame_on(&host, isa), TRUE);
    EXPECT_TRUE(guards_intact(&host));
    std::vector<PIXEL_YC> both(host.storage[0].begin(), host.storage[0].end());
    both.insert(both.end(), host.storage[1].begin(), host.storage[1].end());
    return both;
}

class VectorPasses : public ::testing::TestWithParam<PASS_ISA> {
   protected:
    void SetUp() override {
        if (!pass_isa_available(GetParam()))
            GTEST_SKIP() << "this processor cannot run " << pass_variant(GetParam())->name;
    }
    void TearDown() override { std::memset(key_crop, 0, sizeof key_crop); }

    void expect_same_frames(const Geometry &g) {
        const std::vector<PIXEL_YC> scalar = frame_through(PASS_ISA_SCALAR, g);
        const std::vector<PIXEL_YC> vector = frame_through(GetParam(), g);
        EXPECT_TRUE(same_pixels(scalar, vector)) << describe(g);
    }
};

TEST_P(VectorPasses, FramesMatchTheScalarPathOnRandomGeometry) {
    // The fixed seed makes a failure repeatable, and adding the parameter gives each variant its
    // own sequence. The distributions are left to the standard library, so another library may
    // draw other cases.
    std::mt19937 rng(20240611u + GetParam());
    for (int n = 0; n < 300; ++n) expect_same_frames(random_geometry(rng, 48));
    for (int n = 0; n < 12; ++n) expect_same_frames(random_geometry(rng, 700));
}

TEST_P(VectorPasses, LargeFramesMatchTheScalarPath) {
    // In turn: an unchanged frame size with fractional margins, a reduction to two thirds without
    // margins, and an enlargement by 1.5 with one negative margin.
    const Geometry cases[] = {
        {1920, 1080, 1920, 1080, 1920, 1080, {50, 49, 100, 99, 50, 50, 25, 75}, kNominal, 1},
        {1920, 1080, 1280, 720, 1920, 1080, {}, kFullRange, 2},
        {1280, 720, 1920, 1080, 1920, 1080, {0, 3, -7, 2, 10, 90, 0, 0}, kNearExtremes, 3},
    };
    for (const Geometry &g : cases) expect_same_frames(g);
}

// The plans plan_axes makes for a geometry, and one source image for both
// passes (max_w pixels by h lines).
struct PassCase {
    AXIS_PLAN h, v;
    std::vector<PIXEL_YC> src;
};

PassCase pass_case(const Geometry &g) {
    key_crop[0] = g.key;
    StandInHost host;
    start_test_host(&host, g.max_w, g.max_h);
    host.fpip.w = g.w;
    host.fpip.h = g.h;
    host.track[TRACK_WIDTH] = g.out_w;
    host.track[TRACK_HEIGHT] = g.out_h;
    PassCase c{};
    plan_axes(&host.filter, &host.fpip, 0, 0, &c.h, &c.v);
    c.src = make_content(g.max_w, g.h, g.content, g.seed);
    return c;
}

size_t image_pixels(const AXIS_PLAN &plan) {
    return static_cast<size_t>(plan.stride) * static_cast<size_t>(plan.block_h);
}

// What each pass makes of the one source image.
struct PassImages {
    std::vector<PIXEL_YC> h, v;
};

// Both passes prepared on `kernels` as a frame's are, on a host of `bands`
// threads run one after another (so each pass runs in that many bands), then
// each run on the source into a buffer sized exactly, so that the sanitizer
// sees any write past it, with `skew` pixels before the image to move it
// within cache lines.
PassImages run_passes(const PassCase &c, const PASS_VARIANT *kernels, int bands, size_t skew = 0) {
    AXIS_PLAN h = c.h, v = c.v;
    const PIXEL_YC fill{0x1234, -0x1234, 0x0f0f};
    PassImages out{std::vector<PIXEL_YC>(image_pixels(h) + skew, fill),
                   std::vector<PIXEL_YC>(image_pixels(v) + skew, fill)};
    const EXEC_MULTI_THREAD_FN workers = serial_threads(bands);
    FRAME_PASSES passes;
    if (!prepare_frame_passes(&h, &v, kernels, workers, &passes)) {
        ADD_FAILURE() << "the passes were not made ready";
        return out;
    }
    EXPECT_EQ(passes.h.bands, bands);
    EXPECT_EQ(passes.v.bands, bands);
    resample_h(&passes, c.src.data(), out.h.data() + skew, workers);
    resample_v(&passes, c.src.data(), out.v.data() + skew, workers);
    release_frame_passes(&passes);
    out.h.erase(out.h.begin(), out.h.begin() + static_cast<ptrdiff_t>(skew));
    out.v.erase(out.v.begin(), out.v.begin() + static_cast<ptrdiff_t>(skew));
    return out;
}

// The vector set in `bands`, its images `skew` pixels into the buffers,
// against the scalar set's images.
void expect_same_passes(const PassCase &c, const PASS_VARIANT *vector, const PassImages &expected, int bands,
                        size_t skew, const std::string &what) {
    const PassImages got = run_passes(c, vector, bands, skew);
    EXPECT_TRUE(std::equal(expected.h.begin(), expected.h.end(), got.h.begin(), got.h.end(), same_pixel))
        << "horizontal, " << what << ", " << bands << " bands, skew " << skew;
    EXPECT_TRUE(std::equal(expected.v.begin(), expected.v.end(), got.v.begin(), got.v.end(), same_pixel))
        << "vertical, " << what << ", " << bands << " bands, skew " << skew;
}

TEST_P(VectorPasses, EachPassMatchesTheScalarPassInAnyBands) {
    std::mt19937 rng(777u + GetParam());
    const PASS_VARIANT *scalar = pass_variant(PASS_ISA_SCALAR);
    const PASS_VARIANT *vector = pass_variant(GetParam());
    for (int n = 0; n < 200; ++n) {
        const Geometry g = random_geometry(rng, n % 20 == 0 ? 400 : 40);
        const PassCase c = pass_case(g);
        const int bands = std::uniform_int_distribution<int>(1, 9)(rng);
        expect_same_passes(c, vector, run_passes(c, scalar, 1), bands, 0, describe(g));
    }
}

// Images of 4 MB and more are written past the cache with aligned stores:
// every placement of the destination in a cache line, line lengths that keep
// the alignment from line to line and one that does not, bands ending in
// short blocks.
TEST_P(VectorPasses, LargeImagesMatchTheScalarPassAtAnyAlignment) {
    const PASS_VARIANT *scalar = pass_variant(PASS_ISA_SCALAR);
    const PASS_VARIANT *vector = pass_variant(GetParam());
    const Geometry cases[] = {
        {1280, 720, 1280, 560, 1280, 720, {20, 0, 10, 5, 50, 0, 25, 0}, kFullRange, 5},
        {1100, 900, 1283, 700, 1283, 900, {0, 0, 0, 0, 0, 0, 0, 0}, kNominal, 6},
    };
    for (const Geometry &g : cases) {
        const PassCase c = pass_case(g);
        const PassImages expected = run_passes(c, scalar, 1);
        for (size_t skew : {0, 1, 5, 11})
            for (int bands : {1, 7}) expect_same_passes(c, vector, expected, bands, skew, describe(g));
    }
}

INSTANTIATE_TEST_SUITE_P(Isa, VectorPasses, ::testing::Values(PASS_ISA_SSE2, PASS_ISA_AVX2),
                         [](const ::testing::TestParamInfo<PASS_ISA> &info) {
                             // The name is needed when the tests are registered, before SetUp can
                             // skip, so pass_variant has to return an entry even for a variant
                             // this processor cannot run.
                             return std::string(pass_variant(info.param)->name);
                         });

}  // namespace
