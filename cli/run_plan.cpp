/*
 * Resolves the options against one clip and gathers the results into a RunPlan. Both decide_run
 * and keys_of_run go through keys_on_clip first, which works on a copy of the options: words such
 * as times become frame numbers, then rectangles become margins. The checks against the clip's
 * length come after that and compare plain frame numbers. A frame count below zero means the
 * length is unknown, and the length checks then let any frame through. The code after a
 * usage_error or fail relies on those calls not returning.
 */
#include "cli/run_plan.h"

#include <algorithm>

#include "cli/cli_error.h"
#include "cli/hosting/plugin_library.h"
#include "cli/shown_text.h"
#include "cli/system_files.h"
#include "cli/video/video_file.h"
#include "cli/yc/yc_convert.h"
#include "hostkit/worker_pool.h"

namespace {

std::string size_text(int64_t w, int64_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// The move's selection without a path: --select, checked against the clip,
// or every frame of a clip whose count is known.
void decide_selection(const Options &o, const ClipSource &source, RunPlan *plan) {
    const int64_t total = source.frame_count;
    plan->select_s = o.select_s;
    plan->select_e = o.select_e;
    if (!o.path.empty()) return;  // each frame's stretch is selected as the path is followed
    // Without a path or --select the end key sits on the last frame, so the count must be known:
    // 100 frames give 0 to 99, and an empty clip gives 0 to 0.
    if (!o.select_given) {
        if (total < 0)
            usage_error(source.name +
                        " is a pipe, so its number of frames is unknown: give the move as a path of "
                        "keys (--key or --keys), which needs no count, or --select FIRST:LAST, or "
                        "--frames N");
        plan->select_s = 0;
        plan->select_e = total > 0 ? static_cast<int>(total - 1) : 0;
    } else if (total >= 0 && o.select_e >= total) {
        // The move would never reach its end key.
        usage_error(o.select_where + ": " + clip_frames_text(source));
    }
}

// The frames written: all, or --range's, which must lie in the clip.
FrameSpan frames_written(const Options &o, const ClipSource &source) {
    const int64_t total = source.frame_count;
    // The count passes through as it is, so it stays -1 for a pipe of unknown length.
    if (!o.range_given) return {0, -1, total};
    if (total >= 0 && o.range_last >= total) usage_error(o.range_where + ": " + clip_frames_text(source));
    // Both ends are included: 10 to 19 is 10 frames. With an unknown total the count is what was
    // asked for, not what the clip is known to hold.
    return {o.range_first, o.range_last, o.range_last - o.range_first + 1};
}

// Compares k.frame, so the keys must already have been through place_key_frames.
void check_path_in_clip(const std::vector<PathKey> &path, const ClipSource &source) {
    const int64_t total = source.frame_count;
    for (const PathKey &k : path)
        if (total >= 0 && k.frame >= total)
            usage_error(k.where + ": frame " + std::to_string(k.frame) +
                        " is past the clip's end: " + clip_frames_text(source));
}

// FIRST:LAST with its words turned into frames on the clip, `where` then
// naming the frames. A time as a range's LAST ends the range before the
// frame at that time, so that ranges 0:2s and 2s:4s meet without sharing a
// frame; as --select's LAST it is the end key's frame, as for a key.
void place_span(const ClipSource &source, const ClipTiming &clip, bool is_range, FrameWord *first_word,
                FrameWord *last_word, int64_t *first, int64_t *last, std::string *where) {
    // With no words, both ends were typed as frame numbers; they are left alone here, and
    // decide_selection and frames_written check them against the clip.
    if (first_word->text.empty() && last_word->text.empty()) return;
    // Read before the words are cleared below, since the order check still needs it. At 25 frames
    // a second 2s is frame 50, so the range 0:2s ends at 49 and 2s:4s begins at 50.
    const bool ends_before_a_time = is_range && last_word->ms >= 0;
    // A range's times are the frames whose starts are nearest, both ends
    // alike, so that ranges at times meet; the clip's end is past its frames.
    if (!first_word->text.empty()) *first = frame_of_word(*first_word, *where, clip, !is_range);
    // An end without a word keeps the number it came in with, so a frame and a time can be mixed
    // in one span.
    if (!last_word->text.empty())
        *last = frame_of_word(*last_word, *where, clip, !is_range) - (ends_before_a_time ? 1 : 0);
    *first_word = {};
    *last_word = {};
    *where += " (frames " + std::to_string(*first) + " to " + std::to_string(*last) + ")";
    // Tests the larger end, so a reversed span that also leaves the clip is reported as past its
    // end rather than as out of order.
    if (source.frame_count >= 0 && std::max(*first, *last) >= source.frame_count)
        usage_error(*where + ": " + clip_frames_text(source));
    // A range such as 2s:2s also lands here: at 25 frames a second it becomes 50 to 49, which is
    // why the message explains how a time ends a range.
    if (*first > *last)
        usage_error(*where + ": the first frame comes after the last" +
                    (ends_before_a_time
                         ? std::string(" (a range ending at a time ends before the frame at that time)")
                         : std::string()));
}

ClipTiming timing_of(const ClipSource &source) {
    ClipTiming clip;
    clip.frame_count = source.frame_count;
    y4m_frame_rate(source.header.rate, &clip.num, &clip.den);
    clip.name = source.name;
    return clip;
}

}  // namespace

Options keys_on_clip(const Options &given, const ClipSource &source) {
    Options o = given;
    const ClipTiming clip = timing_of(source);
    place_key_frames(&o.path, clip);
    if (o.select_given) {
        // place_span writes 64-bit frames while the selection is held as int, so it goes through
        // these two and is narrowed afterwards.
        int64_t s = o.select_s, e = o.select_e;
        place_span(source, clip, false, &o.select_s_word, &o.select_e_word, &s, &e, &o.select_where);
        o.select_s = static_cast<int>(s);
        o.select_e = static_cast<int>(e);
    }
    if (o.range_given)
        place_span(source, clip, true, &o.range_first_word, &o.range_last_word, &o.range_first, &o.range_last,
                   &o.range_where);
    return with_rectangles_as_margins(o, source.header.width, source.header.height);
}

Options with_rectangles_as_margins(const Options &given, int frame_w, int frame_h) {
    Options o = given;
    // An empty text means the key was not given and stands for the whole frame, so there is no
    // rectangle to turn. The text itself is kept, as decide_run and keys_of_run name the key by
    // it.
    if (!o.start.text.empty())
        margins_of_rectangle("--start " + shown(o.start.text), frame_w, frame_h, &o.start);
    if (!o.end.text.empty()) margins_of_rectangle("--end " + shown(o.end.text), frame_w, frame_h, &o.end);
    for (PathKey &k : o.path) margins_of_rectangle(k.where, frame_w, frame_h, &k.margins);
    return o;
}

// Whole-number division, raised to at least 1: 64x48 gives 0 and so 1 thread, 640x480 gives 7, and
// 1920x1080 gives 51, which is then held to the cores or 8, whichever is less.
int default_threads(int64_t pixels) {
    const int64_t for_pixels = std::max<int64_t>(1, pixels / kPixelsPerThread);
    return static_cast<int>(std::min<int64_t>(for_pixels, std::min(usable_cores(), 8)));
}

// check_output_paths and decide_run both ask here, so the file compared with the outputs is the
// one the plan names.
std::string plugin_path(const Options &o) { return o.plugin.empty() ? default_plugin_path() : o.plugin; }

namespace {

// A video output's container is said by its name, which must name one;
// --encoder-arg is for such an output alone.
void check_output_container(const Options &o) {
    if (o.output.empty()) return;
    const bool video = is_video_file_name(o.output);
    if (names_other_video(o.output))
        usage_error("the output " + shown(o.output) +
                    ": quenfel writes y4m, or a video file ending in .mp4, .m4v, .mov, .mkv or .webm");
    if (names_picture_or_sound(o.output))
        usage_error("the output " + shown(o.output) +
                    ": quenfel writes video, y4m or a video file (.mp4, .mov, .mkv, .webm), not a picture or "
                    "sound; --contact-sheet FILE.png writes frames as a picture beside it");
    if (!video && !o.encoder_args.empty())
        usage_error("--encoder-arg: the output " +
                    (o.output == "-" ? std::string("stdout") : shown(o.output)) +
                    " is y4m, written as it is: the options are for ffmpeg's encoder, for a video file");
    // An empty fault means the arguments are accepted; they are examined for a video file alone,
    // as the check above has already refused them for y4m.
    const std::string fault = video ? encoder_args_fault(o.encoder_args) : "";
    if (!fault.empty()) usage_error(fault);
}

}  // namespace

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
    // Written as "./-", the name means a file called "-" in the current folder and is not mistaken
    // for stdin; the message still shows what was typed.
    if (!o.keys_path.empty())
        inputs.push_back({o.keys_path == "-" ? "./-" : o.keys_path, "--keys " + shown(o.keys_path)});
    const std::string plugin = plugin_path(o);
    inputs.push_back(
        {plugin == "-" ? "./-" : plugin, (o.plugin.empty() ? "the plug-in " : "--plugin ") + shown(plugin)});
    // Clashes between paths are reported before an unsuitable output name when a command has both.
    check_paths(inputs, outputs);
    check_output_container(o);
}

RunPlan decide_run(const Options &given, const ClipSource &source) {
    const Y4mHeader &in = source.header;
    // From here on o is read and not given, whose times and rectangles are still unresolved.
    const Options o = keys_on_clip(given, source);
    RunPlan plan;
    // The only check of --kernels the options could not make: whether this
    // processor runs the set.
    plan.kernels = yc_kernels_named(o.kernels);
    plan.size_given = o.size_given;
    plan.out_w = o.size_given ? o.out_w : in.width;
    plan.out_h = o.size_given ? o.out_h : in.height;
    plan.size_origin =
        o.size_given ? "--size " + size_text(o.out_w, o.out_h)
                     : source.name + ": the output size " + size_text(in.width, in.height) + " (the input's)";
    // One factor is widened before each multiplication, so the product is not computed in int. The
    // larger picture decides the threads: 64x48 scaled to 1920x1080 counts as 2073600 pixels.
    const int64_t pixels =
        std::max(static_cast<int64_t>(in.width) * in.height, int64_t{plan.out_w} * plan.out_h);
    plan.threads = o.threads > 0 ? o.threads : default_threads(pixels);
    plan.out_chroma = o.output_format_given ? o.output_format : in.chroma;
    plan.output_format_given = o.output_format_given;
    plan.plugin_path = plugin_path(o);

    // Must come before plan.start and plan.end are built, which take their frames from select_s
    // and select_e.
    decide_selection(o, source, &plan);
    if (!o.contact_sheet.empty() && source.frame_count < 0)
        usage_error("--contact-sheet needs the number of frames of a piped input: give --frames N");

    // Each side is raised separately: a 10000x4000 input without --limits gets 10000x8192. The
    // size check below can therefore refuse an input only when --limits was given.
    plan.max_w = o.limits_given ? o.max_w : std::max(in.width, kDefaultLimit);
    plan.max_h = o.limits_given ? o.max_h : std::max(in.height, kDefaultLimit);
    plan.limits_origin = o.limits_given ? "--limits " + size_text(o.max_w, o.max_h)
                                        : size_text(kDefaultLimit, kDefaultLimit) +
                                              ", or the input's size where larger; --limits sets it";
    if (in.width > plan.max_w || in.height > plan.max_h)
        fail(source.name + ": frame 0: " + size_text(in.width, in.height) + " is larger than the limits " +
             size_text(plan.max_w, plan.max_h) + " (--limits)");
    if (is_video_file_name(o.output)) {
        const std::string fault =
            encoder_size_fault(o.output, plan.out_w, plan.out_h,
                               encoded_pix_fmt(plan.out_chroma, plan.output_format_given), o.encoder_args);
        if (!fault.empty()) usage_error(plan.size_origin + ": the output " + shown(o.output) + " " + fault);
    }
    // The sides are taken separately, so a 1920x1080 input with a 1080x1920 output needs
    // 1920x1920, more than either picture.
    plan.buffer_w = std::max(in.width, plan.out_w);
    plan.buffer_h = std::max(in.height, plan.out_h);

    plan.start = {
        plan.select_s, o.start,
        o.start.text.empty() ? "the start key (the whole frame)" : "--start " + shown(o.start.text)};
    plan.end = {plan.select_e, o.end,
                o.end.text.empty() ? "the end key (the whole frame)" : "--end " + shown(o.end.text)};
    plan.path = o.path;
    plan.ease = o.ease;
    check_path_in_clip(plan.path, source);
    plan.span = frames_written(o, source);
    plan.range_given = o.range_given;
    plan.output = o.output;
    plan.encoder_args = o.encoder_args;
    plan.contact_sheet = o.contact_sheet;
    plan.quiet = o.quiet;
    return plan;
}

std::vector<PathKey> keys_of_run(const Options &given, const ClipSource &source, const char *option) {
    const Options o = keys_on_clip(given, source);
    std::vector<PathKey> keys = o.path;
    // A path takes precedence over the selection; the two keys are made up only when there is
    // none, so keys is not empty at the check below.
    if (keys.empty()) {
        int first = o.select_s, last = o.select_e;
        if (!o.select_given) {
            if (source.frame_count < 0)
                usage_error(std::string(option) + ": " + source.name +
                            " is a pipe, so its number of frames is unknown: give the keys with --key or "
                            "--keys, or --select FIRST:LAST, or --frames N");
            first = 0;
            // A clip of one frame puts both keys on frame 0. An empty clip does too, and the check
            // below then refuses it, as frame 0 is already past its end.
            last = static_cast<int>(std::max<int64_t>(0, source.frame_count - 1));
        }
        keys = {{first, o.start, o.start.text.empty() ? "the start key" : "--start " + o.start.text},
                {last, o.end, o.end.text.empty() ? "the end key" : "--end " + o.end.text}};
    }
    // Frames rise, so the last key is the one that may be past the end.
    check_path_in_clip({keys.back()}, source);
    return keys;
}
