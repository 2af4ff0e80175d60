// The render: the clip through the plug-in into the output video (and the
// contact sheet), as the run's plan says.
#pragma once

#include "cli/clip_source.h"
#include "cli/frame_stages.h"
#include "cli/run_plan.h"

// Runs the clip through the plug-in into plan.output (and plan.contact_sheet),
// both opened before the first frame is read. Throws CliError; nothing is
// left at the output paths then.
void render(const RunPlan &plan, ClipSource *source, PipelineTimes *times = nullptr);
