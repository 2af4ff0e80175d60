// Choosing keys: keys given as rectangles, the sheet that shows them, parts
// of a move rendered on their own and the note about a stretched picture;
// the built command on clips made here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/modes/key_sheet.h"
#include "tests/cli/cli_test_support.h"

namespace {

std::string q(const std::string &s) { return shell_quote(s); }

// Runs the command in `dir` with `args` (INPUT and OUTPUT included).
RunResult quenfel(const ScratchDir &dir, const std::string &args) {
    return run_shell("cd " + q(dir.path) + " && " + q(quenfel_command()) + " " + args);
}

// A rectangle, WxH+X+Y, is the margins that leave it: the same bytes for the
// same rectangle, in --start and --end, in --key and in a keys file, whole
// pixels and hundredths, up to the frame's edges.
TEST(MoveParts, ARectangleKeyGivesItsMarginsBytes) {
    ScratchDir dir;
    write_file(dir.file("in.y4m"), noise_clip(64, 48, "420jpeg", 6, 31));
    const struct {
        const char *margins, *rectangle;  // T,B,L,R and WxH+X+Y of one crop of 64x48
    } crops[] = {
        {"0,0,0,0", "64x48+0+0"},
        {"4.5,3.25,10,6.75", "47.25x40.25+10+4.5"},
        {"0.01,0.99,0.5,0.5", "63x47+0.5+0.01"},
        {"40,0,0,48", "16x8+0+40"},
        {"12.34,12.34,5.67,5.67", "52.66x23.32+5.67+12.34"},
    };
    for (const auto &c : crops) {
        const std::string as_margins = std::string("--size 40x30 --end ") + c.margins + " in.y4m m.y4m";
        const std::string as_rectangle = std::string("--size 40x30 --end ") + c.rectangle + " in.y4m r.y4m";
        ASSERT_EQ(quenfel(dir, as_margins).status, 0) << c.margins;
        ASSERT_EQ(quenfel(dir, as_rectangle).status, 0) << c.rectangle;
        EXPECT_EQ(read_file(dir.file("m.y4m")), read_file(dir.file("r.y4m"))) << c.rectangle;

        write_file(dir.file("m.txt"), std::string("0 0,0,0,0\n5 ") + c.margins + "\n");
        write_file(dir.file("r.txt"), std::string("0 64x48+0+0\n5 ") + c.rectangle + "\n");
        ASSERT_EQ(quenfel(dir, "--size 40x30 --ease in-out --keys m.txt in.y4m m.y4m").status, 0);
        ASSERT_EQ(quenfel(dir, "--size 40x30 --ease in-out --keys r.txt in.y4m r.y4m").status, 0);
        EXPECT_EQ(read_file(dir.file("m.y4m")), read_file(dir.file("r.y4m"))) << "keys file, " << c.rectangle;
        ASSERT_EQ(quenfel(dir, std::string("--size 40x30 --key 2:") + c.rectangle + " in.y4m r.y4m").status,
                  0);
        ASSERT_EQ(quenfel(dir, std::string("--size 40x30 --key 2:") + c.margins + " in.y4m m.y4m").status, 0);
        EXPECT_EQ(read_file(dir.file("m.y4m")), read_file(dir.file("r.y4m"))) << "--key, " << c.rectangle;
    }
}

// The key sheet draws each key's rectangle where the key says: on a flat
// frame small enough to be drawn at full size, the outline's pixels are the
// rectangle's edge pixels, and the pixels either side of them are the frame.
TEST(MoveParts, TheKeySheetOutlinesEachKeysRectangle) {
    if (run_shell("command -v ffmpeg >/dev/null").status != 0) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    std::string clip = "YUV4MPEG2 W320 H240 F25:1 Cmono\n";
    for (int n = 0; n < 15; ++n) clip += "FRAME\n" + std::string(320 * 240, '\x80');
    write_file(dir.file("flat.y4m"), clip);
    // Cells 0 and 1, each 320 x 240 at (8, 8) and (336, 8).
    const RunResult r =
        quenfel(dir, "--key 3:240x180+40+30 --key 12:100.5x75.25+200.5+150 --key-sheet keys.png flat.y4m");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(
        run_shell("cd " + q(dir.path) + " && ffmpeg -v error -i keys.png -f rawvideo -pix_fmt rgb24 keys.rgb")
            .status,
        0);
    const std::string rgb = read_file(dir.file("keys.rgb"));
    const int sheet_w = 2 * (320 + 8) + 8;
    ASSERT_EQ(rgb.size() % (3 * sheet_w), 0u);
    const auto outlined = [&](int x, int y) {
        const size_t at = (static_cast<size_t>(y) * sheet_w + x) * 3;
        return rgb[at] == '\xff' && rgb[at + 1] == '\xd6' && rgb[at + 2] == '\x00';
    };
    const struct {
        int cell_x;
        int left, top, right, bottom;  // the edge pixels: x 40 to 279, y 30 to 209
    } keys[] = {{8, 40, 30, 279, 209}, {336, 200, 150, 300, 225}};
    for (const auto &k : keys) {
        const int x0 = k.cell_x, y0 = 8, mid_x = x0 + (k.left + k.right) / 2,
                  mid_y = y0 + (k.top + k.bottom) / 2;
        for (const int x : {x0 + k.left, x0 + k.right}) {
            EXPECT_TRUE(outlined(x, mid_y)) << "column " << x - x0;
            EXPECT_FALSE(outlined(x - 1, mid_y) && outlined(x + 1, mid_y)) << "column " << x - x0;
        }
        for (const int y : {y0 + k.top, y0 + k.bottom}) {
            EXPECT_TRUE(outlined(mid_x, y)) << "row " << y - y0;
            EXPECT_FALSE(outlined(mid_x, y - 1) || outlined(mid_x, y + 1)) << "row " << y - y0;
        }
        EXPECT_FALSE(outlined(mid_x, mid_y));
    }
}

// More keys than a sheet holds: twelve, evenly spread, the first and the
// last among them.
TEST(MoveParts, ASheetShowsTwelveKeysEvenlyChosen) {
    EXPECT_EQ(keys_on_sheet(3), (std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(keys_on_sheet(12).size(), 12u);
    const std::vector<size_t> many = keys_on_sheet(100);
    ASSERT_EQ(many.size(), 12u);
    EXPECT_EQ(many.front(), 0u);
    EXPECT_EQ(many.back(), 99u);
    for (size_t k = 1; k < many.size(); ++k) {
        EXPECT_GT(many[k], many[k - 1]);
        EXPECT_NEAR(static_cast<double>(many[k] - many[k - 1]), 99.0 / 11.0, 1.0);
    }
}

// The y4m header of a stream, and its frames after it.
std::string frames_of(const std::string &stream) { return stream.substr(stream.find('\n') + 1); }

// Parts of an eased path of many keys, rendered on their own with --range
// and joined, are the whole render byte for byte: from a file, which seeks
// to a part's first frame, and from a pipe, which reads the frames before it.
TEST(MoveParts, PartsOfAMoveJoinedAreTheWholeMove) {
    ScratchDir dir;
    write_file(dir.file("in.y4m"), noise_clip(48, 32, "420jpeg", 40, 32));
    // Frames carrying parameters in their headers, as some writers add.
    std::string with_params = read_file(dir.file("in.y4m"));
    for (size_t at = with_params.find("FRAME\n"); at != std::string::npos;
         at = with_params.find("FRAME\n", at + 9))
        with_params.replace(at, 6, "FRAME Ixyz\n");
    write_file(dir.file("params.y4m"), with_params);
    const std::string path =
        "--size 32x24 --ease in-out --key 3:0,0,0,0 --key 14:6,4,8.5,8 "
        "--key 27:0.5,9,20,1.25 --key 36:2,2,2,2 ";
    ASSERT_EQ(quenfel(dir, path + "in.y4m whole.y4m").status, 0);
    const std::string whole = read_file(dir.file("whole.y4m"));
    // Parts by frame numbers, and by times and end, where a time ending a
    // part ends it before the frame at that time (0.56 s is frame 14 at 25 fps).
    const std::vector<std::vector<std::string>> part_sets = {{"0:0", "1:13", "14:36", "37:39"},
                                                             {"0:0.56s", "0.56s:1.48s", "1.48s:end"}};
    for (const char *input : {"in.y4m", "params.y4m"})
        for (const std::vector<std::string> &ranges : part_sets) {
            std::string joined;
            for (const std::string &r : ranges) {
                const RunResult run = quenfel(dir, path + "--range " + r + " " + input + " part.y4m");
                ASSERT_EQ(run.status, 0) << input << " " << r << ": " << run.err;
                const std::string part = read_file(dir.file("part.y4m"));
                joined += joined.empty() ? part : frames_of(part);
            }
            EXPECT_EQ(joined, whole) << input << " " << ranges[1];
        }
    // A pipe: the first part from frame 0, and one that starts further on.
    const RunResult first = run_shell("cd " + q(dir.path) + " && cat in.y4m | " + q(quenfel_command()) + " " +
                                      path + "--range 0:13 - - > piped.y4m");
    ASSERT_EQ(first.status, 0) << first.err;
    const RunResult later = run_shell("cd " + q(dir.path) + " && cat in.y4m | " + q(quenfel_command()) + " " +
                                      path + "--range 14:39 - - > later.y4m");
    ASSERT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(read_file(dir.file("piped.y4m")) + frames_of(read_file(dir.file("later.y4m"))), whole);
}

// A key whose rectangle is another shape than the output is noted once,
// naming the key and both shapes; a key of the output's shape, or --quiet,
// says nothing.
TEST(MoveParts, AStretchedPictureIsNotedOnce) {
    ScratchDir dir;
    write_file(dir.file("in.y4m"), noise_clip(64, 48, "444", 3, 33));
    const struct {
        const char *options;
        const char *note;  // empty: none
    } cases[] = {
        {"--size 32x24 --end 8,8,16,16", "--end 8,8,16,16 keeps 32x32 (1.000:1) and the output is 32x24"},
        {"--size 32x24 --end 12,12,16,16", ""},  // 32x24, the output's shape
        {"--size 32x24 --key 0:0,0,0,0 --key 2:48x24+0+0",
         "--key 2:48x24+0+0 keeps 48x24 (2.000:1) and the output "
         "is 32x24 (1.333:1): the picture will be stretched"},
        {"--size 32x32", "the start key (the whole frame) keeps 64x48 (1.333:1) and the output is 32x32"},
        {"--quiet --size 32x32", ""},
    };
    for (const auto &c : cases) {
        const RunResult r = quenfel(dir, std::string(c.options) + " in.y4m out.y4m");
        ASSERT_EQ(r.status, 0) << c.options << ": " << r.err;
        const std::string note = std::string("quenfel: note: ") + c.note;
        if (*c.note) {
            EXPECT_NE(r.err.find(note), std::string::npos) << c.options << ": " << r.err;
            EXPECT_EQ(r.err.find("note:"), r.err.rfind("note:")) << c.options << ": said more than once";
        } else {
            EXPECT_EQ(r.err.find("note:"), std::string::npos) << c.options << ": " << r.err;
        }
    }
}

}  // namespace
