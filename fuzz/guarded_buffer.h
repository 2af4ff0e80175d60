// A host frame buffer of exactly the pixels the frame record claims, between
// guard zones. Under AddressSanitizer the guards are poisoned, so any touch is
// reported where it happens; either way their contents are checked afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/host_abi.h"

struct GuardedBuffer {
    PIXEL_YC *block = nullptr;  // guard, pixels, guard
    size_t pixels = 0;

    static const size_t guard_pixels = 32;

    PIXEL_YC *data() const { return block + guard_pixels; }
    std::vector<PIXEL_YC> copy() const { return std::vector<PIXEL_YC>(data(), data() + pixels); }
};

// Null block when the pixels cannot be had.
GuardedBuffer make_guarded_buffer(size_t pixels);
// Unpoisons and checks both guards; false when any guard pixel changed.
bool guards_intact(const GuardedBuffer *buffer);
void free_guarded_buffer(GuardedBuffer *buffer);
