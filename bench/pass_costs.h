// Where a frame's time goes beyond the kernels: the plug-in builds both tap
// tables afresh in every pass and resamples every source row horizontally,
// where a general-purpose resampler builds its filters once and resamples only
// the rows it will read. These timings take the frame's own plans and run the
// same kernels without that work, so the difference is its cost.
#pragma once

#include <cstdint>
#include <functional>

#include "bench/scenarios.h"
#include "host/host_abi.h"
#include "resample/axis_plan.h"

struct PassCosts {
    Timing frame;        // func_proc, as the host calls it
    Timing kernels;      // both passes' kernels over every row, the tables made beforehand
    Timing rows_read;    // the same with the horizontal pass over the rows the vertical one reads
    int32_t rows = 0;    // source rows
    int32_t read = 0;    // of which the vertical pass reads
    bool packed = true;  // false: the plans' tables could not be packed, only `frame` is timed
};

// `load` puts the frame into `edit` (the buffer func_proc reads and leaves its
// result in), `process` calls func_proc, whose plans for the frame are plan_h
// and plan_v (plan_frame); `temp` is the other buffer. The kernels are the
// plug-in's own set, made ready as func_proc makes them. Everything takes
// turns, as in time_interleaved.
PassCosts measure_pass_costs(int reps, const std::function<void()> &load,
                             const std::function<void()> &process, const AXIS_PLAN &plan_h,
                             const AXIS_PLAN &plan_v, PIXEL_YC *edit, PIXEL_YC *temp);
