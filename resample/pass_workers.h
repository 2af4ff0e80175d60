// Sharing a pass's rows among the host's worker threads.
//
// The plug-in has no threads of its own: when the host offers its
// exec_multi_thread_func service, the rows of the tap tables and of both
// passes are cut into contiguous parts and run on the host's threads, each
// taking parts by its thread_id and thread_num. Parts write disjoint rows, so
// the result does not depend on how many threads there are.
#pragma once

#include <cstdint>

#include "host/host_abi.h"

typedef BOOL (*EXEC_MULTI_THREAD_FN)(MULTI_THREAD_FUNC func, void *param1, void *param2);

// The host's service for the frame being processed; null runs every part on
// the calling thread. Set by the frame code before the passes.
extern EXEC_MULTI_THREAD_FN pass_workers;

// Runs rows [r0, r1) of part `part`; false on failure (an allocation).
typedef bool (*ROW_PART_FN)(void *context, int32_t r0, int32_t r1, int32_t part);

// Cuts rows [0, rows) into `parts` even contiguous parts (parts 0: one per
// worker thread) and runs each part that is not empty. Returns the number of
// parts used, or 0 when any part failed; every part has run by then.
int32_t share_rows(int32_t rows, int32_t parts, ROW_PART_FN fn, void *context);

// Threads the host ran the last share on (1 without workers): the number of
// parts a later step should cut its rows into, and so allocate scratch for.
int32_t shared_threads();
