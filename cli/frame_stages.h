// The frames of a run, one at a time: each is converted to PIXEL_YC, goes
// through the plug-in's func_proc and is converted back, all three on every
// thread of the host's pool, taking turns. Only the bytes move beside them:
// a reader thread reads frame n + 1 and a writer thread writes frame n - 1
// while frame n is converted and processed. So a run holds the plug-in's two
// PIXEL_YC buffers (ycp_edit and ycp_temp) and two 8-bit frames, the one
// read and the one written, and the plug-in's callbacks stay on the calling
// thread, in frame order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/clip_source.h"
#include "cli/output_file.h"
#include "cli/picture/contact_sheet.h"
#include "cli/pixel_buffer.h"
#include "cli/progress.h"
#include "cli/yc/yc_kernels.h"
#include "hostkit/stand_in_host.h"

// Time spent in each stage, for the benchmark. Reading and writing run on
// threads of their own; wait_s is the time the others waited for them.
struct PipelineTimes {
    double read_s = 0, to_yc_s = 0, plugin_s = 0, from_yc_s = 0, write_s = 0, wait_s = 0;
    int64_t frames = 0;
};

struct FrameRun {
    ClipSource *source;
    int64_t total;      // frames the clip has; -1 when unknown
    StandInHost *host;  // its workers run the plug-in and the conversions
    int out_w, out_h;
    Chroma out_chroma;
    OutputFile *video;
    ContactSheet *sheet;  // null without --contact-sheet
    Progress *progress;
    PipelineTimes *times;      // may be null
    const YcKernels *kernels;  // the conversions'; null: the scalar code
    // The frames written, numbered in the whole clip: first to last (-1: to
    // the clip's end). The source is at frame `first` when the run starts.
    int64_t first = 0, last = -1;
    // Sets up the plug-in for frame n and gives its frame record's frame
    // number and count; empty: frame n of the clip's frames.
    std::function<void(int64_t n, int *frame, int *frame_n)> place = {};
};

// Runs frames first to last. A failure ends the run with the error of the
// earliest frame that failed, as if the frames went through one by one; the
// frames before it are written. Returns the number of frames written.
int64_t run_frames(const FrameRun &run);

// One frame through func_proc in the host's two buffers: the frame in `edit`
// (in.width x in.height, lines fpip.max_w apart), its number and count for
// the frame record. Afterwards `edit` holds the out_w x out_h result (the
// buffers are swapped where the plug-in answers in ycp_temp). A frame the
// plug-in handed back as it came, or a result elsewhere or of another size,
// throws a failure starting with `where` ("clip.y4m: frame 12: ").
void process_in_buffers(StandInHost *host, PixelBuffer *edit, PixelBuffer *temp, const Y4mHeader &in,
                        int frame, int frame_n, int out_w, int out_h, const std::string &where);
