// A fixed set of threads that run one job in parts, for the conversions'
// bands and for the host's exec_multi_thread_func service, which runs a
// function once on each of the pool's threads (the calling thread being
// thread 0) and returns when all have finished. The threads wait on a
// condition variable between jobs, so an idle pool costs nothing.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "host/host_abi.h"

typedef void (*PoolJob)(int part, int parts, void *context);

struct WorkerPool {
    std::vector<std::thread> helpers;  // part k runs on helpers[k - 1]; part 0 on the caller
    std::mutex mutex;
    std::condition_variable wake, finished;
    PoolJob job = nullptr;
    void *context = nullptr;
    int parts = 0;
    int unfinished = 0;
    uint64_t generation = 0;
    bool busy = false;
    bool stopping = false;
    WorkerPool() = default;
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;
    ~WorkerPool();  // stops the pool: no helper outlives it
};

// The processors this process may run on (its affinity, which taskset and
// container limits narrow), at least 1.
int usable_cores();

// `threads` in all, the calling thread included (at least 1). When the
// system will not start a thread, the pool runs with those that did start.
void start_pool(WorkerPool *pool, int threads);
// Joins the helpers; the pool may be started again.
void stop_pool(WorkerPool *pool);
int pool_threads(const WorkerPool *pool);

// Runs job(part, parts, context) for every part in [0, parts) at once, part 0
// on this thread, and returns when all have finished. parts is at most
// pool_threads. A job that calls run_parts on the pool it runs on gets one
// part (0 of 1) on its own thread.
void run_parts(WorkerPool *pool, int parts, PoolJob job, void *context);

// Splits lines 0..n into bands of at least min_lines lines, one per thread at
// most, and calls band(index, first, end) for each. pool may be null.
template <class Band>
void run_bands(WorkerPool *pool, int n, int min_lines, Band &band) {
    const int threads = pool ? pool_threads(pool) : 1;
    const int bands = std::max(1, std::min(threads, n / min_lines));
    struct Context {
        Band *band;
        int n;
    } context{&band, n};
    const PoolJob job = [](int part, int parts, void *c) {
        const Context *ctx = static_cast<const Context *>(c);
        const int first = static_cast<int>(static_cast<int64_t>(ctx->n) * part / parts);
        const int end = static_cast<int>(static_cast<int64_t>(ctx->n) * (part + 1) / parts);
        (*ctx->band)(part, first, end);
    };
    if (bands == 1 || !pool)
        job(0, 1, &context);
    else
        run_parts(pool, bands, job, &context);
}

// exec_multi_thread_func on `pool`: func(thread_id, thread_num, param1,
// param2) on each of its threads. pool null: on the calling thread alone.
BOOL exec_on_pool(WorkerPool *pool, MULTI_THREAD_FUNC func, void *param1, void *param2);
