#include "cli/pipeline.h"

#include <algorithm>
#include <cstring>

#include "cli/cli_error.h"
#include "cli/command_host.h"
#include "cli/frame_stages.h"
#include "cli/output_file.h"
#include "cli/picture/contact_sheet.h"
#include "cli/plugin_library.h"
#include "cli/progress.h"
#include "cli/y4m/seek.h"
#include "cli/yc/yc_convert.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

const char *const kEdgeNames[4] = {"top", "bottom", "left", "right"};
const int kMarginSlider[4] = {1, 3, 5, 7};  // each followed by its hundredths slider
const int kSwitch = 0, kWidth = 9, kHeight = 10;

std::string range_text(const CommandHost *host, int n) {
    return std::to_string(slider_min(host, n)) + " to " + std::to_string(slider_max(host, n));
}

// Sets one key through the sliders: the switch, then each margin and its
// hundredths. The plug-in pulls a margin back when it and the opposite one
// would exceed the slider maximum; that is an error here, not a silent change.
void set_key(CommandHost *host, int key, const KeyMargins &m, const char *option) {
    move_slider(host, kSwitch, key);
    const std::string given = std::string(option) + " " + (m.text.empty() ? "0,0,0,0" : m.text);
    for (int e = 0; e < 4; ++e) {
        const int n = kMarginSlider[e];
        if (m.whole[e] < slider_min(host, n) || m.whole[e] > slider_max(host, n))
            usage_error(given + ": the " + kEdgeNames[e] + " margin " + std::to_string(m.whole[e]) +
                        " is outside the plug-in's range " + range_text(host, n) +
                        " (the largest frame less 3 pixels; see --limits)");
        const int got = move_slider(host, n, m.whole[e]);
        if (got != m.whole[e]) {
            const int other = e ^ 1;
            usage_error(given + ": " + kEdgeNames[other] + " " + std::to_string(m.whole[other]) + " and " +
                        kEdgeNames[e] + " " + std::to_string(m.whole[e]) + " add up to " +
                        std::to_string(m.whole[other] + m.whole[e]) + ", more than " +
                        std::to_string(slider_max(host, n)) +
                        ", the most the plug-in allows for two opposite whole-pixel margins (it pulled " +
                        kEdgeNames[e] + " back to " + std::to_string(got) + ")");
        }
        move_slider(host, n + 1, m.frac[e]);
    }
}

void set_size(CommandHost *host, int n, int value, const char *what, const std::string &given) {
    if (value < slider_min(host, n) || value > slider_max(host, n))
        usage_error("--size " + given + ": the " + what + " " + std::to_string(value) +
                    " is outside the plug-in's range " + range_text(host, n) +
                    " (the host's smallest and largest frame; see --limits)");
    move_slider(host, n, value);
}

std::string size_text(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// Removes unfinished outputs unless they were committed.
struct OutputGuard {
    OutputFile *file;
    ~OutputGuard() { abandon_output(file); }
};

}  // namespace

int default_threads(int64_t pixels) {
    const int64_t for_pixels = std::max<int64_t>(1, pixels / kPixelsPerThread);
    return static_cast<int>(std::min<int64_t>(for_pixels, std::min(usable_cores(), 8)));
}

void open_y4m_source(const Options &o, Y4mReader *reader, ClipSource *source) {
    if (o.input == "-") {
        reader->name = "stdin";
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        reader->file = stdin;
    } else {
        reader->name = o.input;
        reader->file = std::fopen(o.input.c_str(), "rb");
        if (!reader->file) fail("cannot open " + o.input + ": " + std::strerror(errno));
    }
    static char input_buffer[1 << 16];
    std::setvbuf(reader->file, input_buffer, _IOFBF, sizeof input_buffer);
    read_y4m_header(reader);
    source->name = reader->name;
    source->header = reader->header;
    source->frame_count = count_y4m_frames(reader);
    if (source->frame_count >= 0 && o.frames >= 0 && o.frames != source->frame_count)
        usage_error("--frames " + std::to_string(o.frames) + ": " + reader->name + " has " +
                    std::to_string(source->frame_count) + " frames");
    const int64_t frames_start = tell_file(reader->file);
    if (source->frame_count == 0 && frames_start >= 0 && frames_start < file_size(reader->file)) {
        // A file that holds no whole frame: its first frame's error is
        // reported now, before buffers are taken for the size the header
        // claims. (Should the frame read after all, it is read again later.)
        Y4mFrame first;
        if (read_y4m_frame(reader, &first)) {
            seek_file(reader->file, frames_start);
            reader->frames_read = 0;
        }
    }
    if (source->frame_count < 0) source->frame_count = o.frames;
    source->next = [reader](Y4mFrame *frame) { return read_y4m_frame(reader, frame); };
}

HostedPlugin::~HostedPlugin() { stop_pool(&workers); }

void host_plugin(const Options &o, const ClipSource &source, HostedPlugin *p) {
    const Y4mHeader &in = source.header;
    const int64_t total = source.frame_count;
    p->out_w = o.size_given ? o.out_w : in.width;
    p->out_h = o.size_given ? o.out_h : in.height;
    const int64_t pixels = std::max(static_cast<int64_t>(in.width) * in.height, int64_t{p->out_w} * p->out_h);
    p->threads = o.threads > 0 ? o.threads : default_threads(pixels);
    int select_s = o.select_s, select_e = o.select_e;
    if (!o.select_given) {
        if (total < 0)
            usage_error(source.name +
                        " is a pipe, so its number of frames is unknown: give --frames N "
                        "or --select FIRST:LAST");
        select_s = 0;
        select_e = total > 0 ? static_cast<int>(total - 1) : 0;
    }
    if (!o.contact_sheet.empty() && total < 0)
        usage_error("--contact-sheet needs the number of frames of a piped input: give --frames N");

    const int max_w = o.limits_given ? o.max_w : std::max(in.width, p->out_w);
    const int max_h = o.limits_given ? o.max_h : std::max(in.height, p->out_h);
    if (in.width > max_w || in.height > max_h)
        fail(source.name + ": frame 0: " + size_text(in.width, in.height) + " is larger than the limits " +
             size_text(max_w, max_h) + " (--limits)");

    load_plugin(o.plugin.empty() ? default_plugin_path() : o.plugin, &p->library);
    start_pool(&p->workers, p->threads);
    CommandHost *host = &p->host;
    start_host(host, p->library.table, p->library.path, max_w, max_h, &p->workers);
    host->select_s = select_s;
    host->select_e = select_e;
    const std::string size_given = size_text(p->out_w, p->out_h);
    set_size(host, kWidth, p->out_w, "width", size_given);
    set_size(host, kHeight, p->out_h, "height", size_given);
    set_key(host, 0, o.start, "--start");
    set_key(host, 1, o.end, "--end");
}

void run_pipeline(const Options &o, ClipSource *source, PipelineTimes *times) {
    const Y4mHeader &in = source->header;
    const int64_t total = source->frame_count;
    HostedPlugin plugin;
    host_plugin(o, *source, &plugin);
    const int out_w = plugin.out_w, out_h = plugin.out_h;
    const Chroma out_chroma = o.output_format_given ? o.output_format : in.chroma;

    ContactSheet sheet;
    if (!o.contact_sheet.empty()) plan_contact_sheet(&sheet, total, out_w, out_h);

    Y4mHeader out_header = in;
    out_header.width = out_w;
    out_header.height = out_h;
    out_header.chroma = out_chroma;
    const std::string header_text = format_y4m_header(out_header);
    // The input's tags are copied, so a header near the limit can come out
    // past it: refused before anything is written, as it could not be read back.
    if (header_text.size() - 1 > kMaxY4mLine)
        fail(output_name(o.output) + ": the output's header would be " +
             std::to_string(header_text.size() - 1) + " bytes, more than the " + std::to_string(kMaxY4mLine) +
             " a header may have (the input's tags are copied into it)");

    OutputFile video, picture;
    OutputGuard video_guard{&video}, picture_guard{&picture};
    open_output(o.output, &video);
    write_output(&video, header_text.data(), header_text.size());

    Progress progress;
    start_progress(&progress, o.quiet, total);
    FrameRun run{source,
                 total,
                 &plugin.host,
                 out_w,
                 out_h,
                 out_chroma,
                 &video,
                 o.contact_sheet.empty() ? nullptr : &sheet,
                 &progress,
                 times,
                 yc_kernels_named(o.kernels)};
    run_frames(run);
    end_progress(&progress);

    if (!o.contact_sheet.empty()) {
        open_output(o.contact_sheet, &picture);
        write_sheet_png(&sheet, &picture);
        close_output(&picture);
    }
    close_output(&video);
    commit_output(&picture);
    commit_output(&video);
}
