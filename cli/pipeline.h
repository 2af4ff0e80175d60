// A render from the command's options, in the steps a program that drives
// the command's parts takes: the input opened, the run decided and the
// plug-in hosted from it, the render.
#pragma once

#include "cli/clip_source.h"
#include "cli/frame_stages.h"
#include "cli/hosting/hosted_plugin.h"
#include "cli/options.h"
#include "cli/run_plan.h"
#include "cli/y4m/y4m.h"

// The options' input (o.input, "-" for stdin, and --frames) as the source.
void open_source(const Options &o, Y4mReader *reader, ClipSource *source);

// The plug-in hosted as the options ask for the clip (decide_run, then
// host_plugin); throws CliError naming the option or the clip at fault.
void host_plugin(const Options &o, const ClipSource &source, HostedPlugin *p);

// The render the options ask for (decide_run, then render). Throws CliError;
// nothing is left at the output paths then.
void run_pipeline(const Options &o, ClipSource *source, PipelineTimes *times = nullptr);
