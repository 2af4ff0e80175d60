#include "resample/tap_tables.h"

#include <cstdint>
#include <cstdlib>

void *(*tap_malloc)(size_t size) = std::malloc;

bool alloc_tap_tables(AXIS_PLAN *plan) {
    plan->weights = nullptr;
    plan->indices = nullptr;
    if (plan->out_len <= 0 || plan->taps <= 0) return false;
    const size_t rows = static_cast<size_t>(plan->out_len);
    const size_t taps = static_cast<size_t>(plan->taps);
    // One block for both tables: the two pointer arrays, then per output
    // sample its weights row followed by its indices row. A frame's tables
    // are thousands of short rows; one allocation keeps that cost off every
    // frame and leaves nothing half taken when it fails.
    const size_t pointer_bytes = 2 * rows * sizeof(int32_t *);
    if (taps > SIZE_MAX / (2 * sizeof(int32_t)) / rows) return false;
    const size_t row_pair_bytes = 2 * taps * sizeof(int32_t);
    if (rows * row_pair_bytes > SIZE_MAX - pointer_bytes) return false;
    unsigned char *block = static_cast<unsigned char *>(tap_malloc(pointer_bytes + rows * row_pair_bytes));
    if (!block) return false;
    int32_t **weights = reinterpret_cast<int32_t **>(block);
    int32_t **indices = weights + rows;
    int32_t *row = reinterpret_cast<int32_t *>(block + pointer_bytes);
    for (size_t j = 0; j < rows; ++j) {
        weights[j] = row;
        indices[j] = row + taps;
        row += 2 * taps;
    }
    plan->weights = weights;
    plan->indices = indices;
    return true;
}

void free_tap_tables(AXIS_PLAN *plan) {
    std::free(plan->weights);  // the block starts with the weights pointer array
    plan->weights = nullptr;
    plan->indices = nullptr;
}
