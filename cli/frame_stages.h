// The one frame loop of every mode, a frame at a time: each is converted to
// PIXEL_YC and goes through the plug-in's func_proc, both on every thread of
// the host's pool, taking turns; then the mode takes it (converts it back,
// draws it on a sheet, makes a picture of it) and writes what it made. Only
// the bytes move beside them: a reader thread reads frame n + 1 and a writer
// thread writes frame n - 1 while frame n is converted and processed. So a
// run holds the plug-in's two PIXEL_YC buffers (ycp_edit and ycp_temp), the
// frame read and what the mode writes, and the plug-in's callbacks stay on
// the calling thread, in frame order.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "cli/clip_source.h"
#include "cli/pixel_buffer.h"
#include "cli/progress.h"
#include "cli/yc/yc_convert.h"
#include "hostkit/stand_in_host.h"

// Time spent in each stage, for the benchmark. Reading and writing run on
// threads of their own; wait_s is the time the others waited for them.
struct PipelineTimes {
    double read_s = 0, to_yc_s = 0, plugin_s = 0, from_yc_s = 0, write_s = 0, wait_s = 0;
    int64_t frames = 0;
};

// What a mode does with each frame of the loop. `take` runs on the loop's
// thread with the frame's picture (out_w x out_h, lines `stride` apart) and
// the loop's converter; `write` then puts out what take made of it, beside
// the next frame's work, so take must not touch that until the next call.
// Item k is the loop's k-th frame, n its number in the clip.
struct FrameUse {
    std::function<void(size_t k, int64_t n, const PIXEL_YC *picture, int stride, YcConverter *converter)>
        take;
    std::function<void(size_t k, int64_t n)> write = {};
    // Sees each frame as read, before the plug-in: at the input's size, on
    // the loop's thread. For what a mode keeps of the source itself.
    std::function<void(size_t k, int64_t n, const PIXEL_YC *frame, int stride)> decoded = {};
};

struct FrameRun {
    ClipSource *source;
    int64_t total;  // frames the clip has; -1 when unknown
    // Its workers run the plug-in and the conversions. Null: no plug-in,
    // the frames are converted alone, at the input's size.
    StandInHost *host;
    int out_w, out_h;
    const YcKernels *kernels;  // the conversions'; null: the scalar code
    Progress *progress;        // may be null
    PipelineTimes *times;      // may be null
    FrameUse use;
    // The frames the loop brings, numbered in the whole clip: first to last
    // (-1: to the clip's end), the source at frame `first` when the run
    // starts. Or, where `chosen` holds any, those alone (rising, a frame
    // possibly twice in a row), the source at frame 0; `ended` then throws
    // the failure of a clip that ends after `at` frames, before chosen[k].
    int64_t first = 0, last = -1;
    std::vector<int64_t> chosen = {};
    std::function<void(size_t k, int64_t at)> ended = {};
    // Sets up the plug-in for frame n and gives its frame record's frame
    // number and count; empty: frame n of the clip's frames.
    std::function<void(int64_t n, int *frame, int *frame_n)> place = {};
};

// Runs the frames through the loop. A failure ends the run with the error of
// the earliest frame that failed, as if the frames went through one by one;
// the frames before it are written. Returns the number of frames written.
int64_t run_frames(const FrameRun &run);
