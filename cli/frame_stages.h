// The frames of a run in three stages: read and convert to PIXEL_YC, the
// plug-in's func_proc, convert back and write. The plug-in gets all the
// threads through exec_multi_thread_func. Where the process has a core to
// spare beside them, the stages overlap: while the plug-in works on frame n,
// a reader thread decodes frame n + 1 and a writer thread encodes frame
// n - 1, and frames move between the stages in a few PIXEL_YC buffers, which
// also bound how far the reader runs ahead. Otherwise they take turns, each
// conversion split over all the threads: a reader and a writer beside a
// plug-in that already has every core would only hold up its workers. Taking
// turns, frame n + 1 is read before frame n is encoded, and one pass over
// the buffer encodes the one and decodes the other.
// Either way the plug-in's callbacks stay on the calling thread, in frame
// order.
#pragma once

#include <cstdint>

#include "cli/command_host.h"
#include "cli/output_file.h"
#include "cli/picture/contact_sheet.h"
#include "cli/pipeline.h"
#include "cli/progress.h"
#include "cli/yc/yc_kernels.h"

struct FrameRun {
    ClipSource *source;
    int64_t total;  // frames the clip has; -1 when unknown
    CommandHost *host;
    int out_w, out_h;
    Chroma out_chroma;
    OutputFile *video;
    ContactSheet *sheet;  // null without --contact-sheet
    Progress *progress;
    PipelineTimes *times;      // may be null
    int threads;               // for the plug-in and the conversions
    const YcKernels *kernels;  // the conversions'; null: the scalar code
};

// Whether a run on `threads` threads overlaps its stages: when the process
// may use more cores than that, unless the environment variable
// QUENFEL_STAGES says overlap or turns (for tests and measurements; anything
// else there throws CliError).
bool overlap_stages(int threads);

// Runs every frame. A failure in any stage ends the run with the error of the
// earliest frame that failed, as a run on one thread would; the frames before
// it are written. Returns the number of frames written.
int64_t run_frames(const FrameRun &run);
