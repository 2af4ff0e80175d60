#include "resample/workers.h"

#include <atomic>

namespace {

struct SHARE {
    int32_t rows;
    int32_t parts;  // 0: one per thread
    ROW_PART_FN fn;
    void *context;
    std::atomic<bool> failed;
    std::atomic<int32_t> threads;
    std::atomic<int64_t> rows_done;
};

// Part p covers rows [rows * p / parts, rows * (p + 1) / parts).
bool run_part(SHARE *share, int32_t part, int32_t parts) {
    const int64_t rows = share->rows;
    const int32_t r0 = static_cast<int32_t>(rows * part / parts);
    const int32_t r1 = static_cast<int32_t>(rows * (part + 1) / parts);
    if (r0 >= r1) return true;
    if (!share->fn(share->context, r0, r1, part)) return false;
    share->rows_done.fetch_add(r1 - r0, std::memory_order_relaxed);
    return true;
}

// A thread takes parts thread_id, thread_id + thread_num, ...: exactly its
// own when there are as many parts as threads.
void share_worker(int thread_id, int thread_num, void *param1, void *) {
    SHARE *share = static_cast<SHARE *>(param1);
    if (thread_num < 1 || thread_id < 0) return;
    share->threads.store(thread_num, std::memory_order_relaxed);
    // 64 bits: part + thread_num must not overflow for a host reporting huge counts.
    const int64_t parts = share->parts > 0 ? share->parts : thread_num;
    for (int64_t part = thread_id; part < parts; part += thread_num)
        if (!run_part(share, static_cast<int32_t>(part), static_cast<int32_t>(parts)))
            share->failed.store(true, std::memory_order_relaxed);
}

}  // namespace

bool share_rows(EXEC_MULTI_THREAD_FN workers, int32_t rows, int32_t parts, ROW_PART_FN fn, void *context,
                int32_t *parts_cut) {
    SHARE share{rows, parts, fn, context, {false}, {0}, {0}};
    if (workers) workers(share_worker, &share, nullptr);
    // No workers, a host that ran nothing, or one that ran fewer threads than
    // it reported (rows left undone would leave tables unbuilt): everything on
    // this thread. A part run twice writes the same rows again.
    if (share.threads.load() == 0 || (!share.failed.load() && share.rows_done.load() < rows)) {
        share_worker(0, 1, &share, nullptr);
    }
    *parts_cut = parts > 0 ? parts : share.threads.load();
    return !share.failed.load();
}
