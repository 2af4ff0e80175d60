// The built-in PNG encoder (used where libpng is missing): its checksums
// against known values, and its files read back by libpng and by ffmpeg to
// exactly the pixels written, at sizes from one pixel to several stored
// deflate blocks.
#include "cli/picture/stored_png.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/cli/cli_test_support.h"

#ifdef QUENFEL_TEST_HAVE_PNG
#include <png.h>
#endif

namespace {

struct Picture {
    int w, h;
    std::vector<uint8_t> rgb;
};

std::vector<Picture> pictures() {
    std::vector<Picture> out;
    const int sizes[][2] = {{1, 1}, {3, 2}, {1, 40}, {97, 61}, {700, 100}};  // the last: 210 kB, four blocks
    uint32_t seed = 1;
    for (const auto &s : sizes)
        out.push_back({s[0], s[1], noise_frame(static_cast<size_t>(s[0]) * s[1] * 3, ++seed)});
    return out;
}

TEST(StoredPng, ChecksumsGiveTheirKnownValues) {
    const uint8_t text[] = "123456789";
    EXPECT_EQ(png_crc32(text, 9), 0xcbf43926u);
    EXPECT_EQ(adler32(text, 9), 0x091e01deu);
    const uint8_t iend[] = {'I', 'E', 'N', 'D'};
    EXPECT_EQ(png_crc32(iend, 4), 0xae426082u);
    // Adler-32 over more than its 5552-byte stretch, against the sums done plainly.
    const std::vector<uint8_t> big = noise_frame(100000, 7);
    uint64_t a = 1, b = 0;
    for (uint8_t v : big) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    EXPECT_EQ(adler32(big.data(), big.size()), static_cast<uint32_t>(b << 16 | a));
}

#ifdef QUENFEL_TEST_HAVE_PNG
TEST(StoredPng, LibpngReadsBackTheSamePixels) {
    for (const Picture &p : pictures()) {
        const std::vector<uint8_t> file = stored_png(p.rgb.data(), p.w, p.h);
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size())) << image.message;
        EXPECT_EQ(image.width, static_cast<png_uint_32>(p.w));
        EXPECT_EQ(image.height, static_cast<png_uint_32>(p.h));
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr)) << image.message;
        EXPECT_EQ(back, p.rgb) << p.w << "x" << p.h;
        EXPECT_EQ(image.warning_or_error, 0u) << image.message;
    }
}
#endif

TEST(StoredPng, FfmpegReadsBackTheSamePixels) {
    if (run_shell("command -v ffmpeg >/dev/null").status != 0) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    for (const Picture &p : pictures()) {
        const std::vector<uint8_t> file = stored_png(p.rgb.data(), p.w, p.h);
        write_file(dir.file("p.png"), std::string(file.begin(), file.end()));
        const RunResult r = run_shell("ffmpeg -v error -i " + shell_quote(dir.file("p.png")) +
                                      " -f rawvideo -pix_fmt rgb24 -y " + shell_quote(dir.file("p.rgb")));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(dir.file("p.rgb")), std::string(p.rgb.begin(), p.rgb.end())) << p.w << "x" << p.h;
    }
}

}  // namespace
