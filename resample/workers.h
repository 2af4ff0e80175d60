// Sharing rows among the host's worker threads.
//
// The plug-in has no threads of its own: when the host offers its
// exec_multi_thread_func service, the rows of the tap tables and of both
// passes are cut into contiguous parts and run on the host's threads, each
// taking parts by its thread_id and thread_num. Parts write disjoint rows, so
// the result does not depend on how many threads there are.
#pragma once

#include <cstdint>

#include "host/host_abi.h"

// Runs rows [r0, r1) of part `part`; false on failure (an allocation).
typedef bool (*ROW_PART_FN)(void *context, int32_t r0, int32_t r1, int32_t part);

// Cuts rows [0, rows) into `parts` even contiguous parts (0: one per thread
// the host runs) and runs each part that is not empty on the host's
// `workers` (null: all on this thread). *parts_cut gets the number of parts
// it cut, which for parts 0 is the number of threads that ran. False when
// any part failed; every part has run by then.
bool share_rows(EXEC_MULTI_THREAD_FN workers, int32_t rows, int32_t parts, ROW_PART_FN fn, void *context,
                int32_t *parts_cut);
