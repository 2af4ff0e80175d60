/*
 * Runs a job in numbered parts on waiting helper threads plus the caller. run_parts publishes the
 * job under the mutex, raises generation and wakes the helpers; those numbered below parts run
 * their part unlocked, and the last one done wakes the caller. start_pool and stop_pool change the
 * helpers vector, which pool_threads reads without the lock, so they must not overlap a run.
 */
#include "hostkit/worker_pool.h"

#include <algorithm>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace {

// A helper starts having seen the current job, so that a pool started again
// waits for the next job instead of replaying the last one.
void helper_loop(WorkerPool *pool, int part, uint64_t seen) {
    std::unique_lock<std::mutex> lock(pool->mutex);
    for (;;) {
        pool->wake.wait(lock, [&] { return pool->stopping || pool->generation != seen; });
        if (pool->stopping) return;
        seen = pool->generation;
        // This helper has no part in the job and is not counted in unfinished, so it goes back to
        // waiting for the next generation.
        if (part >= pool->parts) continue;
        const PoolJob job = pool->job;
        void *context = pool->context;
        const int parts = pool->parts;
        lock.unlock();
        job(part, parts, context);
        lock.lock();
        if (--pool->unfinished == 0) pool->finished.notify_all();
    }
}

}  // namespace

int usable_cores() {
#ifdef _WIN32
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        int n = 0;
        // Each round clears the lowest set bit: binary 1011 goes to 1010, 1000 and 0, which counts
        // 3.
        for (; process != 0; process &= process - 1) ++n;
        return n;
    }
#else
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void start_pool(WorkerPool *pool, int threads) {
    std::lock_guard<std::mutex> lock(pool->mutex);
    pool->helpers.reserve(static_cast<size_t>(std::max(0, threads - 1)));
    try {
        // Numbering starts at 1 because the caller runs part 0: threads 4 starts helpers 1 to 3.
        for (int k = 1; k < threads; ++k) pool->helpers.emplace_back(helper_loop, pool, k, pool->generation);
    } catch (const std::system_error &) {
        // Parts are numbered by the helpers that did start, so the pool works as it is.
    }
}

WorkerPool::~WorkerPool() { stop_pool(this); }

void stop_pool(WorkerPool *pool) {
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        pool->stopping = true;
    }
    pool->wake.notify_all();
    // The mutex is free during the joins, as a helper needs it to see stopping and leave.
    for (std::thread &t : pool->helpers) t.join();
    pool->helpers.clear();
    std::lock_guard<std::mutex> lock(pool->mutex);
    pool->stopping = false;
}

int pool_threads(const WorkerPool *pool) { return static_cast<int>(pool->helpers.size()) + 1; }

void run_parts(WorkerPool *pool, int parts, PoolJob job, void *context) {
    parts = std::max(1, std::min(parts, pool_threads(pool)));
    {
        std::unique_lock<std::mutex> lock(pool->mutex);
        if (pool->busy || parts == 1) {
            // Unlocked before the job, since a nested run_parts on this pool would lock the mutex
            // again.
            lock.unlock();
            job(0, 1, context);
            return;
        }
        pool->busy = true;
        pool->job = job;
        pool->context = context;
        pool->parts = parts;
        pool->unfinished = parts - 1;
        ++pool->generation;
    }
    pool->wake.notify_all();
    job(0, parts, context);
    std::unique_lock<std::mutex> lock(pool->mutex);
    pool->finished.wait(lock, [&] { return pool->unfinished == 0; });
    pool->busy = false;
}

BOOL exec_on_pool(WorkerPool *pool, MULTI_THREAD_FUNC func, void *param1, void *param2) {
    if (!func) return FALSE;
    // Can live on the stack, because run_parts returns after the last part has finished with it.
    struct Call {
        MULTI_THREAD_FUNC func;
        void *param1, *param2;
    } call{func, param1, param2};
    const PoolJob job = [](int part, int parts, void *c) {
        const Call *k = static_cast<const Call *>(c);
        k->func(part, parts, k->param1, k->param2);
    };
    if (pool)
        run_parts(pool, pool_threads(pool), job, &call);
    else
        job(0, 1, &call);
    return TRUE;
}
