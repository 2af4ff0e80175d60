// The plug-in file hosted for a run: loaded, given its worker pool and the
// stand-in host, and set through its sliders as the run's plan says.
#pragma once

#include <cstdint>

#include "cli/clip_source.h"
#include "cli/run_plan.h"
#include "hostkit/plugin_file.h"
#include "hostkit/stand_in_host.h"
#include "hostkit/worker_pool.h"

// Members go in reverse order: the host first, then the pool, whose
// destructor stops the threads. The file stays loaded until the process ends.
struct HostedPlugin {
    PluginFile file;
    WorkerPool workers;
    StandInHost host;
    int start_key = -1, end_key = -1;  // the path's keys the plug-in holds; -1: none yet
};

// Loads the plug-in and sets its sizes, selection and keys as `plan` says,
// each path key checked against the sliders before any frame; throws
// CliError naming the option or the clip at fault.
void host_plugin(const RunPlan &plan, const ClipSource &source, HostedPlugin *p);

// Sets the plug-in's keys and selection for frame n of the plan's path and
// gives the frame number and count for its frame record.
void follow_path(const RunPlan &plan, HostedPlugin *p, int64_t n, int64_t total, int *frame, int *frame_n);
