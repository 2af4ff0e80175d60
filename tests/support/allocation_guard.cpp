/*
 * Counts the calls and bytes that go through tap_malloc while an AllocationGuard lives, can make
 * one chosen call fail, and separately reads how much heap is in use.
 */
#include "tests/support/allocation_guard.h"

#include <cstdlib>
#include <cstring>

#include "resample/heap.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUENFEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENFEL_ASAN 1
#endif
#endif

#ifdef QUENFEL_ASAN
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#else
#include <malloc.h>
#endif

namespace {

// tap_malloc takes no context, so the guard's state is the file's.
std::atomic<int64_t> allocations{0};
std::atomic<size_t> allocated_bytes{0};
// Call number to refuse, counted from 1, so 0 refuses none.
std::atomic<int64_t> allocation_to_fail{0};

void *guarded_malloc(size_t size) {
    const int64_t n = allocations.fetch_add(1) + 1;
    // A refused call is counted too: with fail_at 3 the third call returns null, yet count() gives
    // 3.
    allocated_bytes.fetch_add(size);
    return n == allocation_to_fail ? nullptr : std::malloc(size);
}

}  // namespace

AllocationGuard::AllocationGuard(int64_t fail_at) {
    allocations = 0;
    allocated_bytes = 0;
    allocation_to_fail = fail_at;
    tap_malloc = guarded_malloc;
}

// Sets std::malloc rather than the previous allocator, so an inner guard's end would also stop an
// outer one's counting.
AllocationGuard::~AllocationGuard() { tap_malloc = std::malloc; }

int64_t AllocationGuard::count() const { return allocations.load(); }
size_t AllocationGuard::bytes() const { return allocated_bytes.load(); }

size_t heap_in_use() {
#ifdef QUENFEL_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

bool heap_count_is_exact() {
#ifdef QUENFEL_ASAN
    return true;
#else
    // glibc's per-thread cache holds freed chunks that uordblks still counts as in use, so
    // readings can stay too high after a free unless it is off.
    const char *tunables = std::getenv("GLIBC_TUNABLES");
    return tunables && std::strstr(tunables, "glibc.malloc.tcache_count=0");
#endif
}
