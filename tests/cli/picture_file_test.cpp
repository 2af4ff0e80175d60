// The pictures the command writes, through its OutputFile: PNGs that ffmpeg
// decodes to exactly the pixels written, compressed; JPEGs that decode to
// close to them, smaller at lower quality; and a write that fails is an
// error with the system's reason, leaving nothing behind.
#include "cli/picture/picture_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "cli/cli_error.h"
#include "tests/cli/cli_test_support.h"

namespace {

// Writes small generated pictures through the command's PNG and JPEG writers and checks the files
// that result. Pixels are rows from the top, three bytes each in the order red, green, blue. A
// helper takes the output through open, write, close and commit, or abandons it on an error;
// ffmpeg then decodes the finished file to raw bytes for comparison. Tests that decode are skipped
// where ffmpeg is missing, while the one for failed writes runs regardless.
struct Picture {
    int w, h;
    std::vector<uint8_t> rgb;
};

// Slow ramps in each channel, the kind of picture a frame mostly is.
Picture smooth_picture(int w, int h) {
    Picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *px = p.rgb.data() + (static_cast<size_t>(y) * w + x) * 3;
            // Red climbs from 40 to just under 200 across the width: at 640 wide the last column
            // is 40 + 159 = 199. Green does the same down the height, and blue falls from 200
            // towards 120 along the diagonal, so no value comes near 0 or 255.
            px[0] = static_cast<uint8_t>(40 + 160 * x / w);
            px[1] = static_cast<uint8_t>(40 + 160 * y / h);
            px[2] = static_cast<uint8_t>(200 - 80 * (x + y) / (w + h));
        }
    return p;
}

bool have_ffmpeg() { return run_shell("command -v ffmpeg >/dev/null").status == 0; }

// Writes a picture to `path` as the command does: opened, written, closed, renamed.
void write_picture(const std::string &path, const std::function<void(OutputFile *)> &write) {
    OutputFile out;
    open_output(path, &out);
    try {
        write(&out);
        // Closing belongs inside the try, so that an error found only at the close also abandons
        // the output.
        close_output(&out);
    } catch (...) {
        abandon_output(&out);
        // The error goes on to the test, which checks its status and words.
        throw;
    }
    // Committing comes last, once the contents are written and closed without error.
    commit_output(&out);
}

// The picture's pixels as ffmpeg decodes them, 3 bytes each.
std::string decoded(const ScratchDir &dir, const std::string &name) {
    // The raw file's name is the same for each call, so -y is needed to let ffmpeg overwrite the
    // one before.
    const RunResult r = run_shell("ffmpeg -v error -i " + shell_quote(dir.file(name)) +
                                  " -f rawvideo -pix_fmt rgb24 -y " + shell_quote(dir.file("decoded.rgb")));
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(dir.file("decoded.rgb"));
}

TEST(PictureFile, PngDecodesToThePixelsWritten) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    const int sizes[][2] = {{1, 1}, {3, 2}, {1, 40}, {97, 61}, {700, 100}};
    uint32_t seed = 1;
    for (const auto &s : sizes) {
        // Noise leaves a misplaced row or swapped channel nowhere to hide, and a new seed for each
        // size keeps one picture from passing for another. The seeds are fixed, so a failure can
        // be repeated.
        const std::vector<uint8_t> rgb = noise_frame(static_cast<size_t>(s[0]) * s[1] * 3, ++seed);
        write_picture(dir.file("p.png"),
                      [&](OutputFile *out) { write_png_picture(out, rgb.data(), s[0], s[1]); });
        EXPECT_EQ(decoded(dir, "p.png"), std::string(rgb.begin(), rgb.end())) << s[0] << "x" << s[1];
    }
}

TEST(PictureFile, PngIsCompressed) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    const Picture p = smooth_picture(640, 360);
    write_picture(dir.file("p.png"),
                  [&](OutputFile *out) { write_png_picture(out, p.rgb.data(), p.w, p.h); });
    // The raw pixels are 640 x 360 x 3 = 691200 bytes, so the file must stay under 69120. Stored,
    // uncompressed data could not.
    EXPECT_LT(read_file(dir.file("p.png")).size(), p.rgb.size() / 10);
    EXPECT_EQ(decoded(dir, "p.png"), std::string(p.rgb.begin(), p.rgb.end()));
}

TEST(PictureFile, JpegDecodesCloseToThePixelsWritten) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    // Odd sides, so that the last blocks are partly outside the picture.
    const Picture p = smooth_picture(123, 77);
    size_t sizes[2] = {};
    const int qualities[2] = {95, 30};
    for (int k = 0; k < 2; ++k) {
        write_picture(dir.file("p.jpg"), [&](OutputFile *out) {
            write_jpeg_picture(out, p.rgb.data(), p.w, p.h, qualities[k]);
        });
        const std::string file = read_file(dir.file("p.jpg"));
        sizes[k] = file.size();
        // The file must be longer than its two-byte start and end markers together, which also
        // keeps the substr below from starting before the file.
        ASSERT_GT(file.size(), 4u);
        EXPECT_EQ(file.substr(0, 2), "\xff\xd8");
        EXPECT_EQ(file.substr(file.size() - 2), "\xff\xd9");
        const std::string back = decoded(dir, "p.jpg");
        ASSERT_EQ(back.size(), p.rgb.size()) << "quality " << qualities[k];
        // At quality 30 the picture need only decode to the right size; how close the pixels come
        // is checked at 95 alone.
        if (qualities[k] < 90) continue;
        int worst = 0;
        // The decoded bytes are chars, which may be signed: without the cast a 200 could count as
        // -56 and look 256 away from its match.
        for (size_t i = 0; i < back.size(); ++i)
            worst = std::max(worst, std::abs(static_cast<uint8_t>(back[i]) - p.rgb[i]));
        EXPECT_LE(worst, 6) << "quality " << qualities[k];
    }
    EXPECT_LT(sizes[1], sizes[0]);
}

TEST(PictureFile, AFailedWriteSaysWhyAndLeavesNothing) {
    for (const bool jpeg : {false, true}) {
        const Picture p = smooth_picture(300, 200);
        try {
            // On Linux /dev/full opens for writing but answers each write with "no space left",
            // which gives a full disk without filling one.
            write_picture("/dev/full", [&](OutputFile *out) {
                if (jpeg)
                    write_jpeg_picture(out, p.rgb.data(), p.w, p.h, 90);
                else
                    write_png_picture(out, p.rgb.data(), p.w, p.h);
            });
            ADD_FAILURE() << "no error writing to a full disk";
        } catch (const CliError &e) {
            EXPECT_EQ(e.status, EXIT_FAILED);
            EXPECT_STREQ(e.what(), "cannot write /dev/full: No space left on device")
                << (jpeg ? "JPEG" : "PNG");
        }
    }
    ScratchDir dir;
    const Picture p = smooth_picture(8, 8);
    // Quality 0 is refused with an error. The directory starts empty, so the check after this also
    // catches a partly written file left under another name.
    EXPECT_THROW(write_picture(dir.file("q.jpg"),
                               [&](OutputFile *out) { write_jpeg_picture(out, p.rgb.data(), p.w, p.h, 0); }),
                 CliError);
    EXPECT_TRUE(dir.entries().empty());
}

}  // namespace
