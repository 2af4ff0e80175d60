#include "cli/modes/render.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_error.h"
#include "cli/hosting/hosted_plugin.h"
#include "cli/output_file.h"
#include "cli/picture/contact_sheet.h"
#include "cli/progress.h"
#include "cli/shown_text.h"
#include "cli/system_files.h"
#include "cli/video/video_clip.h"
#include "cli/yc/yc_convert.h"

namespace {

// Clears the progress line however the run ends, so that a message that
// follows starts a line of its own.
struct ProgressGuard {
    Progress *progress;
    ~ProgressGuard() { end_progress(progress); }
};

// Says once, before the first frame, when a key keeps a rectangle whose
// shape differs from the output's by more than 1%: the picture will be
// stretched, which is seldom meant.
void note_stretching(const RunPlan &plan, const Y4mHeader &in) {
    const int out_w = plan.out_w, out_h = plan.out_h;
    const std::vector<PathKey> keys =
        plan.path.empty() ? std::vector<PathKey>{plan.start, plan.end} : plan.path;
    const double out_shape = static_cast<double>(out_w) / out_h;
    for (const PathKey &k : keys) {
        const int64_t w =
            int64_t{in.width} * 100 - margin_hundredths(k.margins, 2) - margin_hundredths(k.margins, 3);
        const int64_t h =
            int64_t{in.height} * 100 - margin_hundredths(k.margins, 0) - margin_hundredths(k.margins, 1);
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

// Moves the source past the frames before `first`: a file seeks past them,
// a pipe reads them without converting them.
void skip_frames(ClipSource *source, int64_t first) {
    const int64_t skipped = pass_frames(source, first);
    if (skipped < first)
        fail(source->name + ": ended after " + std::to_string(skipped) + " frames, before frame " +
             std::to_string(first) + ", where --range starts");
}

}  // namespace

void render(const RunPlan &plan, ClipSource *source, PipelineTimes *times) {
    const Y4mHeader &in = source->header;
    const int64_t total = source->frame_count;
    HostedPlugin plugin;
    host_plugin(plan, *source, &plugin);
    const int out_w = plan.out_w, out_h = plan.out_h;
    const FrameSpan &span = plan.span;
    if (!plan.quiet) note_stretching(plan, in);
    ContactSheet sheet;
    if (!plan.contact_sheet.empty()) {
        plan_contact_sheet(&sheet, span.count, out_w, out_h);
        for (int64_t &n : sheet.frames) n += span.first;
    }

    Y4mHeader out_header = in;
    out_header.width = out_w;
    out_header.height = out_h;
    out_header.chroma = plan.out_chroma;
    const std::string header_text = format_y4m_header(out_header);
    // The input's tags are copied, so a header near the limit can come out
    // past it: refused before anything is written, as it could not be read back.
    if (header_text.size() - 1 > kMaxY4mLine)
        fail(output_name(plan.output) + ": the output's header would be " +
             std::to_string(header_text.size() - 1) + " bytes, more than the " + std::to_string(kMaxY4mLine) +
             " a header may have (the input's tags are copied into it)");

    // Both outputs are made before the first frame, so that one that cannot
    // be written is found before the render instead of after it.
    // An encoder ends before its file is removed, so its guard comes after.
    OutputFile video, picture;
    OutputGuard video_guard{&video}, picture_guard{&picture};
    ChildProcess encoder;
    ChildGuard encoder_guard{&encoder};
    const bool encoded = is_video_file_name(plan.output);
    open_output(plan.output, &video);
    if (!plan.contact_sheet.empty()) open_output(plan.contact_sheet, &picture);
    if (encoded)
        start_encoder(plan.output, *source, out_header, span.first, span.count, plan.encoder_args,
                      plan.output_format_given, &video, &encoder);
    const auto write_video = [&](const void *data, size_t size, const std::string &what) {
        if (encoded)
            write_encoded(&video, &encoder, data, size, what);
        else
            write_output(&video, data, size, what);
    };
    write_video(header_text.data(), header_text.size(), "the header");

    Progress progress;
    ProgressGuard progress_guard{&progress};
    start_progress(&progress, plan.quiet, span.count);
    // Each frame onto the contact sheet where it has a cell, and converted
    // back into `out` for the writer.
    Y4mFrame out;
    FrameUse use;
    use.take = [&](size_t, int64_t n, const PIXEL_YC *image, int stride, YcConverter *converter) {
        if (!plan.contact_sheet.empty() && sheet_wants(&sheet, n))
            add_to_sheet(&sheet, n, image, stride, out_w, out_h);
        yc_to_frame(converter, image, stride, out_w, out_h, plan.out_chroma, &out);
    };
    use.write = [&](size_t, int64_t n) {
        static const char kMarker[] = "FRAME\n";
        const std::string what = "frame " + std::to_string(n);
        write_video(kMarker, sizeof kMarker - 1, what);
        write_video(out.data.data(), out.data.size(), what);
    };
    FrameRun run{source, total, &plugin.host, out_w, out_h, plan.kernels, &progress, times, use};
    run.first = span.first;
    run.last = span.last;
    if (!plan.path.empty())
        run.place = [&](int64_t n, int *frame, int *frame_n) {
            follow_path(plan, &plugin, n, total, frame, frame_n);
        };
    skip_frames(source, span.first);
    const int64_t written = run_frames(run);
    // A part stops at its last frame; the rest of a counted pipe must still
    // bring the count that the move was spread over.
    if (plan.range_given) check_clip_ends_at_count(source, span.first + written);
    end_progress(&progress);
    // A pipe's length is learnt only at its end, where a path may not have
    // reached its last key: the frames are all there, but the move stopped
    // short. A part stopped where it was asked to.
    const int64_t last_frame = span.first + written - 1;
    if (!plan.quiet && !plan.range_given && !plan.path.empty() && plan.path.back().frame > last_frame)
        print_message("quenfel: note: %s ended after frame %lld, before %s: the path stopped short of it\n",
                      source->name.c_str(), static_cast<long long>(last_frame),
                      plan.path.back().where.c_str());

    if (!plan.contact_sheet.empty()) {
        write_sheet_png(&sheet, &picture);
        close_output(&picture);
    }
    if (encoded)
        finish_encoder(&video, &encoder);
    else
        close_output(&video);
    // The video first: should the sheet's rename fail, the render it took
    // so long to make is kept, and no old sheet stands beside a lost video.
    commit_output(&video);
    commit_output(&picture);
}
