// The run of one clip: the plug-in loaded and set up through its sliders, then
// every frame read, converted to the host's YC scale, processed, converted
// back and written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/clip_source.h"
#include "cli/file_paths.h"
#include "cli/frame_stages.h"
#include "cli/options.h"
#include "cli/y4m/y4m.h"
#include "hostkit/plugin_file.h"
#include "hostkit/stand_in_host.h"
#include "hostkit/worker_pool.h"

// The plug-in file loaded and hosted, its sliders set as the options say,
// and the threads it may use. Members go in reverse order: the host first,
// then the pool, whose destructor stops the threads. The file stays loaded
// until the process ends.
struct HostedPlugin {
    PluginFile file;
    WorkerPool workers;
    StandInHost host;
    int out_w = 0, out_h = 0;
    int threads = 1;
    int start_key = -1, end_key = -1;  // the path's keys the plug-in holds; -1: none yet
};

// Checks the options against the clip (selection, limits, sizes, keys) and
// sets up `p`; throws CliError naming the option or the clip at fault.
void host_plugin(const Options &o, const ClipSource &source, HostedPlugin *p);

// Sets the plug-in's keys and selection for frame n of a path (o.path) and
// gives the frame number and count for its frame record.
void follow_path(const Options &o, HostedPlugin *p, int64_t n, int64_t total, int *frame, int *frame_n);

// The options' outputs and `more` against each other and against every file
// the run reads (the input, the keys file, the plug-in file), before any
// frame is read (see check_paths).
void check_output_paths(const Options &o, const std::vector<NamedPath> &more = {});

// The options with every rectangle key turned into its margins, for frames
// of frame_w x frame_h; throws for a rectangle that leaves them.
Options with_rectangles_as_margins(const Options &given, int frame_w, int frame_h);

// The plug-in file a run loads: --plugin, or the one beside the command.
std::string plugin_path(const Options &o);

// Runs the clip through the plug-in into o.output (and o.contact_sheet),
// both opened before the first frame is read. Throws CliError; nothing is
// left at the output paths then.
void run_pipeline(const Options &o, ClipSource *source, PipelineTimes *times = nullptr);

// Threads when --threads is not given, for frames of `pixels` (the larger of
// the input and the output): one per core, up to 8, and no more than one per
// kPixelsPerThread. Waking the threads costs more than they gain on smaller
// frames: at 16x16 a frame took 28 us on one thread, 191 us on eight.
const int64_t kPixelsPerThread = 40000;
int default_threads(int64_t pixels);

// A y4m input: "-" for stdin. The frame count comes from a seekable file, or
// else from --frames.
void open_y4m_source(const Options &o, Y4mReader *reader, ClipSource *source);
