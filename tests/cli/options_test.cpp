// Reading the command line: margins to the hundredth, and the usage errors.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <vector>

#include "cli/cli_error.h"
#include "cli/run_plan.h"

namespace {

// Feeds argument lists to the command's option parser and checks the fields it fills or the error
// it throws. The tests go through one helper, which puts a program name in front of the arguments
// and calls the parser as main would. Spans with times or end need a second step: the parsed
// options are passed with a described clip to keys_on_clip, which gives them their frame numbers.
// Mistakes at either step have to arrive as a CliError with the usage status and a message
// containing the expected words.
Options parse(std::vector<std::string> args) {
    std::vector<char *> argv{const_cast<char *>("quenfel")};
    // The parser takes writable char pointers, which is why args is a copy: its strings can be
    // lent out and last until the call returns.
    for (std::string &a : args) argv.push_back(a.data());
    return parse_options(static_cast<int>(argv.size()), argv.data());
}

TEST(Options, MarginsAreWholePixelsAndHundredths) {
    // One option takes its value as the next argument and the other after an equals sign, so both
    // spellings are read here.
    const Options o = parse({"--start", "12,12.5,0.05,7.25", "--end=1,2,3,4", "in.y4m", "-"});
    // The fraction is a count of hundredths, not the digits as typed: 12.5 gives 50, while 0.05
    // gives 5.
    const int whole[4] = {12, 12, 0, 7}, frac[4] = {0, 50, 5, 25};
    for (int e = 0; e < 4; ++e) {
        EXPECT_EQ(o.start.whole[e], whole[e]);
        EXPECT_EQ(o.start.frac[e], frac[e]);
        EXPECT_EQ(o.end.whole[e], e + 1);
    }
    EXPECT_EQ(o.input, "in.y4m");
    EXPECT_EQ(o.output, "-");
}

// A lone dash stands as INPUT here and as OUTPUT in the test above; in neither place may it be
// taken for an option.
TEST(Options, SizesSelectionAndFormat) {
    const Options o = parse({"--size", "1280x720", "--select", "10:20", "--limits", "1920x1080",
                             "--output-format", "422", "--frames", "30", "-", "out.y4m"});
    EXPECT_EQ(o.out_w, 1280);
    EXPECT_EQ(o.out_h, 720);
    EXPECT_EQ(o.select_s, 10);
    EXPECT_EQ(o.select_e, 20);
    EXPECT_EQ(o.max_w, 1920);
    EXPECT_EQ(o.output_format, Chroma::c422);
    EXPECT_EQ(o.frames, 30);
}

TEST(Options, PathKeysAreFramesAndMargins) {
    const Options o =
        parse({"--key", "0:1,2,3,4", "--key=24:10.5,0,0.07,99.99", "--ease", "in-out", "a", "b"});
    ASSERT_EQ(o.path.size(), 2u);
    EXPECT_EQ(o.path[0].frame, 0);
    EXPECT_EQ(o.path[1].frame, 24);
    const int whole[4] = {10, 0, 0, 99}, frac[4] = {50, 0, 7, 99};
    for (int e = 0; e < 4; ++e) {
        EXPECT_EQ(o.path[0].margins.whole[e], e + 1);
        EXPECT_EQ(o.path[1].margins.whole[e], whole[e]);
        EXPECT_EQ(o.path[1].margins.frac[e], frac[e]);
    }
    // The key was given as --key=24:... but is remembered with a space, so messages about it read
    // the same for either spelling.
    EXPECT_EQ(o.path[1].where, "--key 24:10.5,0,0.07,99.99");
    EXPECT_EQ(o.ease, Ease::in_out);
    // Without --ease the pace is linear.
    EXPECT_EQ(parse({"a", "b"}).ease, Ease::linear);
}

// Each message is a part of the full text, enough to tell which check refused the arguments.
// Several cases hold a single mistake among otherwise good arguments, so that an earlier check
// can't answer for the one meant.
TEST(Options, MistakesAreUsageErrorsNamingTheOption) {
    const struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"--start", "1,2,3", "a", "b"}, "--start 1,2,3: four margins"},
        {{"--end", "1,2,3,-4", "a", "b"}, "the right margin \"-4\""},
        {{"--size", "0x10", "a", "b"}, "--size 0x10: WIDTHxHEIGHT expected"},
        {{"--select", "9:3", "a", "b"}, "--select 9:3: the first frame comes after the last"},
        {{"--range", "3:x", "a", "b"}, "--range 3:x: FIRST:LAST expected, each a frame number, end"},
        {{"--range", "1:30:45", "a", "b"}, "which colon parts FIRST from LAST is not clear"},
        {{"--select", "0:99999999999", "a", "b"}, "frame numbers go up to 2147483647"},
        {{"--output-format", "411", "a", "b"}, "--output-format 411: one of"},
        {{"--frames", "0", "a", "b"}, "--frames 0"},
        {{"--bogus", "a", "b"}, "unknown option --bogus"},
        {{"only-one"}, "INPUT and OUTPUT expected"},
        {{"--size"}, "--size needs a value"},
        {{"--demo", "d", "extra"}, "--demo takes no INPUT or OUTPUT"},
        {{"--kernels", "plain", "a", "b"}, "--kernels plain: scalar, sse2 or avx2 expected"},
        {{"--key", "3:1,2,3", "a", "b"},
         "--key 3:1,2,3: four margins T,B,L,R or a rectangle WxH+X+Y expected, got 3 values"},
        {{"--key", "x:1,2,3,4", "a", "b"}, "--key x:1,2,3,4: a frame number expected, got \"x\""},
        {{"--key", "9999999999:0,0,0,0", "a", "b"}, "frame numbers go up to 2147483647"},
        {{"--key", "2:0,0,0,0", "--key", "1:0,0,0,0", "a", "b"}, "key frames must rise"},
        {{"--key", "0:0,0,0,0", "--end", "1,1,1,1", "a", "b"}, "--end and --key: a path of keys replaces"},
        {{"--ease", "in-out", "a", "b"}, "--ease applies to a path of keys"},
        {{"--key", "0:0,0,0,0", "--ease", "smooth", "a", "b"}, "--ease smooth: linear, in, out or in-out"},
    };
    for (const auto &c : cases) {
        try {
            parse(c.args);
            // Reaching this line means the mistake was accepted.
            ADD_FAILURE() << c.message << ": no error";
        } catch (const CliError &e) {
            EXPECT_EQ(e.status, EXIT_USAGE);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// --range and --select take end and times as keys do, turned into frames
// on the clip; a time ending a range ends it before the frame at that time,
// so ranges at times meet without a frame twice, while --select's end is
// the end key's own frame.
TEST(Options, SpansTakeEndAndTimesOnTheClip) {
    // At 25 frames a second a time t falls on frame 25t, and 87 frames are numbered 0 to 86,
    // ending at 3.48 s. The clip is only described here; no file of that name is opened by the
    // test.
    ClipSource clip;
    clip.name = "in.mp4";
    clip.header.width = 64;
    clip.header.height = 48;
    clip.header.rate = "F25:1";
    clip.frame_count = 87;
    // Times go to the nearest frame: 3.47 s is 86.75, so 87, and 3.5 s is 87.5, so 88. A range
    // ending at a time then steps back one frame: 1s:2s is 25 to 50, taken as 25 to 49, and 0:0s
    // becomes 0 to -1, which is refused. A selection ending at 2s keeps frame 50. With 3.47 s as
    // its end, a range steps back from 87 to 86, while a selection is held to the last frame, 86.
    const struct {
        const char *option, *value;
        int64_t first, last;  // the frames, when taken
        const char *refusal;  // else the message
        int64_t frame_count;  // of the clip, -1 for a pipe
    } cases[] = {
        {"--range", "0:end", 0, 86, nullptr, 87},
        {"--range", "1s:2s", 25, 49, nullptr, 87},
        {"--range", "0:0.52s", 0, 12, nullptr, 87},
        {"--range", "3.44s:end", 86, 86, nullptr, 87},
        {"--range", "0:0:02", 0, 49, nullptr, 87},
        {"--select", "10:2s", 10, 50, nullptr, 87},
        {"--select", "1s:end", 25, 86, nullptr, 87},
        // In the last frame's later half: that frame for a selection; the
        // clip's end for a range, which a range at a time then stops before.
        {"--select", "0:3.47s", 0, 86, nullptr, 87},
        {"--range", "0:3.47s", 0, 86, nullptr, 87},
        {"--range", "3.47s:end", 0, 0, "--range 3.47s:end (frames 87 to 86): in.mp4 has 87 frames", 87},
        {"--range", "2s:end", 50, 59, nullptr, 60},
        {"--range", "0:0s", 0, 0, "--range 0:0s (frames 0 to -1): the first frame comes after the last", 87},
        {"--range", "3.5s:end", 0, 0, "--range 3.5s:end (frames 88 to 86): in.mp4 has 87 frames", 87},
        {"--range", "0:4s", 0, 0, "--range 0:4s (frames 0 to 99): in.mp4 has 87 frames, numbered 0 to 86",
         87},
        {"--select", "end:10", 0, 0, "--select end:10 (frames 86 to 10): the first frame comes after", 87},
        {"--range", "40:end", 0, 0, "--range 40:end: end is the clip's last frame, and in.mp4 is a pipe", -1},
        {"--range", "0:0.04s", 0, 0, nullptr, 1},
        {"--range", "0:end", 0, 0, nullptr, 1},
        {"--range", "0:1s", 0, 0, "--range 0:1s (frames 0 to 24): in.mp4 has 1 frame, numbered 0", 1},
    };
    for (const auto &c : cases) {
        // The cases share one clip, so its length is set anew before each.
        clip.frame_count = c.frame_count;
        try {
            // The parse alone can't refuse a span for being too long, since it has no clip to
            // measure against. The messages name the clip by its own name, in.mp4, and not by the
            // argument "a".
            const Options o = keys_on_clip(parse({c.option, c.value, "a", "b"}), clip);
            if (c.refusal) {
                ADD_FAILURE() << c.option << " " << c.value << ": taken";
                continue;
            }
            // The two options fill separate pairs of fields, so the pair to compare depends on
            // which one was given.
            const bool range = std::string(c.option) == "--range";
            EXPECT_EQ(range ? o.range_first : o.select_s, c.first) << c.value;
            EXPECT_EQ(range ? o.range_last : o.select_e, c.last) << c.value;
        } catch (const CliError &e) {
            // This has to stop the test when no refusal was expected: the search below would
            // otherwise be handed a null pointer.
            ASSERT_TRUE(c.refusal) << c.value << ": " << e.what();
            EXPECT_EQ(e.status, EXIT_USAGE);
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
        }
    }
}

}  // namespace
