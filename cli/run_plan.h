// The run's numbers, decided once from the options and the clip: sizes,
// limits, selection, the keys checked against the clip, the frames written
// and threads. Every usage error of that kind is given here; what follows
// takes the plan and phrases its messages from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/clip_source.h"
#include "cli/file_paths.h"
#include "cli/keys/key.h"
#include "cli/options.h"
#include "cli/yc/yc_kernels.h"

// Which frames of the clip the run writes: all, or --range's.
struct FrameSpan {
    int64_t first = 0, last = -1;  // last -1: to the clip's end
    int64_t count = -1;            // -1 when unknown
};

struct RunPlan {
    int out_w = 0, out_h = 0;
    int max_w = 0, max_h = 0;        // the host's largest frame, which bounds the sliders
    int buffer_w = 0, buffer_h = 0;  // the frame buffers: the larger input or output side each way
    int threads = 1;
    Chroma out_chroma = Chroma::c420jpeg;
    bool output_format_given = false;    // a video output then keeps out_chroma
    const YcKernels *kernels = nullptr;  // the conversions'; null: the scalar code
    std::string plugin_path;
    // The plug-in's keys: the start and end key, each set where its text is
    // not empty, over the selection; or a path, whose keys are set frame by
    // frame and its selection with them.
    PathKey start, end;
    int select_s = 0, select_e = 0;
    std::vector<PathKey> path;
    Ease ease = Ease::linear;
    FrameSpan span;
    bool range_given = false;
    // The outputs of a render (the contact sheet "" when there is none).
    std::string output, contact_sheet;
    std::vector<std::string> encoder_args;  // for ffmpeg, when the output is a video file
    bool quiet = false;
    // What set the numbers above, for messages: "--size 64x48" or the
    // input's size; "--limits 64x48" or the default limits.
    bool size_given = false;
    std::string size_origin, limits_origin;
};

// The host's largest frame a side when --limits is not given: this, or the
// input's side if larger. An output past it needs --limits, so that a slip
// in --size is refused before it takes memory and disk.
const int kDefaultLimit = 8192;

// The render of the clip as the options ask; throws CliError naming the
// option or the clip at fault.
RunPlan decide_run(const Options &o, const ClipSource &source);

// The options with the path's keys on the clip: each `end` and time turned
// into its frame (a usage error where the clip does not say what it needs),
// then each rectangle into its margins (with_rectangles_as_margins).
Options keys_on_clip(const Options &given, const ClipSource &source);

// The options with every rectangle key turned into its margins, for frames
// of frame_w x frame_h; throws for a rectangle that leaves them.
Options with_rectangles_as_margins(const Options &given, int frame_w, int frame_h);

// The keys a key sheet or the key editor shows: the path, or the start and
// end key at the first and last frame of the selection (the whole clip by
// default; a pipe without --frames is then a usage error starting with
// `option`), rectangles turned into margins; a key past the clip's last
// frame is a usage error naming it.
std::vector<PathKey> keys_of_run(const Options &o, const ClipSource &source, const char *option);

// Threads when --threads is not given, for frames of `pixels` (the larger of
// the input and the output): one per core, up to 8, and no more than one per
// kPixelsPerThread. Waking the threads costs more than they gain on smaller
// frames: at 16x16 a frame took 28 us on one thread, 191 us on eight.
const int64_t kPixelsPerThread = 40000;
int default_threads(int64_t pixels);

// The plug-in file a run loads: --plugin, or the one beside the command.
std::string plugin_path(const Options &o);

// The options' outputs and `more` against each other and against every file
// the run reads (the input, the keys file, the plug-in file), before any
// frame is read (see check_paths).
void check_output_paths(const Options &o, const std::vector<NamedPath> &more = {});
