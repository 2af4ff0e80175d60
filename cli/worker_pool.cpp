#include "cli/worker_pool.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Pool {
    std::mutex mutex;
    std::condition_variable start;  // workers wait here for a new round
    std::condition_variable done;   // the caller waits here for the round's end
    std::vector<std::thread> workers;
    unsigned long round = 0;  // bumped for every exec
    int running = 0;          // workers still busy in this round
    bool stopping = false;
    MULTI_THREAD_FUNC func = nullptr;
    void *param1 = nullptr;
    void *param2 = nullptr;
};

Pool pool;

// A worker starts having seen the current round, so that it waits for the
// next exec instead of replaying the last one.
void worker_main(int thread_id, unsigned long seen) {
    std::unique_lock<std::mutex> lock(pool.mutex);
    for (;;) {
        pool.start.wait(lock, [&] { return pool.stopping || pool.round != seen; });
        if (pool.stopping) return;
        seen = pool.round;
        const MULTI_THREAD_FUNC func = pool.func;
        void *p1 = pool.param1;
        void *p2 = pool.param2;
        const int thread_num = static_cast<int>(pool.workers.size()) + 1;
        lock.unlock();
        func(thread_id, thread_num, p1, p2);
        lock.lock();
        if (--pool.running == 0) pool.done.notify_one();
    }
}

}  // namespace

void worker_pool_stop() {
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.stopping = true;
    }
    pool.start.notify_all();
    for (std::thread &t : pool.workers) t.join();
    pool.workers.clear();
    pool.stopping = false;
}

void worker_pool_start(int threads) {
    worker_pool_stop();
    std::lock_guard<std::mutex> lock(pool.mutex);
    for (int id = 1; id < threads; ++id) pool.workers.emplace_back(worker_main, id, pool.round);
}

int worker_pool_threads() { return static_cast<int>(pool.workers.size()) + 1; }

BOOL worker_pool_exec(MULTI_THREAD_FUNC func, void *param1, void *param2) {
    const int thread_num = worker_pool_threads();
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.func = func;
        pool.param1 = param1;
        pool.param2 = param2;
        pool.running = thread_num - 1;
        ++pool.round;
    }
    pool.start.notify_all();
    func(0, thread_num, param1, param2);
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.done.wait(lock, [] { return pool.running == 0; });
    return TRUE;
}
