// Frame-sized PIXEL_YC buffers in memory that the system may back with 2 MiB
// pages. A 1080p frame spans some 3000 pages of 4 KiB, more than the
// processor's translation cache holds, and both the plug-in's passes and the
// conversions walk such buffers line by line, several at a time.
#pragma once

#include <cstddef>
#include <vector>

#include "host/host_abi.h"
#include "hostkit/checked_size.h"

// Blocks of a few MiB and more come from 2 MiB-aligned memory marked for
// large pages (where the system has them; elsewhere plain memory).
void *allocate_large(size_t bytes);
void free_large(void *p, size_t bytes);

template <class T>
struct LargePageAllocator {
    using value_type = T;
    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U> &) {}
    T *allocate(size_t n) { return static_cast<T *>(allocate_large(size_mul(n, sizeof(T)))); }
    void deallocate(T *p, size_t n) { free_large(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const LargePageAllocator<U> &) const {
        return true;
    }
};

using PixelBuffer = std::vector<PIXEL_YC, LargePageAllocator<PIXEL_YC>>;
