// Where the time of one frame goes in the command: reading the y4m frame,
// converting it to the host's scale, the plug-in's own func_proc, converting
// back and writing. Runs a 1080p 4:2:0 clip from a file in the temporary
// directory to the null device, as `quenfel in.y4m /dev/null` would.
//
//   quenfel_bench [FRAMES] [--threads N] [--plugin PATH]   (N: conversion threads)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/cli_error.h"
#include "cli/demo_clip.h"
#include "cli/pipeline.h"
#include "cli/yc_convert.h"

namespace {

const int kW = 1920, kH = 1080;

// The test card is drawn and converted once, and the same 4:2:0 frame is then written for each n,
// so the cost of making the picture does not grow with the count and the clip's frames are alike.
std::string write_clip(int frames) {
    Y4mFrame card, frame;
    draw_test_card(kW, kH, &card);
    std::vector<PIXEL_YC> yc(static_cast<size_t>(kW) * kH);
    frame_to_yc(card, Chroma::c444, yc.data(), kW, 1);
    yc_to_frame(yc.data(), kW, kW, kH, Chroma::c420jpeg, &frame, 1);
    const char *tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp ? tmp : "/tmp") + "/quenfel_bench_1080p.y4m";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) fail("cannot write " + path);
    Y4mHeader h;
    h.width = kW;
    h.height = kH;
    const std::string header = format_y4m_header(h);
    std::fwrite(header.data(), 1, header.size(), f);
    for (int n = 0; n < frames; ++n) {
        std::fputs("FRAME\n", f);
        std::fwrite(frame.data.data(), 1, frame.data.size(), f);
    }
    std::fclose(f);
    return path;
}

// seconds is a stage's sum over the whole run: 0.3 s over 60 frames prints as 5.00 ms/frame.
void report(const char *what, double seconds, int64_t frames) {
    std::printf("  %-34s %8.2f ms/frame\n", what, 1000.0 * seconds / static_cast<double>(frames));
}

}  // namespace

int main(int argc, char **argv) {
    int frames = 60;
    std::string plugin;
    // 0 leaves the count to conversion_threads(), which the heading below then prints.
    int threads = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--plugin" && i + 1 < argc) plugin = argv[++i];
        else if (a == "--threads" && i + 1 < argc) threads = std::atoi(argv[++i]);
        else frames = std::atoi(argv[i]);
    }
    try {
        const std::string clip = write_clip(frames);
        Options o;
        o.input = clip;
        o.output = "/dev/null";
        o.quiet = true;
        o.plugin = plugin;
        o.threads = threads;
        // The margins go from none to 90,90,160,160, so the plug-in's crop changes over the clip
        // although the picture does not.
        o.start = KeyMargins{{0, 0, 0, 0}, {0, 0, 0, 0}, "0,0,0,0"};
        o.end = KeyMargins{{90, 90, 160, 160}, {0, 0, 0, 0}, "90,90,160,160"};
        Y4mReader reader;
        ClipSource source;
        open_y4m_source(o, &reader, &source);
        PipelineTimes t;
        // The clip is written and opened before the clock starts, so the wall time covers
        // run_pipeline alone, including any work there that no stage counts.
        const auto start = std::chrono::steady_clock::now();
        run_pipeline(o, &source, &t);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fclose(reader.file);
        std::remove(clip.c_str());

        std::printf("1920x1080 4:2:0, %lld frames, pan to 90,90,160,160 at 1920x1080, %d conversion threads:\n",
                    static_cast<long long>(t.frames), threads > 0 ? threads : conversion_threads());
        report("read y4m frame", t.read_s, t.frames);
        report("8-bit 4:2:0 -> PIXEL_YC", t.to_yc_s, t.frames);
        report("PIXEL_YC -> 8-bit 4:2:0", t.from_yc_s, t.frames);
        report("write y4m frame", t.write_s, t.frames);
        // Leaves out func_proc and the waiting in wait_s. Where a core is spare, run_frames reads
        // and writes on helper threads while other stages run, so the stages can add up to more
        // than the wall clock time.
        report("all of the command's own work", t.read_s + t.to_yc_s + t.from_yc_s + t.write_s, t.frames);
        report("plug-in func_proc alone", t.plugin_s, t.frames);
        report("whole pipeline (wall clock)", wall, t.frames);
    } catch (const CliError &e) {
        std::fprintf(stderr, "quenfel_bench: %s\n", e.what());
        // 1 when fail threw, 2 when usage_error did.
        return e.status;
    }
    return 0;
}
