#include "bench/two_pass_floor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// The whole pixels [first, end) that a crop of `lead` and `trail` covers.
struct Span {
    int32_t first, end;
};

Span crop_span(int32_t len, double lead, double trail) {
    const auto first = static_cast<int32_t>(std::clamp(std::floor(lead), 0.0, len - 1.0));
    const auto end = static_cast<int32_t>(std::clamp(std::ceil(len - trail), first + 1.0, 1.0 * len));
    return {first, end};
}

// Reads all `src_n` bytes and writes all `dst_n`: the longer side is copied
// in pieces of the shorter, whose repeated bytes stay in the cache.
void fold_bytes(unsigned char *dst, size_t dst_n, const unsigned char *src, size_t src_n) {
    if (src_n >= dst_n) {
        for (size_t at = 0; at < src_n; at += dst_n) std::memcpy(dst, src + at, std::min(dst_n, src_n - at));
    } else {
        for (size_t at = 0; at < dst_n; at += src_n) std::memcpy(dst + at, src, std::min(src_n, dst_n - at));
    }
}

struct FloorJob {
    const PIXEL_YC *src;
    PIXEL_YC *dst;
    size_t stride;  // pixels
    int32_t out_w;
    Span span;      // source columns (horizontal) or rows (vertical) read
    int32_t lines;  // lines to write: src_h (horizontal) or out_h (vertical)
};

void band(int thread_id, int thread_num, int32_t lines, int32_t *first, int32_t *end) {
    *first = static_cast<int32_t>(static_cast<int64_t>(lines) * thread_id / thread_num);
    *end = static_cast<int32_t>(static_cast<int64_t>(lines) * (thread_id + 1) / thread_num);
}

void horizontal(int thread_id, int thread_num, void *param1, void *) {
    const FloorJob &job = *static_cast<const FloorJob *>(param1);
    int32_t r0 = 0, r1 = 0;
    band(thread_id, thread_num, job.lines, &r0, &r1);
    const size_t read = static_cast<size_t>(job.span.end - job.span.first) * sizeof(PIXEL_YC);
    for (int32_t r = r0; r < r1; ++r) {
        const PIXEL_YC *src = job.src + job.stride * r + job.span.first;
        fold_bytes(reinterpret_cast<unsigned char *>(job.dst + job.stride * r), job.out_w * sizeof(PIXEL_YC),
                   reinterpret_cast<const unsigned char *>(src), read);
    }
}

// Output row j takes the source rows that fall to it in an even spread, at
// least one, so every row read is read once and neighbours share the rest.
void vertical(int thread_id, int thread_num, void *param1, void *) {
    const FloorJob &job = *static_cast<const FloorJob *>(param1);
    int32_t j0 = 0, j1 = 0;
    band(thread_id, thread_num, job.lines, &j0, &j1);
    const int64_t read = job.span.end - job.span.first;
    for (int32_t j = j0; j < j1; ++j) {
        const int64_t k0 = read * j / job.lines;
        const int64_t k1 = std::max(read * (j + 1) / job.lines, k0 + 1);
        for (int64_t k = k0; k < k1; ++k)
            std::memcpy(job.dst + job.stride * j, job.src + job.stride * (job.span.first + k),
                        job.out_w * sizeof(PIXEL_YC));
    }
}

}  // namespace

void run_two_pass_floor(const Scenario &frame, PIXEL_YC *edit, PIXEL_YC *temp, int32_t stride,
                        EXEC_MULTI_THREAD_FN workers) {
    FloorJob h = {edit,
                  temp,
                  static_cast<size_t>(stride),
                  frame.out_w,
                  crop_span(frame.src_w, frame.left, frame.right),
                  frame.src_h};
    FloorJob v = {temp,
                  edit,
                  static_cast<size_t>(stride),
                  frame.out_w,
                  crop_span(frame.src_h, frame.top, frame.bottom),
                  frame.out_h};
    if (workers) {
        workers(horizontal, &h, nullptr);
        workers(vertical, &v, nullptr);
    } else {
        horizontal(0, 1, &h, nullptr);
        vertical(0, 1, &v, nullptr);
    }
}
