/*
 * Opens the input clip, then, for hosting or rendering, has decide_run settle the run from the
 * options and that clip, so the source must be open before either.
 */
#include "cli/pipeline.h"

#include "cli/modes/render.h"
#include "cli/system_files.h"
#include "cli/video/video_clip.h"
#include "cli/video/video_file.h"

void open_source(const Options &o, Y4mReader *reader, ClipSource *source) {
    open_clip(o.input, o.frames, reader, source);
    // Only a source with video set has a probe to describe.
    if (source->video && !o.quiet) {
        const std::string note = conversion_note(source->video->probe, source->name, source->header);
        if (!note.empty()) print_message("quenfel: note: %s\n", note.c_str());
    }
}

void host_plugin(const Options &o, const ClipSource &source, HostedPlugin *p) {
    host_plugin(decide_run(o, source), source, p);
}

void run_pipeline(const Options &o, ClipSource *source, PipelineTimes *times) {
    render(decide_run(o, *source), source, times);
}
