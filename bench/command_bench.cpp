// What a 1080p 4:2:0 frame costs in the command, against the plug-in alone.
//
//   quenfel_bench [FRAMES] [--threads N,N,...] [--plugin PATH] [--output PATH]
//   quenfel_bench --video SECONDS [--rounds N]
//
// It writes a clip of FRAMES frames (default 100) to the temporary directory
// and then measures, for each thread count (default 1,2):
//   - the plug-in alone: func_proc on every frame of the pan, through the
//     same host and sliders as the command, in the same kind of buffers, the
//     input copied in untimed;
//   - the whole command, `quenfel --threads N clip.y4m OUTPUT` (OUTPUT
//     /dev/null unless given), as wall clock, with the time the frame loop
//     spent converting and waiting for the reader and the writer, and the
//     time those spent reading and writing on their threads;
// and, once, each conversion on one thread with every kernel set, on a frame
// that was just converted (so in cache as far as it fits); and the same bytes
// only copied.
//
// With --video, it makes a 1080p clip of SECONDS (testsrc2 and a sine, with
// ffmpeg) and takes turns, N rounds, between `quenfel in.mp4 out.mp4`, the
// three-program pipe ffmpeg | quenfel | ffmpeg with the same encoder
// settings, and ffmpeg alone decoding and encoding the clip; then the
// plug-in's own share of the command's time, from the plug-in alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_error.h"
#include "cli/picture/demo_clip.h"
#include "cli/pipeline.h"
#include "cli/pixel_buffer.h"
#include "cli/yc/yc_convert.h"

namespace {

const int kW = 1920, kH = 1080;
using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

Y4mFrame test_frame() {
    Y4mFrame card, frame;
    draw_test_card(kW, kH, &card);
    std::vector<PIXEL_YC> yc(static_cast<size_t>(kW) * kH);
    frame_to_yc_scalar(card, Chroma::c444, yc.data(), kW);
    yc_to_frame_scalar(yc.data(), kW, kW, kH, Chroma::c420jpeg, &frame);
    return frame;
}

std::string write_clip(const Y4mFrame &frame, int frames) {
    const char *tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp ? tmp : "/tmp") + "/quenfel_bench_1080p.y4m";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) fail("cannot write " + path);
    Y4mHeader h;
    h.width = kW;
    h.height = kH;
    const std::string header = format_y4m_header(h);
    bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
    for (int n = 0; n < frames && ok; ++n)
        ok = std::fputs("FRAME\n", f) >= 0 &&
             std::fwrite(frame.data.data(), 1, frame.data.size(), f) == frame.data.size();
    if (std::fclose(f) != 0 || !ok) fail("cannot write " + path);
    return path;
}

Options bench_options(const std::string &clip, const std::string &plugin, int threads) {
    Options o;
    o.input = clip;
    o.output = "/dev/null";
    o.quiet = true;
    o.plugin = plugin;
    o.threads = threads;
    parse_margins("--start: ", "0,0,0,0", &o.start);
    parse_margins("--end: ", "90,90,160,160", &o.end);
    return o;
}

double ms(double seconds, int64_t frames) { return 1000.0 * seconds / static_cast<double>(frames); }

// Best of `runs` of one conversion of the frame, in ms.
template <class Convert>
double best_ms(int runs, Convert convert) {
    double best = 1e9;
    for (int r = 0; r < runs; ++r) {
        const Clock::time_point t = Clock::now();
        convert();
        best = std::min(best, since(t));
    }
    return 1000.0 * best;
}

// The bytes a conversion moves, only copied: row by row, each PIXEL_YC row
// read (back) or written (in), and the 8-bit lines that go with it written
// (back) or read (in) through a scratch row. About what any way of
// converting must spend on memory.
struct CopyOnly {
    const Y4mFrame *in;
    Y4mFrame out;
    std::vector<PIXEL_YC> *image;
    std::vector<uint8_t> bytes;
    std::vector<PIXEL_YC> pixels;
};

// The 8-bit lines of 4:2:0 row r: its luma, and on even rows a line of each chroma plane.
template <class Frame, class Line>
void lines_of_row(Frame *f, int r, Line line) {
    const size_t w = static_cast<size_t>(f->sizes.luma_w), cw = static_cast<size_t>(f->sizes.chroma_w);
    line(f->y() + static_cast<size_t>(r) * w, w);
    if (r % 2) return;
    line(f->cb() + static_cast<size_t>(r / 2) * cw, cw);
    line(f->cr() + static_cast<size_t>(r / 2) * cw, cw);
}

void copy_only(CopyOnly *c, bool back) {
    const size_t row_bytes = kW * sizeof(PIXEL_YC);
    uint8_t *scratch = c->bytes.data();
    for (int r = 0; r < kH; ++r) {
        PIXEL_YC *row = c->image->data() + static_cast<size_t>(r) * kW;
        if (back) {
            std::memcpy(c->pixels.data(), row, row_bytes);
            lines_of_row(&c->out, r, [&](uint8_t *line, size_t n) { std::memcpy(line, scratch, n); });
        } else {
            lines_of_row(c->in, r, [&](const uint8_t *line, size_t n) { std::memcpy(scratch, line, n); });
            std::memcpy(row, c->pixels.data(), row_bytes);
        }
    }
}

void conversions_alone(const Y4mFrame &frame) {
    std::printf("Conversions alone, one thread, 1080p 4:2:0, best of 20 (the buffers in cache):\n");
    std::printf("  %-8s %14s %14s\n", "kernels", "8-bit -> YC", "YC -> 8-bit");
    std::vector<PIXEL_YC> yc(static_cast<size_t>(kW) * kH);
    Y4mFrame back;
    std::printf("  %-8s %11.2f ms %11.2f ms\n", "scalar",
                best_ms(20, [&] { frame_to_yc_scalar(frame, Chroma::c420jpeg, yc.data(), kW); }),
                best_ms(20, [&] { yc_to_frame_scalar(yc.data(), kW, kW, kH, Chroma::c420jpeg, &back); }));
    for (const YcKernels *k : {sse2_yc_kernels(), avx2_yc_kernels()}) {
        if (!k) continue;
        YcConverter c;
        start_converter(&c, k, nullptr);
        std::printf("  %-8s %11.2f ms %11.2f ms\n", k->name,
                    best_ms(20, [&] { frame_to_yc(&c, frame, Chroma::c420jpeg, yc.data(), kW); }),
                    best_ms(20, [&] { yc_to_frame(&c, yc.data(), kW, kW, kH, Chroma::c420jpeg, &back); }));
    }
    CopyOnly copy{&frame, frame, &yc, std::vector<uint8_t>(kW), std::vector<PIXEL_YC>(kW)};
    std::printf("  %-8s %11.2f ms %11.2f ms   (the same bytes moved, nothing computed)\n", "copies",
                best_ms(20, [&] { copy_only(&copy, false); }), best_ms(20, [&] { copy_only(&copy, true); }));
}

// func_proc on every frame of the pan, with nothing else running.
double plugin_alone_seconds(const Options &o, const Y4mFrame &frame, int frames) {
    ClipSource source;
    source.name = "the benchmark clip";
    source.header.width = kW;
    source.header.height = kH;
    source.frame_count = frames;
    HostedPlugin plugin;
    host_plugin(o, source, &plugin);
    const FILTER_PROC_INFO &fpip = plugin.host.fpip;
    const size_t pixels = static_cast<size_t>(fpip.max_w) * fpip.max_h;
    // The plug-in's two buffers are the command's kind (see pixel_buffer.h).
    std::vector<PIXEL_YC> input(pixels);
    PixelBuffer edit(pixels), temp(pixels);
    frame_to_yc_scalar(frame, Chroma::c420jpeg, input.data(), fpip.max_w);
    double seconds = 0;
    for (int n = 0; n < frames; ++n) {
        std::memcpy(edit.data(), input.data(), pixels * sizeof(PIXEL_YC));
        const Clock::time_point t = Clock::now();
        process_frame(&plugin.host, edit.data(), temp.data(), kW, kH, n, frames);
        seconds += since(t);
    }
    return seconds;
}

// Wall-clock seconds of a shell line; exits when it fails.
double shell_seconds(const std::string &line) {
    const Clock::time_point start = Clock::now();
    if (std::system(line.c_str()) != 0) {
        std::fprintf(stderr, "quenfel_bench: failed: %s\n", line.c_str());
        std::exit(1);
    }
    return since(start);
}

// The command beside this program.
std::string command_beside(const char *self) {
    const std::string path = self;
    const size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/quenfel";
}

void video_turns(const std::string &quenfel, int seconds, int rounds) {
    const char *tmp = std::getenv("TMPDIR");
    const std::string dir = std::string(tmp ? tmp : "/tmp") + "/quenfel_bench_video";
    const std::string in = dir + "/in.mp4";
    shell_seconds("mkdir -p " + dir +
                  " && ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 "
                  "-f lavfi -i sine=frequency=440:sample_rate=48000 -t " +
                  std::to_string(seconds) + " -c:v libx264 -preset fast -pix_fmt yuv420p -c:a aac " + in);
    const std::string keys = " --quiet --key 0:1920x1080+0+0 --key end:1280x720+320+180 ";
    const std::string encoder = " -c:v libx264 -preset medium -crf 18 -pix_fmt yuv420p ";
    struct Turn {
        const char *name;
        std::string line;
        double best = 1e30, total = 0;
    };
    std::vector<Turn> turns = {
        {"quenfel in.mp4 out.mp4", quenfel + keys + in + " " + dir + "/command.mp4"},
        {"ffmpeg | quenfel | ffmpeg", "ffmpeg -nostdin -v error -i " + in +
                                          " -strict -1 -f yuv4mpegpipe - | " + quenfel + keys + "--frames " +
                                          std::to_string(seconds * 25) +
                                          " - - | ffmpeg -nostdin -v error -y -f yuv4mpegpipe -i - -i " + in +
                                          " -map 0:v -map '1:a?' -c:a copy" + encoder + dir + "/pipe.mp4"},
        {"ffmpeg alone", "ffmpeg -nostdin -v error -y -i " + in + " -map 0:v -map '0:a?' -c:a copy" +
                             encoder + dir + "/alone.mp4"},
        {"quenfel in.mp4 to y4m, no encoder", quenfel + keys + in + " /dev/null"},
    };
    for (int r = 0; r < rounds; ++r)
        for (Turn &t : turns) {
            const double s = shell_seconds(t.line);
            t.best = std::min(t.best, s);
            t.total += s;
        }
    const int frames = seconds * 25;
    std::printf("\n%d s of 1920x1080 at 25 fps with sound (%d frames), %d rounds in turn, seconds:\n",
                seconds, frames, rounds);
    for (const Turn &t : turns)
        std::printf("  %-36s best %6.2f  mean %6.2f  (%5.1f fps)\n", t.name, t.best, t.total / rounds,
                    frames / t.best);
    std::printf("  the command against the pipe: %.3fx (best), %.3fx (mean)\n", turns[0].best / turns[1].best,
                turns[0].total / turns[1].total);
    // The benchmark's own pan, at the threads the command takes by default.
    const std::string one_frame = write_clip(test_frame(), 1);
    const double alone =
        plugin_alone_seconds(bench_options(one_frame, "", 0), test_frame(), 25) / 25 * frames;
    std::remove(one_frame.c_str());
    std::printf("  the plug-in alone on as many frames (all threads): %.2f s, %.1f%% of the command's time\n",
                alone, 100.0 * alone / turns[0].best);
    shell_seconds("rm -rf " + dir);
}

std::vector<int> parse_list(const std::string &s) {
    std::vector<int> out;
    size_t pos = 0;
    while (pos <= s.size()) {
        const size_t comma = std::min(s.find(',', pos), s.size());
        const int n = std::atoi(s.substr(pos, comma - pos).c_str());
        if (n > 0) out.push_back(n);
        pos = comma + 1;
    }
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    int frames = 100;
    std::string plugin, output = "/dev/null";
    std::vector<int> thread_counts = {1, 2};
    int video_seconds = 0, rounds = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--video" && i + 1 < argc)
            video_seconds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--plugin" && i + 1 < argc)
            plugin = argv[++i];
        else if (a == "--threads" && i + 1 < argc)
            thread_counts = parse_list(argv[++i]);
        else if (a == "--output" && i + 1 < argc)
            output = argv[++i];
        else
            frames = std::max(1, std::atoi(argv[i]));
    }
    try {
        if (video_seconds > 0) {
            video_turns(command_beside(argv[0]), video_seconds, rounds);
            return 0;
        }
        const Y4mFrame frame = test_frame();
        conversions_alone(frame);
        const std::string clip = write_clip(frame, frames);
        std::printf(
            "\n%d frames of 1920x1080 4:2:0 through a pan to 90,90,160,160, out 1920x1080 4:2:0 to %s, "
            "ms a frame:\n",
            frames, output.c_str());
        std::printf("  %-7s %-19s %-19s %-24s %s\n", "threads", "plug-in alone", "command",
                    "converting + waiting", "reading, writing (their threads)");
        for (int threads : thread_counts) {
            Options o = bench_options(clip, plugin, threads);
            o.output = output;
            const double alone = plugin_alone_seconds(o, frame, frames);
            Y4mReader reader;
            ClipSource source;
            open_source(o, &reader, &source);
            PipelineTimes t;
            const Clock::time_point start = Clock::now();
            run_pipeline(o, &source, &t);
            const double wall = since(start);
            std::fclose(reader.file);
            std::printf(
                "  %-7d %6.2f (%4.0f fps)   %6.2f (%4.0f fps)   %5.2f + %4.2f = %5.2f     %4.2f, %4.2f\n",
                threads, ms(alone, frames), frames / alone, ms(wall, frames), frames / wall,
                ms(t.to_yc_s + t.from_yc_s, t.frames), ms(t.wait_s, t.frames),
                ms(t.to_yc_s + t.from_yc_s + t.wait_s, t.frames), ms(t.read_s, t.frames),
                ms(t.write_s, t.frames));
        }
        std::remove(clip.c_str());
    } catch (const CliError &e) {
        std::fprintf(stderr, "quenfel_bench: %s\n", e.what());
        return e.status;
    }
    return 0;
}
