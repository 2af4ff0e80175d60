// Reading the command line: margins to the hundredth, and the usage errors.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <vector>

#include "cli/cli_error.h"

namespace {

Options parse(std::vector<std::string> args) {
    std::vector<char *> argv{const_cast<char *>("quenfel")};
    for (std::string &a : args) argv.push_back(a.data());
    return parse_options(static_cast<int>(argv.size()), argv.data());
}

TEST(Options, MarginsAreWholePixelsAndHundredths) {
    const Options o = parse({"--start", "12,12.5,0.05,7.25", "--end=1,2,3,4", "in.y4m", "-"});
    const int whole[4] = {12, 12, 0, 7}, frac[4] = {0, 50, 5, 25};
    for (int e = 0; e < 4; ++e) {
        EXPECT_EQ(o.start.whole[e], whole[e]);
        EXPECT_EQ(o.start.frac[e], frac[e]);
        EXPECT_EQ(o.end.whole[e], e + 1);
    }
    EXPECT_EQ(o.input, "in.y4m");
    EXPECT_EQ(o.output, "-");
}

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

TEST(Options, MistakesAreUsageErrorsNamingTheOption) {
    const struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"--start", "1,2,3", "a", "b"}, "--start 1,2,3: four margins"},
        {{"--end", "1,2,3,-4", "a", "b"}, "the right margin \"-4\""},
        {{"--size", "0x10", "a", "b"}, "--size 0x10: WIDTHxHEIGHT expected"},
        {{"--select", "9:3", "a", "b"}, "--select 9:3: the first frame comes after the last"},
        {{"--output-format", "411", "a", "b"}, "--output-format 411: one of"},
        {{"--frames", "0", "a", "b"}, "--frames 0"},
        {{"--bogus", "a", "b"}, "unknown option --bogus"},
        {{"only-one"}, "INPUT and OUTPUT expected"},
        {{"--size"}, "--size needs a value"},
        {{"--demo", "d", "extra"}, "--demo takes no INPUT or OUTPUT"},
        {{"--kernels", "plain", "a", "b"}, "--kernels plain: scalar, sse2 or avx2 expected"},
    };
    for (const auto &c : cases) {
        try {
            parse(c.args);
            ADD_FAILURE() << c.message << ": no error";
        } catch (const CliError &e) {
            EXPECT_EQ(e.status, EXIT_USAGE);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
