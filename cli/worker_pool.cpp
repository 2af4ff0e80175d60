#include "cli/worker_pool.h"

#include <algorithm>

namespace {

void helper_loop(WorkerPool *pool, int part) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(pool->mutex);
    for (;;) {
        pool->wake.wait(lock, [&] { return pool->stopping || pool->generation != seen; });
        if (pool->stopping) return;
        seen = pool->generation;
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

void start_pool(WorkerPool *pool, int threads) {
    for (int k = 1; k < threads; ++k) pool->helpers.emplace_back(helper_loop, pool, k);
}

void stop_pool(WorkerPool *pool) {
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        pool->stopping = true;
    }
    pool->wake.notify_all();
    for (std::thread &t : pool->helpers) t.join();
    pool->helpers.clear();
}

int pool_threads(const WorkerPool *pool) { return static_cast<int>(pool->helpers.size()) + 1; }

void run_parts(WorkerPool *pool, int parts, PoolJob job, void *context) {
    parts = std::max(1, std::min(parts, pool_threads(pool)));
    {
        std::unique_lock<std::mutex> lock(pool->mutex);
        if (pool->busy || parts == 1) {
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
