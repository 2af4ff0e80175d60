// What the in-process tests share: the hostkit stand-in host made from the
// record of the plug-in's code linked into them, and their pictures.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/host_abi.h"
#include "hostkit/stand_in_host.h"
#include "resample/passes.h"

// Makes `host` from the linked-in record, with frames of 32 x 32 up to
// max_w x max_h and two buffers of the largest frame between guard zones.
// Sends no message: the slider ranges stay as they are.
void start_test_host(StandInHost *host, int max_w, int max_h);

// Pixels of a w x h picture: smooth detail plus noise in the host's nominal
// range (y 0..4096, cb/cr -2048..2048), negative chroma included.
std::vector<PIXEL_YC> test_picture(int w, int h, uint32_t seed);

bool same_pixels(std::span<const PIXEL_YC> a, std::span<const PIXEL_YC> b);

// func_proc's way through a frame on the kernel set `isa` instead of the
// processor's best (func_proc_on), the host's services answering as for
// func_proc.
BOOL run_frame_on(StandInHost *host, PASS_ISA isa);

// The plans func_proc makes for the frame the host holds now (plan_frame),
// asked as the host would have func_proc make them.
struct FramePlans {
    AXIS_PLAN h{}, v{};
};
FramePlans frame_plans(StandInHost *host);

// exec_multi_thread_func of a host whose `threads` threads run one after
// another on the calling thread: passes then cut into that many bands, with
// no threads of the test's own. `threads` 1 to kMostSerialThreads.
const int kMostSerialThreads = 16;
EXEC_MULTI_THREAD_FN serial_threads(int threads);
