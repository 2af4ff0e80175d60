#include "cli/modes/key_sheet.h"

#include <algorithm>
#include <string>

#include "cli/cli_error.h"
#include "cli/output_file.h"
#include "cli/picture/contact_sheet.h"
#include "cli/run_plan.h"
#include "cli/yc/yc_convert.h"
#include "hostkit/checked_size.h"

std::vector<size_t> keys_on_sheet(size_t count) {
    const std::vector<int64_t> cells = evenly_chosen(static_cast<int64_t>(count));
    return std::vector<size_t>(cells.begin(), cells.end());
}

void write_key_sheet(const Options &options, ClipSource *source) {
    const Y4mHeader &in = source->header;
    const Options o = with_rectangles_as_margins(options, in.width, in.height);
    const std::vector<PathKey> keys = keys_of_run(o, *source, "--key-sheet");
    const std::vector<size_t> shown = keys_on_sheet(keys.size());
    check_keys_in_clip(keys, *source);

    ContactSheet sheet;
    plan_contact_sheet(&sheet, static_cast<int64_t>(shown.size()), in.width, in.height);
    fit_sheet_to(&sheet, static_cast<int>(shown.size()));
    OutputFile out;
    OutputGuard guard{&out};
    open_output(o.key_sheet, &out);

    YcConverter converter;
    start_converter(&converter, yc_kernels_named(o.kernels), nullptr);
    std::vector<PIXEL_YC> picture(size_mul(in.width, in.height));
    Y4mFrame frame;
    int64_t at = 0;  // the frame the source is at
    const uint8_t outline[3] = {255, 214, 0};
    for (size_t cell = 0; cell < shown.size(); ++cell) {
        const PathKey &key = keys[shown[cell]];
        // Keys rise, but a start and an end key may share their frame.
        if (key.frame >= at) {
            if (!read_frame_at(source, key.frame, &at, &frame))
                fail(source->name + ": ended before frame " + std::to_string(key.frame) + ", where " +
                     key.where + " is");
            frame_to_yc(&converter, frame, in.chroma, picture.data(), in.width);
        }
        const KeyMargins &m = key.margins;
        fill_cell(&sheet, static_cast<int>(cell), picture.data(), in.width, in.width, in.height,
                  std::to_string(key.frame) + " " + rectangle_text(m, in.width, in.height));
        outline_in_cell(&sheet, static_cast<int>(cell), margin_hundredths(m, 2) / 100.0,
                        margin_hundredths(m, 0) / 100.0, in.width - margin_hundredths(m, 3) / 100.0,
                        in.height - margin_hundredths(m, 1) / 100.0, in.width, in.height, outline);
    }
    // The end key of a counted pipe is at its count: the clip must end there.
    check_clip_ends_at_count(source, at);
    write_sheet_png(&sheet, &out);
    close_output(&out);
    commit_output(&out);
}
