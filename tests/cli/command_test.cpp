// The built quenfel command, run as users run it: exact at identity, the same
// frames as the plug-in gives a host directly, and clear failures that leave
// no output behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "cli/y4m/y4m.h"
#include "cli/yc/yc_kernels.h"
#include "filter/key_crop.h"
#include "filter/settings.h"
#include "hostkit/worker_pool.h"
#include "tests/cli/cli_test_support.h"
#include "tests/support/test_support.h"

namespace {

std::string q(const std::string &s) { return shell_quote(s); }
std::string cmd() { return q(quenfel_command()); }
bool have_ffmpeg() { return run_shell("command -v ffmpeg >/dev/null").status == 0; }

TEST(Command, UnchangedClipsComeBackByteForByteInEveryFormat) {
    ScratchDir dir;
    for (const char *tag :
         {"444", "422", "420jpeg", "420", "420mpeg2", "420paldv", "mono", "444p10", "422p10", "420p10"}) {
        const std::string in = dir.file(std::string("in_") + tag + ".y4m");
        const std::string out = dir.file(std::string("out_") + tag + ".y4m");
        write_file(in, noise_clip(37, 23, tag, 3, 4));
        const RunResult r = run_shell(cmd() + " " + q(in) + " " + q(out));
        ASSERT_EQ(r.status, 0) << tag << ": " << r.err;
        EXPECT_EQ(read_file(out), read_file(in)) << tag;
    }
}

// --output-format across bit depths at identity: an 8-bit clip comes out as
// 10-bit words of four times each sample, and such words go back to the
// 8-bit clip, in each layout the two depths share.
TEST(Command, OutputFormatChangesTheBitDepthExactlyEitherWay) {
    const struct {
        const char *eight, *ten;
    } pairs[] = {{"444", "444p10"}, {"422", "422p10"}, {"420", "420p10"}, {"420jpeg", "420p10"}};
    ScratchDir dir;
    for (const auto &p : pairs) {
        const std::string clip = noise_clip(37, 23, p.eight, 2, 9);
        std::string ten = clip;
        // The same stream at 10 bits: each sample byte b as the word 4 b.
        const size_t header = clip.find('\n') + 1;
        ten = clip.substr(0, header);
        ten.replace(ten.find(std::string(" C") + p.eight), 2 + std::strlen(p.eight),
                    std::string(" C") + p.ten);
        const size_t frame = (clip.size() - header) / 2;
        for (size_t f = 0; f < 2; ++f) {
            ten += "FRAME\n";
            for (size_t i = header + f * frame + 6; i < header + (f + 1) * frame; ++i) {
                const int v = 4 * static_cast<uint8_t>(clip[i]);
                ten += static_cast<char>(v & 0xff);
                ten += static_cast<char>(v >> 8);
            }
        }
        write_file(dir.file("eight.y4m"), clip);
        write_file(dir.file("ten.y4m"), ten);
        const RunResult up = run_shell(cmd() + " --output-format " + p.ten + " " + q(dir.file("eight.y4m")) +
                                       " " + q(dir.file("up.y4m")));
        ASSERT_EQ(up.status, 0) << p.ten << ": " << up.err;
        EXPECT_EQ(read_file(dir.file("up.y4m")), ten) << p.eight << " to " << p.ten;
        const RunResult down = run_shell(cmd() + " --output-format " + p.eight + " " +
                                         q(dir.file("ten.y4m")) + " " + q(dir.file("down.y4m")));
        ASSERT_EQ(down.status, 0) << p.eight << ": " << down.err;
        EXPECT_EQ(read_file(dir.file("down.y4m")), clip) << p.ten << " to " << p.eight;
    }
}

// A pan across frames 2..6 of a nine-frame 4:4:4 clip, rendered by the
// command and, for comparison, by func_proc through the stand-in host
// with the same slider moves.
TEST(Command, PanAcrossASelectionMatchesTheFramesATestHostGets) {
    const int w = 48, h = 36, out_w = 40, out_h = 30, frames = 9;
    ScratchDir dir;
    const std::string clip = noise_clip(w, h, "444", frames, 21);
    write_file(dir.file("in.y4m"), clip);
    const RunResult r =
        run_shell(cmd() + " --select 2:6 --size 40x30 --start 1,0.5,2.25,0 --end 4.25,2.5,8.75,3.01 " +
                  q(dir.file("in.y4m")) + " " + q(dir.file("out.y4m")));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string out = read_file(dir.file("out.y4m"));

    std::memset(key_crop, 0, sizeof key_crop);
    StandInHost host;
    start_test_host(&host, w, h);
    host.sys_info.min_w = host.sys_info.min_h = 1;
    send_message(&host, WM_FILTER_INIT);
    const int start[8] = {1, 0, 0, 50, 2, 25, 0, 0}, end[8] = {4, 25, 2, 50, 8, 75, 3, 1};
    for (int key = 0; key < 2; ++key) {
        move_slider(&host, TRACK_SWITCH, key);
        for (int n = TRACK_TOP; n <= TRACK_RIGHT_FRAC; ++n)
            move_slider(&host, n, (key ? end : start)[n - TRACK_TOP]);
    }
    host.track[TRACK_WIDTH] = out_w;
    host.track[TRACK_HEIGHT] = out_h;
    host.select_s = 2;
    host.select_e = 6;

    const size_t in_header = clip.find('\n') + 1, out_header = out.find('\n') + 1;
    const size_t in_frame = 6 + 3 * static_cast<size_t>(w) * h,
                 out_frame = 6 + 3 * static_cast<size_t>(out_w) * out_h;
    ASSERT_EQ(out.size(), out_header + frames * out_frame);
    for (int f = 0; f < frames; ++f) {
        const uint8_t *src = reinterpret_cast<const uint8_t *>(clip.data() + in_header + f * in_frame + 6);
        const std::string expected = host_frame_444(&host, src, w, h, f);
        EXPECT_TRUE(out.compare(out_header + f * out_frame, out_frame, expected) == 0) << "frame " << f;
    }
    std::memset(key_crop, 0, sizeof key_crop);
}

// A resampled picture keeps its brightness: a ramp of every luma value from
// 16 to 235, one a column, comes out with the source's mean luma whatever the
// size and crop (symmetric, so that the source's mean stays 125.5). Rounded
// down on the way back, it came out 0.4 to 0.5 darker.
TEST(Command, ResampledRampKeepsItsMeanLuma) {
    const int w = 220, h = 40;
    std::vector<uint8_t> frame(3 * static_cast<size_t>(w) * h, 128);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) frame[static_cast<size_t>(r) * w + x] = static_cast<uint8_t>(16 + x);
    ScratchDir dir;
    write_file(dir.file("in.y4m"), y4m_stream("YUV4MPEG2 W220 H40 F25:1 C444", {frame}));
    for (const char *options : {"--size 165x30", "--size 300x40", "--size 97x40", "--start 0,0,10.3,10.3",
                                "--size 250x50 --start 2.5,2.5,20.75,20.75"}) {
        const RunResult r =
            run_shell(cmd() + " " + options + " " + q(dir.file("in.y4m")) + " " + q(dir.file("out.y4m")));
        ASSERT_EQ(r.status, 0) << options << ": " << r.err;
        const std::string out = read_file(dir.file("out.y4m"));
        const size_t at = out.find('\n') + 1 + 6;
        const size_t luma = (out.size() - at) / 3;
        double sum = 0;
        for (size_t i = 0; i < luma; ++i) sum += static_cast<uint8_t>(out[at + i]);
        EXPECT_NEAR(sum / static_cast<double>(luma), 125.5, 0.1) << options;
    }
}

struct FailureCase {
    const char *name;
    std::string input;    // bytes of in.y4m
    std::string options;  // before INPUT OUTPUT
    bool piped;           // the input comes through a pipe
    int status;
    std::string message;  // part of what stderr must say
};

TEST(Command, BadInputAndValuesFailClearlyAndLeaveNoOutput) {
    const std::string good = noise_clip(64, 48, "444", 3, 1);
    const std::string one_frame = noise_clip(8, 8, "444", 1, 2);
    // Failures a few frames in, on one thread and on several.
    const std::string six = noise_clip(32, 24, "420jpeg", 6, 3);
    const std::string cut_in_frame_4 = six.substr(0, six.size() - 2 * (6 + 32 * 24 * 3 / 2) + 100);
    const std::string fails_at_3 = "--plugin " + q(threads_plugin()) + " --end 0.03,0,0,0 ";
    const std::string untouched_2 = "--plugin " + q(threads_plugin()) + " --end 0,0.02,0,0 ";
    // A header line of the longest length read; widening the picture makes
    // the copy one byte longer.
    std::string longest = "YUV4MPEG2 W8 H8 F25:1 C444 X";
    longest += std::string(kMaxY4mLine - longest.size(), 'x') + "\nFRAME\n" + std::string(192, '\0');
    const FailureCase cases[] = {
        {"not y4m", "hello\n", "", false, 1, "in.y4m: not a YUV4MPEG2 stream"},
        {"no width", "YUV4MPEG2 H10 F25:1\nFRAME\n", "", false, 1, "in.y4m: malformed header: the width (W)"},
        {"bad width", "YUV4MPEG2 W-3 H10\n", "", false, 1, "in.y4m: malformed header: bad width \"W-3\""},
        {"12-bit", "YUV4MPEG2 W8 H8 C420p12\n", "", false, 1, "unsupported colour format \"C420p12\""},
        {"truncated 10-bit frame", "YUV4MPEG2 W2 H2 C444p10\nFRAME\n0123456789", "", false, 1,
         "in.y4m: frame 0: truncated: 10 of 24 bytes"},
        {"truncated frame", "YUV4MPEG2 W8 H8 C444\nFRAME\n0123456789", "", false, 1,
         "in.y4m: frame 0: truncated: 10 of 192 bytes"},
        {"truncated marker", one_frame + "FRA", "", false, 1, "in.y4m: frame 1: truncated"},
        // Reported before any memory is taken for the frame the header claims.
        {"a huge frame claimed, none there", "YUV4MPEG2 W8192 H4096 C444\nFRAME\n", "", false, 1,
         "in.y4m: frame 0: truncated: 0 of 100663296 bytes"},
        {"bad marker", "YUV4MPEG2 W8 H8 C444\nFRAMX\n", "", false, 1,
         "in.y4m: frame 0: malformed: FRAME marker"},
        {"beyond the limits", good, "--limits 32x32", false, 1,
         "in.y4m: frame 0: 64x48 is larger than the limits 32x32"},
        {"missing plug-in", good, "--plugin /nonexistent/libx.so", false, 1,
         "cannot load the plug-in /nonexistent/libx.so"},
        {"plug-in without entry", good, "--plugin " + q(plugin_without_entry()), false, 1,
         "does not export GetFilterTable"},
        {"width beyond range", good, "--limits 64x48 --size 100x48", false, 2,
         "--size 100x48: the width 100 is outside the plug-in's range 1 to 64"},
        {"margin beyond range", good, "--limits 64x48 --start 60,0,0,0", false, 2,
         "--start 60,0,0,0: the top margin 60 is outside the plug-in's range 0 to 45"},
        {"margin limit", good, "--limits 64x48 --end 30,20,0,0", false, 2,
         "--end 30,20,0,0: top 30 and bottom 20 add up to 50, more than 45"},
        {"margin syntax", good, "--start 1.234,0,0,0", false, 2, "the top margin \"1.234\" is not a number"},
        {"pipe without count", good, "", true, 2, "stdin is a pipe, so its number of frames is unknown"},
        {"pipe shorter than said", good, "--frames 5", true, 1,
         "stdin: ended after 3 frames; --frames said 5 (ffmpeg duplicates or drops frames"},
        {"pipe longer than said, and what to do", good, "--frames 2", true, 1,
         "give ffmpeg -fps_mode passthrough"},
        {"pipe without count, keys named first", good, "", true, 2,
         "give the move as a path of keys (--key or --keys), which needs no count"},
        {"a rectangle key leaving the frame", good, "--key 0:0,0,0,0 --key 2:40x30+30.5+0", false, 2,
         "--key 2:40x30+30.5+0: the rectangle 40x30+30.5+0 leaves the 64x48 frame: it reaches x 70.5"},
        {"a rectangle of no height", good, "--end 64x0+0+0", false, 2,
         "--end 64x0+0+0: the rectangle's height is 0"},
        {"a rectangle with a bad corner", good, "--start 32x24+1,5+0", false, 2,
         "the rectangle's x \"1,5\" is not a number of pixels"},
        {"a range past the end", good, "--range 1:3", false, 2, "in.y4m has 3 frames, numbered 0 to 2"},
        {"a range backwards", good, "--range 2:1", false, 2,
         "--range 2:1: the first frame comes after the last"},
        {"a pipe ending inside the range", good, "--key 0:0,0,0,0 --range 1:4", true, 1,
         "stdin: ended after 3 frames, before frame 4, where --range ends"},
        {"a pipe ending before the range", good, "--key 0:0,0,0,0 --range 5:6", true, 1,
         "stdin: ended after 3 frames, before frame 5, where --range starts"},
        {"pipe longer than said", good, "--frames 2", true, 1, "stdin: frame 2: more frames than --frames 2"},
        {"sheet of a pipe", good, "--select 0:2 --contact-sheet " + std::string("sheet.png"), true, 2,
         "--contact-sheet needs the number of frames"},
        {"truncated later, one thread", cut_in_frame_4, "--threads 1", false, 1,
         "in.y4m: frame 4: truncated: 94 of 1152"},
        {"truncated later, three threads", cut_in_frame_4, "--threads 3", false, 1,
         "in.y4m: frame 4: truncated: 94 of 1152"},
        {"plug-in fails, one thread", six, fails_at_3 + "--threads 1", false, 1,
         "in.y4m: frame 3: the plug-in returned a 32x23 picture instead of 32x24"},
        {"plug-in fails, three threads", six, fails_at_3 + "--threads 3", false, 1,
         "in.y4m: frame 3: the plug-in returned a 32x23 picture instead of 32x24"},
        // A file cut short is refused as it is opened, before any frame; a
        // pipe only when the reader reaches the cut, on its own thread.
        {"plug-in fails, the input cut later", cut_in_frame_4, fails_at_3 + "--threads 3", false, 1,
         "in.y4m: frame 4: truncated: 94 of 1152"},
        {"truncated later, piped, three threads", cut_in_frame_4, "--frames 6 --threads 3", true, 1,
         "stdin: frame 4: truncated: 94 of 1152"},
        {"plug-in fails before the input does", cut_in_frame_4, fails_at_3 + "--frames 6 --threads 3", true,
         1, "stdin: frame 3: the plug-in returned"},
        {"plug-in leaves a frame as it came, one thread", six, untouched_2 + "--threads 1", false, 1,
         "in.y4m: frame 2: the plug-in could not process this frame (out of memory?)"},
        {"plug-in leaves a frame as it came, three threads", six, untouched_2 + "--threads 3", false, 1,
         "in.y4m: frame 2: the plug-in could not process this frame (out of memory?)"},
        {"plug-in leaves a frame as it came, piped", six, untouched_2 + "--frames 6", true, 1,
         "stdin: frame 2: the plug-in could not process this frame (out of memory?)"},
        {"output header too long", longest, "--size 16x8", false, 1,
         "out.y4m: the output's header would be 4097 bytes, more than the 4096"},
        {"unknown kernels", good, "--threads 2 --kernels plain", false, 2,
         "--kernels plain: scalar, sse2 or avx2 expected"},
    };
    for (const FailureCase &c : cases) {
        ScratchDir dir;
        write_file(dir.file("in.y4m"), c.input);
        const std::string in = q(dir.file("in.y4m")), out = q(dir.file("out.y4m"));
        const std::string line = "cd " + q(dir.path) + " && " +
                                 (c.piped ? "cat " + in + " | " + cmd() + " " + c.options + " - " + out
                                          : cmd() + " " + c.options + " " + in + " " + out);
        const RunResult r = run_shell(line);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.y4m"}) << c.name;
    }
}

// A pipe cannot be measured up front: its header claims the largest frame,
// 8192 x 4096 4:4:4 (96 MiB a frame, 192 MiB for each PIXEL_YC buffer), and
// 100 bytes follow. The truncation must be reported within an address space
// of 384 MiB, on one thread and on several: less than the plug-in's two
// buffers would take. The sanitizer build reserves more than that for itself, so there the
// limit is left out and only the message checked.
TEST(Command, HugeFrameClaimedOnAPipeFailsBeforeTakingMemory) {
#if defined(__SANITIZE_ADDRESS__)
    const std::string limit;
#else
    const std::string limit = "prlimit --as=402653184 ";
#endif
    ScratchDir dir;
    write_file(dir.file("in.y4m"), "YUV4MPEG2 W8192 H4096 C444\nFRAME\n" + std::string(100, 'x'));
    for (const char *threads : {"1", "3"}) {
        const RunResult r = run_shell("cd " + q(dir.path) + " && cat in.y4m | " + limit + cmd() +
                                      " --frames 1 --threads " + threads + " - out.y4m");
        EXPECT_EQ(r.status, 1) << threads << r.err;
        EXPECT_NE(r.err.find("stdin: frame 0: truncated: 100 of 100663296 bytes"), std::string::npos)
            << threads << r.err;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.y4m"}) << threads;
    }
}

TEST(Command, FailedWritesAreErrors) {
    ScratchDir dir;
    write_file(dir.file("in.y4m"), noise_clip(64, 48, "444", 30, 3));
    const std::string in = q(dir.file("in.y4m"));
    // The file may grow to 200 kB: frame 22 of 9222 bytes each does not fit.
    for (const char *threads : {"1", "3"}) {
        const RunResult big = run_shell("trap '' XFSZ; ulimit -f 200; " + cmd() + " --threads " + threads +
                                        " " + in + " " + q(dir.file("out.y4m")));
        EXPECT_EQ(big.status, 1) << threads;
        EXPECT_NE(big.err.find("cannot write frame 22 to " + dir.file("out.y4m") + ": File too large"),
                  std::string::npos)
            << threads << ": " << big.err;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.y4m"}) << threads;
    }
    const RunResult full = run_shell(cmd() + " " + in + " /dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("cannot write frame 0 to /dev/full: No space left on device"), std::string::npos)
        << full.err;

    // The reader goes away after 10 bytes of a 270 kB stream.
    const RunResult pipe = run_shell(cmd() + " " + in + " - 2>" + q(dir.file("err")) +
                                     " | head -c 10 >/dev/null; exit ${PIPESTATUS[0]}");
    EXPECT_EQ(pipe.status, 1);
    EXPECT_NE(read_file(dir.file("err")).find("cannot write stdout: Broken pipe"), std::string::npos);
}

TEST(Command, GivesTheSameBytesWhateverTheThreadsAndKernels) {
    ScratchDir dir;
    write_file(dir.file("in.y4m"), noise_clip(97, 55, "420paldv", 8, 8));
    // The variables that chose the stages and the kernels once now change nothing.
    std::vector<std::string> runs = {cmd() + " --threads 1", cmd() + " --threads 2", cmd() + " --threads 5",
                                     "QUENFEL_STAGES=both QUENFEL_KERNELS=bogus " + cmd() + " --threads 3",
                                     cmd() + " --kernels scalar --threads 3"};
    for (const YcKernels *k : {sse2_yc_kernels(), avx2_yc_kernels()})
        if (k) runs.push_back(cmd() + " --kernels " + k->name + " --threads 2");
    std::string first;
    for (const std::string &run : runs) {
        const std::string out = dir.file("out.y4m");
        const RunResult r =
            run_shell(run + " --size 50x31 --select 1:6 --end 3.5,2,10.25,4 --output-format 420mpeg2 " +
                      q(dir.file("in.y4m")) + " " + q(out));
        ASSERT_EQ(r.status, 0) << r.err;
        if (first.empty()) first = read_file(out);
        EXPECT_EQ(read_file(out), first) << run;
    }
    EXPECT_GT(first.size(), 8u * 50 * 31);
}

// Threads that the system will not start, wherever the limit strikes: the
// command runs with those that did (its workers, its reader and writer) and
// gives the same bytes. Four threads make three workers beside the calling
// thread, a reader and a writer.
TEST(Command, RunsWithTheThreadsThatStart) {
    ScratchDir dir;
    write_file(dir.file("in.y4m"), noise_clip(96, 70, "420jpeg", 6, 12));
    const std::string options =
        " --threads 4 --size 80x60 --end 3.5,2,10.25,4 " + q(dir.file("in.y4m")) + " ";
    ASSERT_EQ(run_shell(cmd() + options + q(dir.file("all.y4m"))).status, 0);
    for (int started = 0; started <= 5; ++started) {
        // The sanitizer's runtime would rather come first; here it need not.
        const RunResult r =
            run_shell("ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" + q(thread_limit()) +
                      " QUENFEL_TEST_THREADS=" + std::to_string(started) + " " + cmd() + options +
                      q(dir.file("out.y4m")));
        ASSERT_EQ(r.status, 0) << started << ": " << r.err;
        EXPECT_EQ(read_file(dir.file("out.y4m")), read_file(dir.file("all.y4m"))) << started;
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"all.y4m", "in.y4m", "out.y4m"}));
}

// The plug-in's exec_multi_thread_func: func on each of the --threads workers
// at once, each with its own number. The stand-in plug-in inverts luma and
// writes the worker's number into cb (64 k) and 0 into cr if all ran at once;
// on odd frames its result is in the other buffer.
TEST(Command, LendsThePlugInItsWorkerThreads) {
    const int w = 16, h = 12;
    ScratchDir dir;
    const std::string clip = noise_clip(w, h, "444", 3, 9);
    write_file(dir.file("in.y4m"), clip);
    for (int threads : {1, 3, 4}) {
        const RunResult r =
            run_shell(cmd() + " --plugin " + q(threads_plugin()) + " --threads " + std::to_string(threads) +
                      " " + q(dir.file("in.y4m")) + " " + q(dir.file("out.y4m")));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string out = read_file(dir.file("out.y4m"));
        ASSERT_EQ(out.size(), clip.size());
        const size_t plane = static_cast<size_t>(w) * h, header = clip.find('\n') + 1;
        for (size_t n = 0; n < 3 * plane; ++n) {
            const size_t frame = n / plane, i = n % plane, at = header + frame * (6 + 3 * plane) + 6;
            const int row = static_cast<int>(i) / w;
            const std::string where = std::to_string(threads) + " threads, frame " + std::to_string(frame);
            ASSERT_EQ(static_cast<uint8_t>(out[at + i]),
                      luma_from_yc(4096 - yc_from_luma(static_cast<uint8_t>(clip[at + i]))))
                << where;
            ASSERT_EQ(static_cast<uint8_t>(out[at + plane + i]), chroma_from_yc(64 * (row % threads)))
                << where;
            ASSERT_EQ(static_cast<uint8_t>(out[at + 2 * plane + i]), chroma_from_yc(0)) << where;
        }
    }
}

// Without --threads the plug-in gets one thread per core, up to 8, but no
// more than one per 40,000 pixels of the frame (the larger of the input and
// the output; the stand-in plug-in keeps the size): counted by the workers'
// numbers it writes into cb.
TEST(Command, DefaultThreadsFollowTheFrameSize) {
    const int cores = std::min(usable_cores(), 8);
    const struct {
        int w, h, threads;
    } cases[] = {
        {16, 12, 1},
        {256, 156, 1},                     // 39,936 pixels
        {400, 300, std::min(3, cores)},    // 120,000
        {640, 480, std::min(7, cores)},    // 307,200
        {1280, 720, std::min(23, cores)},  // 921,600
    };
    for (const auto &c : cases) {
        ScratchDir dir;
        write_file(dir.file("in.y4m"), noise_clip(c.w, c.h, "444", 1, 4));
        const RunResult r = run_shell(cmd() + " --plugin " + q(threads_plugin()) + " " +
                                      q(dir.file("in.y4m")) + " " + q(dir.file("out.y4m")));
        ASSERT_EQ(r.status, 0) << c.w << "x" << c.h << ": " << r.err;
        const std::string out = read_file(dir.file("out.y4m"));
        const size_t header = out.find('\n') + 1 + 6, plane = (out.size() - header) / 3;
        std::vector<bool> seen(256);
        for (size_t i = 0; i < plane; ++i) seen[static_cast<uint8_t>(out[header + plane + i])] = true;
        int workers = 0;
        for (int k = 0; k < 64; ++k) workers += seen[chroma_from_yc(64 * k)];
        EXPECT_EQ(workers, c.threads) << c.w << "x" << c.h;
    }
}

TEST(Command, ReplacesAnExistingOutputOnlyWhenFinished) {
    ScratchDir dir;
    write_file(dir.file("in.y4m"), noise_clip(16, 16, "420jpeg", 2, 5));
    write_file(dir.file("out.y4m"), "old");
    write_file(dir.file("bad.y4m"), "YUV4MPEG2 W16 H16\nFRAME\nshort");
    EXPECT_EQ(run_shell(cmd() + " " + q(dir.file("bad.y4m")) + " " + q(dir.file("out.y4m"))).status, 1);
    EXPECT_EQ(read_file(dir.file("out.y4m")), "old");
    EXPECT_EQ(run_shell(cmd() + " " + q(dir.file("in.y4m")) + " " + q(dir.file("out.y4m"))).status, 0);
    EXPECT_EQ(read_file(dir.file("out.y4m")), read_file(dir.file("in.y4m")));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"bad.y4m", "in.y4m", "out.y4m"}));
}

TEST(Command, ContactSheetIsAPng) {
    ScratchDir dir;
    write_file(dir.file("in.y4m"), noise_clip(64, 48, "420jpeg", 20, 6));
    const RunResult r = run_shell(cmd() + " --size 32x24 --contact-sheet " + q(dir.file("s.png")) + " " +
                                  q(dir.file("in.y4m")) + " " + q(dir.file("out.y4m")));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string png = read_file(dir.file("s.png"));
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // IHDR: 4 cells of 32 plus 5 gaps of 8 wide.
    EXPECT_EQ(static_cast<uint8_t>(png[18]) * 256 + static_cast<uint8_t>(png[19]), 4 * 32 + 5 * 8);
}

TEST(Command, SitsInAnFfmpegPipe) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    const std::string source =
        "ffmpeg -v error -f lavfi -i testsrc2=size=320x180:rate=25 -frames:v 12 "
        "-pix_fmt yuv420p -f yuv4mpegpipe -";
    const RunResult r = run_shell("set -o pipefail; " + source + " | " + cmd() +
                                  " --frames 12 --size 160x90 --end 45,45,80,80 - - | ffmpeg -v error -i - "
                                  "-f rawvideo -pix_fmt yuv420p -y " +
                                  q(dir.file("out.yuv")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.file("out.yuv")).size(), 12u * 160 * 90 * 3 / 2);

    // At identity ffmpeg decodes the command's output to the same pixels.
    const RunResult id = run_shell(
        "set -o pipefail; " + source + " > " + q(dir.file("a.y4m")) + " && " + cmd() + " " +
        q(dir.file("a.y4m")) + " - | ffmpeg -v error -i - -f rawvideo -y " + q(dir.file("b.yuv")) +
        " && ffmpeg -v error -i " + q(dir.file("a.y4m")) + " -f rawvideo -y " + q(dir.file("a.yuv")));
    ASSERT_EQ(id.status, 0) << id.err;
    EXPECT_EQ(read_file(dir.file("a.yuv")), read_file(dir.file("b.yuv")));
}

// ffmpeg's 10-bit y4m (its yuv4mpegpipe writes these only with -strict -1)
// comes back byte for byte at identity, in each 10-bit layout.
TEST(Command, TakesFfmpegsTenBitClipsAtIdentity) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchDir dir;
    for (const char *fmt : {"yuv420p10le", "yuv422p10le", "yuv444p10le"}) {
        const RunResult r =
            run_shell("ffmpeg -v error -f lavfi -i testsrc2=size=96x54:rate=25 -frames:v 3 -pix_fmt " +
                      std::string(fmt) + " -strict -1 -f yuv4mpegpipe -y " + q(dir.file("a.y4m")) + " && " +
                      cmd() + " " + q(dir.file("a.y4m")) + " " + q(dir.file("b.y4m")));
        ASSERT_EQ(r.status, 0) << fmt << ": " << r.err;
        EXPECT_EQ(read_file(dir.file("b.y4m")), read_file(dir.file("a.y4m"))) << fmt;
    }
}

// The contact sheet shows 8 bits: a 10-bit clip of four times an 8-bit one's
// samples gives the same sheet, and so does the demo written at 10 bits.
TEST(Command, SheetAndDemoWorkAtTenBits) {
    ScratchDir dir;
    const std::string eight = noise_clip(64, 48, "444", 12, 3);
    const size_t header = eight.find('\n') + 1, frame = 6 + 64 * 48 * 3;
    std::string ten = eight.substr(0, header - 1) + "p10\n";
    for (size_t f = 0; f < 12; ++f) {
        ten += "FRAME\n";
        for (size_t i = header + f * frame + 6; i < header + (f + 1) * frame; ++i) {
            const int v = 4 * static_cast<uint8_t>(eight[i]);
            ten += static_cast<char>(v & 0xff);
            ten += static_cast<char>(v >> 8);
        }
    }
    write_file(dir.file("eight.y4m"), eight);
    write_file(dir.file("ten.y4m"), ten);
    for (const char *name : {"eight", "ten"}) {
        const RunResult r = run_shell(cmd() + " --size 32x24 --end 2,1.5,3,0 --contact-sheet " +
                                      q(dir.file(std::string(name) + ".png")) + " " +
                                      q(dir.file(std::string(name) + ".y4m")) + " " + q(dir.file("out.y4m")));
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    }
    EXPECT_EQ(read_file(dir.file("ten.png")), read_file(dir.file("eight.png")));

    const RunResult r = run_shell(cmd() + " --quiet --output-format 420p10 --demo " + q(dir.file("demo10")) +
                                  " && " + cmd() + " --quiet --demo " + q(dir.file("demo8")));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string clip = read_file(dir.file("demo10/demo.y4m"));
    EXPECT_EQ(clip.substr(0, clip.find('\n')), "YUV4MPEG2 W640 H360 F24:1 Ip A1:1 C420p10");
    EXPECT_EQ(clip.size(), clip.find('\n') + 1 + 96 * (6 + 2 * 640 * 360 * 3 / 2));
    EXPECT_EQ(read_file(dir.file("demo10/demo.png")), read_file(dir.file("demo8/demo.png")));
}

TEST(Command, DemoWritesAClipAndAPicture) {
    ScratchDir dir;
    const RunResult r = run_shell(cmd() + " --quiet --demo " + q(dir.file("demo")));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string clip = read_file(dir.file("demo/demo.y4m"));
    EXPECT_EQ(clip.substr(0, clip.find('\n')), "YUV4MPEG2 W640 H360 F24:1 Ip A1:1 C420jpeg");
    EXPECT_EQ(clip.size(), clip.find('\n') + 1 + 96 * (6 + 640 * 360 * 3 / 2));
    EXPECT_EQ(read_file(dir.file("demo/demo.png")).substr(1, 3), "PNG");
    // Its path is eased: linear moves give the same three key frames, and
    // other frames between them.
    const RunResult linear = run_shell(cmd() + " --quiet --ease linear --demo " + q(dir.file("linear")));
    ASSERT_EQ(linear.status, 0) << linear.err;
    const std::string other = read_file(dir.file("linear/demo.y4m"));
    ASSERT_EQ(other.size(), clip.size());
    const size_t header = clip.find('\n') + 1, frame = 6 + 640 * 360 * 3 / 2;
    for (int f : {0, 10, 40, 70, 95})
        EXPECT_EQ(clip.compare(header + f * frame, frame, other, header + f * frame, frame) == 0,
                  f == 0 || f == 40 || f == 95)
            << "frame " << f;
}

}  // namespace
