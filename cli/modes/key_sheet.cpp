/*
 * Draws path keys onto frames of the source: write_key_sheet picks the keys to show, lays out one
 * cell for each, opens the output, then has run_frames visit the source with no plug-in host. The
 * list of shown keys, run.chosen and the sheet's cells share one order, so a cell number leads
 * back to its key. The PNG is written, closed and committed after the frames and the check of the
 * clip's length.
 */
#include "cli/modes/key_sheet.h"

#include <algorithm>
#include <string>

#include "cli/cli_error.h"
#include "cli/frame_stages.h"
#include "cli/output_file.h"
#include "cli/picture/contact_sheet.h"
#include "cli/run_plan.h"
#include "cli/yc/yc_convert.h"
#include "hostkit/checked_size.h"

std::vector<size_t> keys_on_sheet(size_t count) {
    const std::vector<int64_t> cells = evenly_chosen(static_cast<int64_t>(count));
    return std::vector<size_t>(cells.begin(), cells.end());
}

void write_key_sheet(const Options &o, ClipSource *source) {
    const Y4mHeader &in = source->header;
    const std::vector<PathKey> keys = keys_of_run(o, *source, "--key-sheet");
    const std::vector<size_t> shown = keys_on_sheet(keys.size());

    ContactSheet sheet;
    plan_contact_sheet(&sheet, static_cast<int64_t>(shown.size()), in.width, in.height);
    fit_sheet_to(&sheet, static_cast<int>(shown.size()));
    OutputFile out;
    OutputGuard guard{&out};
    open_output(o.key_sheet, &out);

    // Each shown key's source frame into its cell, outlined and labelled.
    const uint8_t outline[3] = {255, 214, 0};
    FrameUse use;
    use.take = [&](size_t cell, int64_t, const PIXEL_YC *picture, int stride, YcConverter *) {
        const PathKey &key = keys[shown[cell]];
        const KeyMargins &m = key.margins;
        fill_cell(&sheet, static_cast<int>(cell), picture, stride, in.width, in.height,
                  std::to_string(key.frame) + " " + rectangle_text(m, in.width, in.height));
        // Margins are indexed top, bottom, left, right and held in hundredths: on a 1920-wide
        // frame with 320 left and right, the outline runs from x 320 to 1600.
        outline_in_cell(&sheet, static_cast<int>(cell), margin_hundredths(m, 2) / 100.0,
                        margin_hundredths(m, 0) / 100.0, in.width - margin_hundredths(m, 3) / 100.0,
                        in.height - margin_hundredths(m, 1) / 100.0, in.width, in.height, outline);
    };
    FrameRun run{source,    source->frame_count,         nullptr, in.width,
                 in.height, yc_kernels_named(o.kernels), nullptr, nullptr,
                 use};
    // Keys rise, but a start and an end key may share their frame.
    for (size_t k : shown) run.chosen.push_back(keys[k].frame);
    // The cell leads to the key whose frame was not reached, so the error can name that key.
    run.ended = [&](size_t cell, int64_t) {
        const PathKey &key = keys[shown[cell]];
        fail(source->name + ": ended before frame " + std::to_string(key.frame) + ", where " + key.where +
             " is");
    };
    run_frames(run);
    // The end key of a counted pipe is at its count: the clip must end there.
    check_clip_ends_at_count(source, run.chosen.back() + 1);
    write_sheet_png(&sheet, &out);
    close_output(&out);
    commit_output(&out);
}
