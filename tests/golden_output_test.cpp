// Golden digests of whole frames through func_proc: a fixed table of frames
// (a pan through a selection, an enlargement, reductions, sub-pixel margins,
// frames outside the selection, an identity frame), each output picture
// reduced to a digest recorded from the plain scalar kernels. Every kernel set
// the processor runs must give the same digests, so a change that all paths
// share (the plan, the tables, the rounding) shows here even though the
// kernels still agree with each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "filter/key_crop.h"
#include "resample/passes.h"
#include "tests/support/test_support.h"

namespace {

// 64-bit FNV-1a over the picture's bytes as they are written here: w and h as
// 32-bit little-endian integers, then every pixel row by row, its y, cb and cr
// each as 16-bit little-endian. The byte order is fixed by the code, not by
// the machine, so the digests hold on any build.
class Fnv1a {
   public:
    void add(uint32_t value, int bytes) {
        for (int n = 0; n < bytes; ++n) {
            hash_ ^= (value >> (8 * n)) & 0xff;
            hash_ *= 0x100000001b3u;
        }
    }
    uint64_t value() const { return hash_; }

   private:
    uint64_t hash_ = 0xcbf29ce484222325u;
};

// A picture of w x h pixels, row by row.
struct Picture {
    int w, h;
    std::vector<PIXEL_YC> pixels;
};

uint64_t digest_of(const Picture &picture) {
    Fnv1a f;
    f.add(static_cast<uint32_t>(picture.w), 4);
    f.add(static_cast<uint32_t>(picture.h), 4);
    for (const PIXEL_YC &p : picture.pixels) {
        f.add(static_cast<uint16_t>(p.y), 2);
        f.add(static_cast<uint16_t>(p.cb), 2);
        f.add(static_cast<uint16_t>(p.cr), 2);
    }
    return f.value();
}

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, value);
    return text;
}

// Margins as the two keys hold them: whole pixels, then hundredths.
KEY_CROP margins(int top, int top_frac, int bottom, int bottom_frac, int left, int left_frac, int right,
                 int right_frac) {
    return KEY_CROP{top, bottom, left, right, top_frac, bottom_frac, left_frac, right_frac};
}

const KEY_CROP kNoMargins = margins(0, 0, 0, 0, 0, 0, 0, 0);
// The pan: a 72x54 window moving from the top left corner of a 96x72 frame
// to its bottom right corner over frames 10 to 20.
const KEY_CROP kPanStart = margins(0, 0, 18, 0, 0, 0, 24, 0);
const KEY_CROP kPanEnd = margins(18, 0, 0, 0, 24, 0, 0, 0);
const KEY_CROP kSubPixel = margins(2, 50, 0, 99, 3, 25, 1, 7);

struct GoldenCase {
    const char *name;
    int w, h;          // the source frame
    int out_w, out_h;  // the width and height sliders
    KEY_CROP start, end;
    int select_s, select_e, frame;
    uint64_t digest;  // of the output picture, recorded from the scalar kernels
    // Cases whose output is known without resampling: a whole-pixel crop at
    // unit scale is the source rectangle at (copy_top, copy_left).
    bool copies_source;
    int copy_top, copy_left;
};

const GoldenCase kCases[] = {
    {"pan_first_frame", 96, 72, 72, 54, kPanStart, kPanEnd, 10, 20, 10, 0x11de2ae78396e5dbu, true, 0, 0},
    {"pan_sub_pixel_frame", 96, 72, 72, 54, kPanStart, kPanEnd, 10, 20, 13, 0x6fa3e81758d4a04bu, false, 0, 0},
    {"pan_middle_frame", 96, 72, 72, 54, kPanStart, kPanEnd, 10, 20, 15, 0xc02042885662dcb9u, true, 9, 12},
    {"pan_last_frame", 96, 72, 72, 54, kPanStart, kPanEnd, 10, 20, 20, 0xb53b9f5a37b8dc7du, true, 18, 24},
    // Outside the selection nothing is cropped: the whole frame is scaled.
    {"before_selection", 96, 72, 72, 54, kPanStart, kPanEnd, 10, 20, 9, 0x6a14a7eafe0f6be3u, false, 0, 0},
    {"after_selection", 96, 72, 72, 54, kPanStart, kPanEnd, 10, 20, 21, 0x6a14a7eafe0f6be3u, false, 0, 0},
    {"enlargement", 40, 30, 100, 75, kNoMargins, kNoMargins, 0, 0, 0, 0x0c3a34e550dfecabu, false, 0, 0},
    {"reduction_to_half", 96, 64, 48, 32, kNoMargins, kNoMargins, 0, 0, 0, 0x57de49b54b8199a4u, false, 0, 0},
    {"reduction_to_seven_elevenths", 99, 77, 63, 49, kNoMargins, kNoMargins, 0, 0, 0, 0x3574e4934d4a2f38u,
     false, 0, 0},
    // A one-frame selection takes the start key.
    {"sub_pixel_margins", 64, 48, 64, 48, kSubPixel, kNoMargins, 5, 5, 5, 0xb56881eff6c1e468u, false, 0, 0},
    {"identity", 64, 48, 64, 48, kNoMargins, kNoMargins, 0, 0, 0, 0xb295cd996c32ce8au, true, 0, 0},
};

class GoldenOutput : public ::testing::Test {
   protected:
    void SetUp() override { std::memset(key_crop, 0, sizeof key_crop); }
    void TearDown() override { std::memset(key_crop, 0, sizeof key_crop); }
};

// The case's source picture, the same for every case of one frame size.
std::vector<PIXEL_YC> source_of(const GoldenCase &c) { return test_picture(c.w, c.h, 41); }

// The case's frame through func_proc, or its way on the kernel set `isa`
// when given; the lines of both buffers are a few pixels longer than either
// picture.
Picture render(const GoldenCase &c, std::optional<PASS_ISA> isa = std::nullopt) {
    key_crop[0] = c.start;
    key_crop[1] = c.end;
    StandInHost host;
    start_test_host(&host, std::max(c.w, c.out_w) + 3, std::max(c.h, c.out_h) + 2);
    host.select_s = c.select_s;
    host.select_e = c.select_e;
    load_frame(&host, c.w, c.h, c.frame, source_of(c));
    host.track[TRACK_WIDTH] = c.out_w;
    host.track[TRACK_HEIGHT] = c.out_h;
    EXPECT_EQ(isa ? run_frame_on(&host, *isa) : run_func_proc(&host), TRUE);
    EXPECT_TRUE(guards_intact(&host));
    return Picture{host.fpip.w, host.fpip.h, frame_picture(&host)};
}

TEST_F(GoldenOutput, EveryKernelSetGivesTheRecordedDigests) {
    ASSERT_TRUE(pass_isa_available(PASS_ISA_SCALAR));
    for (int n = 0; n < PASS_ISA_COUNT; ++n) {
        const PASS_ISA isa = static_cast<PASS_ISA>(n);
        if (!pass_isa_available(isa)) continue;
        for (const GoldenCase &c : kCases)
            EXPECT_EQ(hex(digest_of(render(c, isa))), hex(c.digest))
                << c.name << ", " << pass_variant(isa)->name;
    }
    for (const GoldenCase &c : kCases)
        EXPECT_EQ(hex(digest_of(render(c))), hex(c.digest)) << c.name << ", func_proc";
}

// The table checked by a route that needs no resampling, so that the recorded
// digests are known to describe right pictures where that is cheap to tell.
TEST_F(GoldenOutput, WholePixelCropsAtUnitScaleAreTheSourceRectangle) {
    for (const GoldenCase &c : kCases) {
        if (!c.copies_source) continue;
        const std::vector<PIXEL_YC> source = source_of(c);
        Picture rectangle{c.out_w, c.out_h, {}};
        for (int r = 0; r < c.out_h; ++r)
            for (int col = 0; col < c.out_w; ++col)
                rectangle.pixels.push_back(
                    source[static_cast<size_t>(r + c.copy_top) * c.w + c.copy_left + col]);
        const Picture out = render(c);
        EXPECT_EQ(out.w, c.out_w) << c.name;
        EXPECT_EQ(out.h, c.out_h) << c.name;
        EXPECT_TRUE(same_pixels(out.pixels, rectangle.pixels)) << c.name;
        EXPECT_EQ(hex(digest_of(rectangle)), hex(c.digest)) << c.name;
    }
}

}  // namespace
