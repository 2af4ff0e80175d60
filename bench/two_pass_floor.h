// The two-pass floor: the bytes the plug-in's two passes must read and write
// for a frame, moved by memcpy with nothing computed, in the same two buffers
// and strides. The horizontal pass reads, of every source row, the whole
// pixels the crop covers and writes out_w pixels of the row into the other
// buffer; the vertical pass reads the intermediate rows the crop covers and
// writes out_h rows of out_w pixels back. No pass of this design can take
// less than this copy.
#pragma once

#include <cstdint>

#include "bench/scenarios.h"
#include "host/host_abi.h"

// `edit` holds the frame and receives the result, `temp` takes the
// intermediate; both have `stride` pixels per line. With `workers` (the
// host's exec_multi_thread_func) each pass is one job, its rows split evenly
// among the threads as the plug-in splits its own; null runs both on this
// thread.
void run_two_pass_floor(const Scenario &frame, PIXEL_YC *edit, PIXEL_YC *temp, int32_t stride,
                        EXEC_MULTI_THREAD_FN workers);
