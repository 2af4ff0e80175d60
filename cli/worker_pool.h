// A pool of worker threads offered to the plug-in as the host's
// exec_multi_thread_func service: the function runs once on each of the
// pool's threads, the calling thread being thread 0, and the call returns
// when every thread has finished. Used by the command and the test host.
#pragma once

#include "host/host_abi.h"

// Starts `threads` threads in all (the caller plus threads - 1 workers);
// replaces a pool already running. threads < 1 counts as 1.
void worker_pool_start(int threads);

// Stops and joins the workers; exec then runs on the calling thread alone.
void worker_pool_stop();

int worker_pool_threads();

// The service itself. Not reentrant: one call at a time, as the host makes them.
BOOL worker_pool_exec(MULTI_THREAD_FUNC func, void *param1, void *param2);
