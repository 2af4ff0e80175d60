#include "cli/pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cli/cli_error.h"
#include "cli/file_paths.h"
#include "cli/keys/key_path.h"
#include "cli/output_file.h"
#include "cli/picture/contact_sheet.h"
#include "cli/plugin_library.h"
#include "cli/progress.h"
#include "cli/shown_text.h"
#include "cli/system_files.h"
#include "cli/yc/yc_convert.h"
#include "hostkit/stand_in_host.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

const char *const kEdgeNames[4] = {"top", "bottom", "left", "right"};
const int kMarginSlider[4] = {1, 3, 5, 7};  // each followed by its hundredths slider
const int kSwitch = 0, kWidth = 9, kHeight = 10;

// The host's largest frame a side when --limits is not given: this, or the
// input's side if larger. An output past it needs --limits, so that a slip
// in --size is refused before it takes memory and disk.
const int kDefaultLimit = 8192;

std::string range_text(const StandInHost *host, int n) {
    return std::to_string(slider_lowest(host, n)) + " to " + std::to_string(slider_highest(host, n));
}

std::string size_text(int64_t w, int64_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// What bounds the sliders, for messages: "--limits 64x48", or the default.
std::string limits_origin(const Options &o) {
    return o.limits_given ? "--limits " + size_text(o.max_w, o.max_h)
                          : size_text(kDefaultLimit, kDefaultLimit) +
                                ", or the input's size where larger; --limits sets it";
}

// The checks of set_key, before any slider moves: each margin within its
// slider's range (0, each slider's least and the key's default, is taken even
// where the limits leave a margin slider no room), and no two opposite whole
// margins adding up to more than the slider maximum, past which the plug-in
// would pull one back: an error here, not a silent change.
void check_key(const StandInHost *host, const KeyMargins &m, const std::string &given, const Options &o) {
    for (int e = 0; e < 4; ++e) {
        const int n = kMarginSlider[e];
        if (m.whole[e] != 0 &&
            (m.whole[e] < slider_lowest(host, n) || m.whole[e] > slider_highest(host, n))) {
            const std::string margin = std::string("the ") + kEdgeNames[e] + " margin " + shown(m.given[e]);
            if (slider_highest(host, n) < slider_lowest(host, n))
                usage_error(given + ": " + margin + " does not fit: the largest frame, " + limits_origin(o) +
                            ", leaves the margin sliders no room (they reach 3 pixels less than it)");
            usage_error(given + ": " + margin + " is outside the plug-in's range " + range_text(host, n) +
                        " (the largest frame less 3 pixels; the largest frame is " + limits_origin(o) + ")");
        }
    }
    for (int e = 1; e < 4; e += 2) {
        const int64_t sum = int64_t{m.whole[e - 1]} + m.whole[e];
        if (m.whole[e] != 0 && sum > slider_highest(host, kMarginSlider[e]))
            usage_error(given + ": " + kEdgeNames[e - 1] + " " + std::to_string(m.whole[e - 1]) + " and " +
                        kEdgeNames[e] + " " + std::to_string(m.whole[e]) + " add up to " +
                        std::to_string(sum) + ", more than " +
                        std::to_string(slider_highest(host, kMarginSlider[e])) +
                        ", the most the plug-in allows for two opposite whole-pixel margins (it would pull " +
                        kEdgeNames[e] + " back to " +
                        std::to_string(std::max(slider_lowest(host, kMarginSlider[e]),
                                                slider_highest(host, kMarginSlider[e]) - m.whole[e - 1])) +
                        ")");
    }
}

// Sets one key through the sliders: the switch, then each margin and its
// hundredths. Of two opposite margins, one that shrinks is moved first, so
// that the plug-in never sees the pair, half old and half new, past its limit.
void set_key(StandInHost *host, int key, const KeyMargins &m, const std::string &given, const Options &o) {
    check_key(host, m, given, o);
    move_slider(host, kSwitch, key);
    for (int pair = 0; pair < 4; pair += 2) {
        const bool second_first = m.whole[pair + 1] < host->track[kMarginSlider[pair + 1]];
        for (int k = 0; k < 2; ++k) {
            const int e = pair + (k == 0 ? second_first : !second_first);
            const int n = kMarginSlider[e];
            const int got = move_slider(host, n, m.whole[e]);
            if (got != m.whole[e])
                usage_error(given + ": the plug-in pulled the " + kEdgeNames[e] + " margin " +
                            std::to_string(m.whole[e]) + " back to " + std::to_string(got));
            move_slider(host, n + 1, m.frac[e]);
        }
    }
}

// One size slider. The output defaults to the input's size, which the
// default limits hold, so --size is named only when it was given.
void set_size(StandInHost *host, int n, int value, const char *what, const Options &o,
              const ClipSource &source) {
    const std::string size = o.size_given ? "--size " + size_text(o.out_w, o.out_h)
                                          : source.name + ": the output size " +
                                                size_text(source.header.width, source.header.height) +
                                                " (the input's)";
    if (value < slider_lowest(host, n) || value > slider_highest(host, n))
        usage_error(size + ": the " + what + " " + std::to_string(value) +
                    " is outside the plug-in's range " + range_text(host, n) +
                    " (the host's smallest and largest frame; the largest is " + limits_origin(o) + ")");
    move_slider(host, n, value);
}

// The frame buffers hold the larger input or output side each way; they
// are refused past the largest frame before any is taken.
void check_buffers(const Options &o, const ClipSource &source, int out_w, int out_h, int buffer_w,
                   int buffer_h) {
    if (frame_within_limits(buffer_w, buffer_h)) return;
    const Y4mHeader &in = source.header;
    const std::string pixels = std::to_string(int64_t{buffer_w} * buffer_h) + " pixels, more than the " +
                               frame_limit_text() + " quenfel handles";
    if (!o.size_given)
        fail(source.name + ": frames of " + size_text(in.width, in.height) + " have " + pixels);
    const std::string given = "--size " + size_text(out_w, out_h) + ": ";
    if (!frame_within_limits(out_w, out_h)) usage_error(given + "frames of that size have " + pixels);
    usage_error(given + "with the input's " + size_text(in.width, in.height) +
                " frames, the frame buffers take " + size_text(buffer_w, buffer_h) + ", " + pixels);
}

// Clears the progress line however the run ends, so that a message that
// follows starts a line of its own.
struct ProgressGuard {
    Progress *progress;
    ~ProgressGuard() { end_progress(progress); }
};

// Says once, before the first frame, when a key keeps a rectangle whose
// shape differs from the output's by more than 1%: the picture will be
// stretched, which is seldom meant.
void note_stretching(const Options &o, const Y4mHeader &in, int out_w, int out_h) {
    struct Named {
        const KeyMargins *key;
        std::string where;
    };
    std::vector<Named> keys;
    if (o.path.empty()) {
        keys.push_back({&o.start, o.start.text.empty() ? "the start key (the whole frame)"
                                                       : "--start " + shown(o.start.text)});
        keys.push_back(
            {&o.end, o.end.text.empty() ? "the end key (the whole frame)" : "--end " + shown(o.end.text)});
    }
    for (const PathKey &k : o.path) keys.push_back({&k.margins, k.where});
    const double out_shape = static_cast<double>(out_w) / out_h;
    for (const Named &k : keys) {
        const int64_t w =
            int64_t{in.width} * 100 - margin_hundredths(*k.key, 2) - margin_hundredths(*k.key, 3);
        const int64_t h =
            int64_t{in.height} * 100 - margin_hundredths(*k.key, 0) - margin_hundredths(*k.key, 1);
        if (w <= 0 || h <= 0) continue;
        const double shape = static_cast<double>(w) / static_cast<double>(h);
        if (std::fabs(shape / out_shape - 1.0) <= 0.01) continue;
        char shapes[96];
        std::snprintf(shapes, sizeof shapes, " (%.3f:1) and the output is %dx%d (%.3f:1)", shape, out_w,
                      out_h, out_shape);
        print_message("quenfel: note: %s keeps %sx%s%s: the picture will be stretched\n", k.where.c_str(),
                      hundredths_text(w).c_str(), hundredths_text(h).c_str(), shapes);
        return;
    }
}

// Which frames of the clip the run writes: all, or --range's.
struct FrameSpan {
    int64_t first = 0, last = -1;  // last -1: to the clip's end
    int64_t count = -1;            // -1 when unknown
};

FrameSpan frames_written(const Options &o, const ClipSource &source) {
    const int64_t total = source.frame_count;
    if (!o.range_given) return {0, -1, total};
    if (total >= 0 && o.range_last >= total)
        usage_error(
            "--range " + std::to_string(o.range_first) + ":" + std::to_string(o.range_last) + ": " +
            (source.count_given ? "--frames " + std::to_string(total) + " gives " : source.name + " has ") +
            (total == 0 ? std::string("no frames")
                        : std::to_string(total) + " frames, numbered 0 to " + std::to_string(total - 1)));
    return {o.range_first, o.range_last, o.range_last - o.range_first + 1};
}

// Moves the source past the frames before `first`: a file seeks past them,
// a pipe reads them without converting them.
void skip_frames(ClipSource *source, int64_t first) {
    const int64_t skipped = pass_frames(source, first);
    if (skipped < first)
        fail(source->name + ": ended after " + std::to_string(skipped) + " frames, before frame " +
             std::to_string(first) + ", where --range starts");
}

}  // namespace

int default_threads(int64_t pixels) {
    const int64_t for_pixels = std::max<int64_t>(1, pixels / kPixelsPerThread);
    return static_cast<int>(std::min<int64_t>(for_pixels, std::min(usable_cores(), 8)));
}

void check_output_paths(const Options &o, const std::vector<NamedPath> &more) {
    std::vector<NamedPath> outputs = more;
    if (!o.output.empty())
        outputs.push_back({o.output, o.output == "-" ? "stdout" : "the output " + shown(o.output)});
    if (!o.contact_sheet.empty())
        outputs.push_back({o.contact_sheet, "--contact-sheet " + shown(o.contact_sheet)});
    if (!o.key_sheet.empty()) outputs.push_back({o.key_sheet, "--key-sheet " + shown(o.key_sheet)});
    // Everything the run reads: a path of "-" is stdin for the input alone.
    std::vector<NamedPath> inputs;
    if (!o.input.empty())
        inputs.push_back({o.input, o.input == "-" ? "stdin" : "the input " + shown(o.input)});
    if (!o.keys_path.empty())
        inputs.push_back({o.keys_path == "-" ? "./-" : o.keys_path, "--keys " + shown(o.keys_path)});
    const std::string plugin = plugin_path(o);
    inputs.push_back(
        {plugin == "-" ? "./-" : plugin, (o.plugin.empty() ? "the plug-in " : "--plugin ") + shown(plugin)});
    check_paths(inputs, outputs);
}

// The options with every rectangle key turned into its margins, now that
// the frame's size is known.
Options with_rectangles_as_margins(const Options &given, int frame_w, int frame_h) {
    Options o = given;
    if (!o.start.text.empty())
        margins_of_rectangle("--start " + shown(o.start.text), frame_w, frame_h, &o.start);
    if (!o.end.text.empty()) margins_of_rectangle("--end " + shown(o.end.text), frame_w, frame_h, &o.end);
    for (PathKey &k : o.path) margins_of_rectangle(k.where, frame_w, frame_h, &k.margins);
    return o;
}

std::string plugin_path(const Options &o) { return o.plugin.empty() ? default_plugin_path() : o.plugin; }

void open_y4m_source(const Options &o, Y4mReader *reader, ClipSource *source) {
    if (o.input == "-") {
        reader->name = "stdin";
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        reader->file = stdin;
    } else {
        reader->name = shown(o.input);
        reader->file = open_file(o.input, "rb");
        if (!reader->file) fail("cannot open " + reader->name + ": " + std::strerror(errno));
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
    if (source->frame_count < 0) {
        source->frame_count = o.frames;
        source->count_given = o.frames >= 0;
    }
    source->next = [reader](Y4mFrame *frame) { return read_y4m_frame(reader, frame); };
    source->skip = [reader](int64_t count) { return skip_y4m_frames(reader, count); };
}

void host_plugin(const Options &o, const ClipSource &source, HostedPlugin *p) {
    const Y4mHeader &in = source.header;
    const int64_t total = source.frame_count;
    p->out_w = o.size_given ? o.out_w : in.width;
    p->out_h = o.size_given ? o.out_h : in.height;
    const int64_t pixels = std::max(static_cast<int64_t>(in.width) * in.height, int64_t{p->out_w} * p->out_h);
    p->threads = o.threads > 0 ? o.threads : default_threads(pixels);
    int select_s = o.select_s, select_e = o.select_e;
    if (!o.path.empty()) {
        // follow_path selects each frame's stretch.
    } else if (!o.select_given) {
        if (total < 0)
            usage_error(source.name +
                        " is a pipe, so its number of frames is unknown: give the move as a path of "
                        "keys (--key or --keys), which needs no count, or --select FIRST:LAST, or "
                        "--frames N");
        select_s = 0;
        select_e = total > 0 ? static_cast<int>(total - 1) : 0;
    } else if (total >= 0 && select_e >= total) {
        // The move would never reach its end key.
        const std::string frames =
            total == 0 ? "no frames"
                       : std::to_string(total) + " frames, numbered 0 to " + std::to_string(total - 1);
        usage_error(
            "--select " + std::to_string(o.select_s) + ":" + std::to_string(o.select_e) + ": " +
            (source.count_given ? "--frames " + std::to_string(total) + " gives " : source.name + " has ") +
            frames);
    }
    if (!o.contact_sheet.empty() && total < 0)
        usage_error("--contact-sheet needs the number of frames of a piped input: give --frames N");

    const int max_w = o.limits_given ? o.max_w : std::max(in.width, kDefaultLimit);
    const int max_h = o.limits_given ? o.max_h : std::max(in.height, kDefaultLimit);
    if (in.width > max_w || in.height > max_h)
        fail(source.name + ": frame 0: " + size_text(in.width, in.height) + " is larger than the limits " +
             size_text(max_w, max_h) + " (--limits)");
    const int buffer_w = std::max(in.width, p->out_w), buffer_h = std::max(in.height, p->out_h);

    const FILTER_DLL *record = load_plugin(plugin_path(o), &p->file);
    start_pool(&p->workers, p->threads);
    StandInHost *host = &p->host;
    start_host(host, record, p->file.path, max_w, max_h, buffer_w, buffer_h, &p->workers);
    host->select_s = select_s;
    host->select_e = select_e;
    set_size(host, kWidth, p->out_w, "width", o, source);
    set_size(host, kHeight, p->out_h, "height", o, source);
    check_buffers(o, source, p->out_w, p->out_h, buffer_w, buffer_h);
    // Keys not given stay as the plug-in starts them, at zero.
    if (!o.start.text.empty()) set_key(host, 0, o.start, "--start " + shown(o.start.text), o);
    if (!o.end.text.empty()) set_key(host, 1, o.end, "--end " + shown(o.end.text), o);
    // A path's keys are set frame by frame (follow_path); each is checked now,
    // before anything is written.
    for (const PathKey &k : o.path) {
        if (total >= 0 && k.frame >= total)
            usage_error(
                k.where + ": frame " + std::to_string(k.frame) + " is past the clip's end: " +
                (source.count_given ? "--frames " + std::to_string(total) + " gives "
                                    : source.name + " has ") +
                (total == 0 ? std::string("no frames")
                            : std::to_string(total) + " frames, numbered 0 to " + std::to_string(total - 1)));
        check_key(host, k.margins, k.where, o);
    }
}

void follow_path(const Options &o, HostedPlugin *p, int64_t n, int64_t total, int *frame, int *frame_n) {
    const PathPlace place = place_on_path(o.path, o.ease, n, total);
    StandInHost *host = &p->host;
    // The keys are moved only when the stretch changes, as a user would.
    if (place.start_key != p->start_key) {
        set_key(host, 0, o.path[place.start_key].margins, o.path[place.start_key].where, o);
        p->start_key = place.start_key;
    }
    if (place.end_key >= 0 && place.end_key != p->end_key) {
        set_key(host, 1, o.path[place.end_key].margins, o.path[place.end_key].where, o);
        p->end_key = place.end_key;
    }
    host->select_s = place.select_s;
    host->select_e = place.select_e;
    *frame = place.frame;
    *frame_n = place.frame_n;
}

void run_pipeline(const Options &options, ClipSource *source, PipelineTimes *times) {
    const Y4mHeader &in = source->header;
    const int64_t total = source->frame_count;
    const Options o = with_rectangles_as_margins(options, in.width, in.height);
    // Before anything is loaded: the only check of --kernels the options
    // could not make, whether this processor runs the set.
    const YcKernels *kernels = yc_kernels_named(o.kernels);
    HostedPlugin plugin;
    host_plugin(o, *source, &plugin);
    const int out_w = plugin.out_w, out_h = plugin.out_h;
    const Chroma out_chroma = o.output_format_given ? o.output_format : in.chroma;
    const FrameSpan span = frames_written(o, *source);
    if (!o.quiet) note_stretching(o, in, out_w, out_h);

    ContactSheet sheet;
    if (!o.contact_sheet.empty()) {
        plan_contact_sheet(&sheet, span.count, out_w, out_h);
        for (int64_t &n : sheet.frames) n += span.first;
    }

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

    // Both outputs are made before the first frame, so that one that cannot
    // be written is found before the render instead of after it.
    OutputFile video, picture;
    OutputGuard video_guard{&video}, picture_guard{&picture};
    open_output(o.output, &video);
    if (!o.contact_sheet.empty()) open_output(o.contact_sheet, &picture);
    write_output(&video, header_text.data(), header_text.size());

    Progress progress;
    ProgressGuard progress_guard{&progress};
    start_progress(&progress, o.quiet, span.count);
    ContactSheet *const sheet_or_none = o.contact_sheet.empty() ? nullptr : &sheet;
    FrameRun run{source, total,         &plugin.host, out_w, out_h,  out_chroma,
                 &video, sheet_or_none, &progress,    times, kernels};
    run.first = span.first;
    run.last = span.last;
    if (!o.path.empty())
        run.place = [&](int64_t n, int *frame, int *frame_n) {
            follow_path(o, &plugin, n, total, frame, frame_n);
        };
    skip_frames(source, span.first);
    const int64_t written = run_frames(run);
    // A part stops at its last frame; the rest of a counted pipe must still
    // bring the count that the move was spread over.
    if (o.range_given) check_clip_ends_at_count(source, span.first + written);
    end_progress(&progress);
    // A pipe's length is learnt only at its end, where a path may not have
    // reached its last key: the frames are all there, but the move stopped
    // short. A part stopped where it was asked to.
    const int64_t last_frame = span.first + written - 1;
    if (!o.quiet && !o.range_given && !o.path.empty() && o.path.back().frame > last_frame)
        print_message("quenfel: note: %s ended after frame %lld, before %s: the path stopped short of it\n",
                      source->name.c_str(), static_cast<long long>(last_frame), o.path.back().where.c_str());

    if (!o.contact_sheet.empty()) {
        write_sheet_png(&sheet, &picture);
        close_output(&picture);
    }
    close_output(&video);
    commit_output(&picture);
    commit_output(&video);
}
