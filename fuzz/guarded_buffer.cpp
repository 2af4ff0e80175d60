/*
 * Allocates pixel buffers with a guard strip at each end, to expose out-of-bounds access. The
 * strips are poisoned for AddressSanitizer and also carry a pattern, which guards_intact compares
 * to find writes that instrumentation did not see.
 */
#include "fuzz/guarded_buffer.h"

#include <sanitizer/asan_interface.h>

#include <cstdlib>
#include <cstring>

static const PIXEL_YC kGuard = {0x5a5a, -0x2b2b, 0x1c1c};

static PIXEL_YC *tail_guard(const GuardedBuffer *buffer) { return buffer->data() + buffer->pixels; }

GuardedBuffer make_guarded_buffer(size_t pixels) {
    GuardedBuffer buffer;
    const size_t total = pixels + 2 * GuardedBuffer::guard_pixels;
    buffer.block = static_cast<PIXEL_YC *>(std::malloc(total * sizeof(PIXEL_YC)));
    // On failure block stays null, so the caller must check it before using the buffer.
    if (!buffer.block) return buffer;
    buffer.pixels = pixels;
    // The pattern goes in before poisoning, as a later write would itself be reported.
    for (size_t n = 0; n < GuardedBuffer::guard_pixels; ++n)
        buffer.block[n] = tail_guard(&buffer)[n] = kGuard;
    const size_t guard_bytes = GuardedBuffer::guard_pixels * sizeof(PIXEL_YC);
    ASAN_POISON_MEMORY_REGION(buffer.block, guard_bytes);
    ASAN_POISON_MEMORY_REGION(tail_guard(&buffer), guard_bytes);
    return buffer;
}

bool guards_intact(const GuardedBuffer *buffer) {
    const size_t guard_bytes = GuardedBuffer::guard_pixels * sizeof(PIXEL_YC);
    // Reading the strips needs them unpoisoned; they are poisoned again below, so the check can be
    // repeated.
    ASAN_UNPOISON_MEMORY_REGION(buffer->block, guard_bytes);
    ASAN_UNPOISON_MEMORY_REGION(tail_guard(buffer), guard_bytes);
    bool intact = true;
    for (size_t n = 0; n < GuardedBuffer::guard_pixels; ++n) {
        intact = intact && std::memcmp(&buffer->block[n], &kGuard, sizeof kGuard) == 0;
        intact = intact && std::memcmp(&tail_guard(buffer)[n], &kGuard, sizeof kGuard) == 0;
    }
    ASAN_POISON_MEMORY_REGION(buffer->block, guard_bytes);
    ASAN_POISON_MEMORY_REGION(tail_guard(buffer), guard_bytes);
    return intact;
}

void free_guarded_buffer(GuardedBuffer *buffer) {
    if (!buffer->block) return;
    const size_t total = buffer->pixels + 2 * GuardedBuffer::guard_pixels;
    // Lifts the poison before the memory returns to the allocator.
    ASAN_UNPOISON_MEMORY_REGION(buffer->block, total * sizeof(PIXEL_YC));
    std::free(buffer->block);
    // Makes a second call return early.
    buffer->block = nullptr;
}
