// The plug-in's allocations under a test's control, and the heap they leave.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// While it lives, every allocation of the plug-in's (tap_malloc) is counted
// with its bytes, from any thread, and the one numbered `fail_at` (from 1)
// fails; 0 fails none. The system's allocator is put back however the test
// ends. One guard at a time.
struct AllocationGuard {
    explicit AllocationGuard(int64_t fail_at = 0);
    ~AllocationGuard();
    AllocationGuard(const AllocationGuard &) = delete;
    AllocationGuard &operator=(const AllocationGuard &) = delete;
    int64_t count() const;  // allocations asked for so far
    size_t bytes() const;   // their bytes
};

// Bytes the process has allocated and not freed, and whether that count is
// exact: glibc counts the chunks its per-thread cache holds as in use, so it
// needs that cache off (ctest runs the tests with
// GLIBC_TUNABLES=glibc.malloc.tcache_count=0); the sanitizers' count always is.
size_t heap_in_use();
bool heap_count_is_exact();
