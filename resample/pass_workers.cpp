#include "resample/pass_workers.h"

#include <atomic>

EXEC_MULTI_THREAD_FN pass_workers = nullptr;

static int32_t last_threads = 1;

namespace {

struct SHARE {
    int32_t rows;
    int32_t parts;  // 0: one per thread
    ROW_PART_FN fn;
    void *context;
    std::atomic<bool> failed;
    std::atomic<int32_t> threads;
};

// Part p covers rows [rows * p / parts, rows * (p + 1) / parts).
bool run_part(SHARE *share, int32_t part, int32_t parts) {
    const int64_t rows = share->rows;
    const int32_t r0 = static_cast<int32_t>(rows * part / parts);
    const int32_t r1 = static_cast<int32_t>(rows * (part + 1) / parts);
    return r0 >= r1 || share->fn(share->context, r0, r1, part);
}

// A thread takes parts thread_id, thread_id + thread_num, ...: exactly its
// own when there are as many parts as threads.
void share_worker(int thread_id, int thread_num, void *param1, void *) {
    SHARE *share = static_cast<SHARE *>(param1);
    if (thread_num < 1 || thread_id < 0) return;
    share->threads.store(thread_num, std::memory_order_relaxed);
    const int32_t parts = share->parts > 0 ? share->parts : thread_num;
    for (int32_t part = thread_id; part < parts; part += thread_num)
        if (!run_part(share, part, parts)) share->failed.store(true, std::memory_order_relaxed);
}

}  // namespace

int32_t share_rows(int32_t rows, int32_t parts, ROW_PART_FN fn, void *context) {
    SHARE share{rows, parts, fn, context, {false}, {0}};
    if (pass_workers) pass_workers(share_worker, &share, nullptr);
    if (share.threads.load() == 0) {
        // No workers, or a host that ran nothing: everything on this thread.
        share_worker(0, 1, &share, nullptr);
    }
    last_threads = share.threads.load();
    if (share.failed.load()) return 0;
    return parts > 0 ? parts : last_threads;
}

int32_t shared_threads() { return last_threads; }
