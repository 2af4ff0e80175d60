#include "resample/tap_tables.h"

#include <cstdint>
#include <cstdlib>

void *(*tap_malloc)(size_t size) = std::malloc;

static void *alloc_zeroed(size_t count, size_t size) {
    if (count != 0 && size > SIZE_MAX / count) return nullptr;
    void *block = tap_malloc(count * size);
    if (block) {
        unsigned char *bytes = static_cast<unsigned char *>(block);
        for (size_t n = 0; n < count * size; ++n) bytes[n] = 0;
    }
    return block;
}

bool alloc_tap_tables(AXIS_PLAN *plan) {
    plan->weights = nullptr;
    plan->indices = nullptr;
    if (plan->out_len <= 0 || plan->taps <= 0) return false;
    const size_t rows = static_cast<size_t>(plan->out_len);
    const size_t taps = static_cast<size_t>(plan->taps);
    // Zeroed pointer arrays let a partial failure free exactly what was taken.
    plan->weights = static_cast<int32_t **>(alloc_zeroed(rows, sizeof(int32_t *)));
    if (plan->weights) plan->indices = static_cast<int32_t **>(alloc_zeroed(rows, sizeof(int32_t *)));
    if (!plan->indices) {
        free_tap_tables(plan);
        return false;
    }
    if (taps > SIZE_MAX / sizeof(int32_t)) {
        free_tap_tables(plan);
        return false;
    }
    for (size_t j = 0; j < rows; ++j) {
        plan->weights[j] = static_cast<int32_t *>(tap_malloc(taps * sizeof(int32_t)));
        if (plan->weights[j]) plan->indices[j] = static_cast<int32_t *>(tap_malloc(taps * sizeof(int32_t)));
        if (!plan->indices[j]) {
            free_tap_tables(plan);
            return false;
        }
    }
    return true;
}

void free_tap_tables(AXIS_PLAN *plan) {
    // Rows exist only once both pointer arrays do.
    if (plan->weights && plan->indices) {
        for (int32_t j = 0; j < plan->out_len; ++j) {
            std::free(plan->weights[j]);
            std::free(plan->indices[j]);
        }
    }
    std::free(plan->weights);
    std::free(plan->indices);
    plan->weights = nullptr;
    plan->indices = nullptr;
}
