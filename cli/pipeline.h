// The run of one clip: the plug-in loaded and set up through its sliders, then
// every frame read, converted to the host's YC scale, processed, converted
// back and written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/options.h"
#include "cli/y4m.h"

// Where the frames come from: a y4m stream or a clip made in code.
struct ClipSource {
    std::string name;  // for messages
    Y4mHeader header;
    int64_t frame_count = -1;  // -1 when unknown
    std::function<bool(Y4mFrame *)> next;  // false at the end of the clip
};

// Time spent in each stage, for the benchmark.
struct PipelineTimes {
    double read_s = 0, to_yc_s = 0, plugin_s = 0, from_yc_s = 0, write_s = 0;
    int64_t frames = 0;
};

// Runs the clip through the plug-in into o.output (and o.contact_sheet).
// Throws CliError; nothing is left at the output paths then.
void run_pipeline(const Options &o, ClipSource *source, PipelineTimes *times = nullptr);

// A y4m input: "-" for stdin. The frame count comes from a seekable file, or
// else from --frames.
void open_y4m_source(const Options &o, Y4mReader *reader, ClipSource *source);
