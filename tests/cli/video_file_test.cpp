// The command on video files that ffmpeg reads and writes: clips made here
// with ffmpeg's test sources, the outputs checked with ffprobe. Skipped
// where ffmpeg is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/cli/cli_test_support.h"

namespace {

bool have_ffmpeg() { return run_shell("command -v ffmpeg && command -v ffprobe").status == 0; }

// Runs a line in `dir` with $Q the command; fails the test when it fails.
std::string run_in(const ScratchDir &dir, const std::string &line) {
    const RunResult r =
        run_shell("cd " + shell_quote(dir.path) + " && export Q=" + shell_quote(quenfel_command()) +
                  " && { " + line + "; } 2>&1");
    EXPECT_EQ(r.status, 0) << line << ": " << r.err;
    return r.err;
}

// What ffprobe says of one field of a stream ("v:0", "a:0"), "" when the
// stream is missing.
std::string probed(const ScratchDir &dir, const std::string &file, const std::string &stream,
                   const std::string &entry) {
    const RunResult r =
        run_shell("cd " + shell_quote(dir.path) + " && ffprobe -v error -select_streams " + stream +
                  " -show_entries stream=" + entry + " -of default=nw=1:nk=1 " + file + " > probed.txt 2>&1");
    std::string text = r.status == 0 ? read_file(dir.file("probed.txt")) : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Seconds the sound and the picture of a file last, as ffprobe reads them
// from the packets.
double duration_of(const ScratchDir &dir, const std::string &file, const std::string &stream) {
    const RunResult r =
        run_shell("cd " + shell_quote(dir.path) + " && ffprobe -v error -select_streams " + stream +
                  " -show_entries packet=pts_time,duration_time -of csv=p=0 " + file +
                  " | awk -F, '{ e = $1 + $2; if (e > m) m = e } END { print m }' > d.txt");
    return r.status == 0 ? std::atof(read_file(dir.file("d.txt")).c_str()) : -1;
}

// A clip of testsrc2 (and a sine, when `sound`), 2 s at 25 fps, 64x48.
std::string make_clip(const std::string &name, const std::string &video_codec, bool sound,
                      const std::string &audio_codec = "aac") {
    return "ffmpeg -v error -f lavfi -i testsrc2=size=64x48:rate=25:duration=2 " +
           std::string(sound ? "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -c:a " +
                                   audio_codec + " "
                             : "") +
           video_codec + " " + name;
}

// in.mp4 of make_clip in H.264 4:2:0, and with `decoded` also decoded.y4m,
// the clip as ffmpeg decodes it to y4m.
void make_mp4(const ScratchDir &dir, bool sound, bool decoded) {
    run_in(dir, make_clip("in.mp4", "-c:v libx264 -pix_fmt yuv420p", sound));
    if (decoded) run_in(dir, "ffmpeg -v error -i in.mp4 -f yuv4mpegpipe - > decoded.y4m");
}

const char *const kMove = "--size 48x36 --end 4,4,8,8";
// For an H.265 output too: x265 fails on frames as small as 48x36.
const char *const kZoom = "--end 4,4,8,8";

TEST(VideoFile, AVideoFileGivesTheBytesOfItsDecodedY4m) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    // Each clip as ffmpeg decodes it to y4m, and as the command reads it:
    // the same render, byte for byte, in the clip's own depth and layout.
    struct Case {
        const char *name, *codec, *in, *audio;
    };
    const std::vector<Case> cases = {
        {"an mp4 with sound", "-c:v libx264 -pix_fmt yuv420p", "in.mp4", "aac"},
        {"a 10-bit 4:2:2 mkv, which keeps no count", "-c:v libx264 -pix_fmt yuv422p10le", "in.mkv", "flac"},
        {"a webm", "-c:v libvpx-vp9 -pix_fmt yuv420p", "in.webm", "libopus"},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        const std::string in = c.in;
        run_in(dir, make_clip(in, c.codec, true, c.audio));
        run_in(dir, "ffmpeg -v error -i " + in + " -strict -1 -f yuv4mpegpipe - > decoded.y4m");
        run_in(dir, std::string("$Q --quiet ") + kMove + " decoded.y4m from-y4m.y4m");
        run_in(dir, std::string("$Q --quiet ") + kMove + " " + in + " from-file.y4m");
        EXPECT_TRUE(read_file(dir.file("from-file.y4m")) == read_file(dir.file("from-y4m.y4m"))) << c.name;
        EXPECT_NE(read_file(dir.file("from-file.y4m")).size(), 0u) << c.name;
    }
}

// Pictures in a format the command does not work in (RGB, 12 bits, alpha)
// come as the nearest YUV it does, with a note; those it works in, without.
TEST(VideoFile, ReadsOtherPictureFormatsAsTheNearestYuv) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        const char *make, *in, *read_as;
        const char *note;  // "" for none
    };
    const std::vector<Case> cases = {
        {"-c:v png -pix_fmt rgb24", "in.mkv", "C444 ",
         "in.mkv holds rgb24 pictures, read as YUV 444 by the BT.601"},
        {"-c:v ffv1 -pix_fmt gbrp10le", "in.mkv", "C444p10 ",
         "in.mkv holds gbrp10le pictures, read as YUV 444p10"},
        {"-c:v ffv1 -pix_fmt yuv420p12le", "in.mkv", "C420p10 ",
         "in.mkv holds yuv420p12le pictures, read as YUV 420p10"},
        {"-c:v ffv1 -pix_fmt yuva420p", "in.mkv", "C420jpeg ",
         "in.mkv holds yuva420p pictures, read as YUV 420jpeg"},
        {"-c:v libx264 -pix_fmt yuv422p", "in.mp4", "C422 ", ""},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        run_in(dir, make_clip(c.in, c.make, false));
        run_in(dir, std::string("$Q ") + kZoom + " " + c.in + " out.y4m 2> said.txt");
        const std::string said = read_file(dir.file("said.txt"));
        EXPECT_NE(read_file(dir.file("out.y4m")).find(c.read_as), std::string::npos) << c.make;
        if (*c.note)
            EXPECT_NE(said.find(std::string("quenfel: note: ") + c.note), std::string::npos) << said;
        else
            EXPECT_EQ(said.find(" pictures, read as "), std::string::npos) << said;
    }
    // A video output of RGB pictures is tagged as what they were made.
    ScratchDir dir;
    run_in(dir, make_clip("in.mkv", "-c:v png -pix_fmt rgb24", false));
    run_in(dir, std::string("$Q --quiet ") + kZoom + " in.mkv out.mp4");
    EXPECT_EQ(probed(dir, "out.mp4", "v:0", "color_space"), "smpte170m");
    EXPECT_EQ(probed(dir, "out.mp4", "v:0", "color_range"), "tv");
}

// The count is of the frames the decoder gives, which differ from the
// container's where frames come at uneven times (as phones record: repeated
// and dropped for y4m's one rate), where an edit list hides some (a clip cut
// without decoding), or where the picture starts after the sound (its first
// frame repeated); and Matroska keeps no count. Each renders as its decoded
// y4m does.
TEST(VideoFile, CountsTheFramesTheDecoderGives) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string source =
        "ffmpeg -v error -f lavfi -i testsrc2=size=64x48:rate=25:duration=4 -f lavfi -i sine=duration=4 "
        "-c:v libx264 -pix_fmt yuv420p -c:a aac src.mp4 && ";
    const struct {
        const char *name, *in, *make;
    } cases[] = {
        // A pause of 12 frames after frame 20.
        {"uneven times", "in.mp4",
         "ffmpeg -v error -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 50 -vf "
         "\"setpts='if(gt(N,20),N+12,N)/25/TB'\" -fps_mode passthrough -c:v libx264 in.mp4"},
        {"uneven times, Matroska", "in.mkv",
         "ffmpeg -v error -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 50 -vf "
         "\"setpts='if(gt(N,20),N+12,N)/25/TB'\" -fps_mode passthrough -c:v libx264 in.mkv"},
        {"cut without decoding", "in.mp4", "ffmpeg -v error -ss 0.5 -i src.mp4 -c copy in.mp4"},
        {"the picture after the sound", "in.mp4",
         "ffmpeg -v error -itsoffset 0.5 -i src.mp4 -i src.mp4 -map 0:v -map 1:a -c copy in.mp4"},
    };
    for (const auto &c : cases) {
        ScratchDir dir;
        run_in(dir, source + c.make);
        const std::string in = c.in;
        run_in(dir, "ffmpeg -v error -i " + in + " -f yuv4mpegpipe - > decoded.y4m");
        run_in(dir, std::string("$Q --quiet ") + kZoom + " decoded.y4m from-y4m.y4m");
        run_in(dir, std::string("$Q --quiet ") + kZoom + " " + in + " from-file.y4m");
        const std::string from_file = read_file(dir.file("from-file.y4m"));
        EXPECT_TRUE(from_file == read_file(dir.file("from-y4m.y4m"))) << c.name;
        EXPECT_GT(from_file.size(), 0u) << c.name;
    }
}

TEST(VideoFile, WritesAFileThatPlaysWithTheInputsSound) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        const char *name, *make, *in, *out;
        const char *video_codec, *pix_fmt, *audio_codec;  // "" for no sound
    };
    const std::vector<Case> cases = {
        {"mp4 with sound", "-c:v libx264 -pix_fmt yuv420p", "in.mp4", "out.mp4", "h264", "yuv420p", "aac"},
        {"10-bit in, 10-bit out", "-c:v libx264 -pix_fmt yuv420p10le", "in.mov", "out.mov", "hevc",
         "yuv420p10le", "aac"},
        {"webm, its sound made Opus", "-c:v libx264 -pix_fmt yuv420p", "in.mp4", "out.webm", "vp9", "yuv420p",
         "opus"},
        {"no sound", "-an -c:v libx264 -pix_fmt yuv444p", "in.mkv", "out.mkv", "h264", "yuv420p", ""},
        // MPEG-TS lists each stream of a program twice.
        {"MPEG-TS", "-c:v libx264 -pix_fmt yuv420p", "in.ts", "out.mp4", "h264", "yuv420p", "aac"},
        // Sound a container does not take is made its usual codec.
        {"FLAC into mp4", "-c:v libx264 -pix_fmt yuv420p -c:a flac", "in.mkv", "out.mp4", "h264", "yuv420p",
         "aac"},
        {"Opus into mov", "-c:v libx264 -pix_fmt yuv420p -c:a libopus", "in.mkv", "out.mov", "h264",
         "yuv420p", "aac"},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        run_in(dir, make_clip(c.in, c.make, true));
        run_in(dir, std::string("$Q --quiet ") + kZoom + " " + c.in + " " + c.out);
        EXPECT_EQ(probed(dir, c.out, "v:0", "codec_name"), c.video_codec) << c.name;
        EXPECT_EQ(probed(dir, c.out, "v:0", "pix_fmt"), c.pix_fmt) << c.name;
        EXPECT_EQ(probed(dir, c.out, "v:0", "r_frame_rate"), "25/1") << c.name;
        EXPECT_EQ(probed(dir, c.out, "v:0", "width"), "64") << c.name;
        const RunResult counted =
            run_shell("cd " + shell_quote(dir.path) +
                      " && ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                      "stream=nb_read_frames -of csv=p=0 " +
                      c.out + " | grep -qx 50");
        EXPECT_EQ(counted.status, 0) << c.name << ": not 50 frames";
        EXPECT_EQ(probed(dir, c.out, "a:0", "codec_name"), c.audio_codec) << c.name;
        if (*c.audio_codec) {
            EXPECT_NEAR(duration_of(dir, c.out, "a:0"), 2.0, 0.05) << c.name;
        }
    }
}

// --encoder-arg hands ffmpeg the user's own codec and quality: a 10-bit clip
// into H.264 keeps its depth, and a codec of the user's in place of the one
// chosen here takes none of that one's options. --output-format is encoded
// as it is, where 4:2:0 is the default.
TEST(VideoFile, TakesTheUsersChoiceOfEncoding) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        const char *make, *in, *args, *out, *codec, *pix_fmt;
    };
    const std::vector<Case> cases = {
        {"-c:v libx264 -pix_fmt yuv420p10le", "in.mp4", "--encoder-arg -c:v --encoder-arg libx264", "out.mp4",
         "h264", "yuv420p10le"},
        {"-c:v libx264 -pix_fmt yuv420p", "in.mp4",
         "--encoder-arg -vcodec --encoder-arg libvpx-vp9 --encoder-arg -b:v --encoder-arg 200k", "out.mkv",
         "vp9", "yuv420p"},
        {"-c:v libx264 -pix_fmt yuv420p", "in.mp4", "--encoder-arg -crf --encoder-arg 30", "out.mp4", "h264",
         "yuv420p"},
        {"-c:v libx264 -pix_fmt yuv420p", "in.mp4", "--output-format 444", "out.mp4", "h264", "yuv444p"},
        {"-c:v libx264 -pix_fmt yuv420p", "in.mp4", "--output-format 422p10", "out.mkv", "hevc",
         "yuv422p10le"},
        {"-c:v libx264 -pix_fmt yuv444p", "in.mp4", "--output-format 444", "out.webm", "vp9", "yuv444p"},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        run_in(dir, make_clip(c.in, c.make, true));
        run_in(dir, std::string("$Q --quiet ") + kZoom + " " + c.args + " " + c.in + " " + c.out);
        EXPECT_EQ(probed(dir, c.out, "v:0", "codec_name"), c.codec) << c.args;
        EXPECT_EQ(probed(dir, c.out, "v:0", "pix_fmt"), c.pix_fmt) << c.args;
    }
}

TEST(VideoFile, CopiesTheSoundAsItWas) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    make_mp4(dir, true, false);
    run_in(dir, "$Q --quiet in.mp4 out.mp4");
    const std::string hash = "ffmpeg -v error -i %s -map 0:a -c copy -f data - | md5sum";
    char in_line[128], out_line[128];
    std::snprintf(in_line, sizeof in_line, hash.c_str(), "in.mp4");
    std::snprintf(out_line, sizeof out_line, hash.c_str(), "out.mp4");
    EXPECT_EQ(run_in(dir, in_line), run_in(dir, out_line));
}

TEST(VideoFile, PartsOfARangeKeepTheirOwnSound) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    make_mp4(dir, true, false);
    run_in(dir, std::string("$Q --quiet ") + kMove + " --range 0:24 in.mp4 a.mp4");
    run_in(dir, std::string("$Q --quiet ") + kMove + " --range 25:49 in.mp4 b.mp4");
    run_in(dir, std::string("$Q --quiet ") + kMove + " in.mp4 whole.y4m");
    for (const char *part : {"a.mp4", "b.mp4"}) {
        EXPECT_EQ(probed(dir, part, "v:0", "nb_frames"), "25") << part;
        EXPECT_NEAR(duration_of(dir, part, "a:0"), 1.0, 0.05) << part;
    }
    // Matroska keeps what a copy brings from before the cut: its parts' sound
    // starts where their picture does all the same, and so does a whole
    // render of a clip cut without decoding, whose edit list hid it.
    for (const char *part : {"b.mkv", "b.webm"}) {
        run_in(dir, std::string("$Q --quiet ") + kMove + " --range 25:49 in.mp4 " + part);
        EXPECT_NEAR(duration_of(dir, part, "a:0"), 1.0, 0.05) << part;
        EXPECT_NEAR(duration_of(dir, part, "v:0"), 1.0, 0.05) << part;
    }
    run_in(dir, "ffmpeg -v error -ss 0.5 -i in.mp4 -c copy cut.mp4");
    run_in(dir, std::string("$Q --quiet ") + kMove + " cut.mp4 cut.mkv");
    EXPECT_NEAR(duration_of(dir, "cut.mkv", "v:0"), 1.5, 0.05);
    EXPECT_NEAR(duration_of(dir, "cut.mkv", "a:0"), 1.5, 0.05);
    // The parts' pictures are the whole render's frames, cut where the range says.
    run_in(dir, std::string("$Q --quiet ") + kMove + " --range 25:49 in.mp4 b.y4m");
    const std::string whole = read_file(dir.file("whole.y4m")), b = read_file(dir.file("b.y4m"));
    const size_t frame = (whole.size() - whole.find('\n') - 1) / 50;
    EXPECT_TRUE(b.substr(b.find('\n') + 1) == whole.substr(whole.find('\n') + 1 + 25 * frame));
}

TEST(VideoFile, KeysAtEndAndTimesAreTheirFrames) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    // A path by times and `end` on the video file, and by frame numbers on
    // the same clip decoded to y4m: the same render.
    ScratchDir dir;
    make_mp4(dir, false, true);
    run_in(dir, "printf '0 0,0,0,0\\n0:01.5 32x24+8+8\\nend 4,4,8,8\\n' > words.txt");
    run_in(dir, "$Q --quiet --keys words.txt in.mp4 words.y4m");
    run_in(dir, "$Q --quiet --key 0:0,0,0,0 --key 38:32x24+8+8 --key 49:4,4,8,8 decoded.y4m numbers.y4m");
    run_in(dir, "$Q --quiet --key 0s:0,0,0,0 --key 1.5s:32x24+8+8 --key end:4,4,8,8 in.mp4 options.y4m");
    EXPECT_TRUE(read_file(dir.file("words.y4m")) == read_file(dir.file("numbers.y4m")));
    EXPECT_TRUE(read_file(dir.file("options.y4m")) == read_file(dir.file("numbers.y4m")));
}

TEST(VideoFile, EveryModeTakesAVideoFile) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    // Each mode on the video file writes what it writes on the clip decoded.
    ScratchDir dir;
    make_mp4(dir, true, true);
    const std::string keys = " --key 0:0,0,0,0 --key end:32x24+8+8 ";
    for (const char *in : {"in.mp4", "decoded.y4m"}) {
        const std::string tag = std::string(in) == "in.mp4" ? "mp4" : "y4m";
        run_in(dir, "$Q --quiet" + keys + "--key-sheet keys-" + tag + ".png " + in);
        run_in(dir, "$Q --quiet" + keys + "--range 10:30 --contact-sheet sheet-" + tag + ".png " + in +
                        " part-" + tag + ".y4m");
    }
    for (const char *file : {"keys-%s.png", "sheet-%s.png", "part-%s.y4m"}) {
        char mp4[32], y4m[32];
        std::snprintf(mp4, sizeof mp4, file, "mp4");
        std::snprintf(y4m, sizeof y4m, file, "y4m");
        EXPECT_TRUE(read_file(dir.file(mp4)) == read_file(dir.file(y4m))) << mp4;
    }
    // The page's command line renders the video file into one of its kind.
    run_in(dir, "$Q --quiet --key-editor page in.mp4");
    EXPECT_NE(read_file(dir.file("page/index.html")).find("\"in-path.mp4\""), std::string::npos);
}

}  // namespace
