#include "cli/pixel_buffer.h"

#include <new>

#ifdef __linux__
#include <sys/mman.h>

#include <cstdlib>

namespace {

const size_t kLargePage = size_t{2} << 20;

// Smaller blocks gain nothing from large pages and would waste most of one.
bool takes_large_pages(size_t bytes) { return bytes >= 2 * kLargePage; }

}  // namespace

void *allocate_large(size_t bytes) {
    if (!takes_large_pages(bytes)) return ::operator new(bytes);
    const size_t rounded = size_add(bytes, kLargePage - 1) / kLargePage * kLargePage;
    void *p = std::aligned_alloc(kLargePage, rounded);
    if (!p) throw std::bad_alloc();
    // Only advice: without large pages the memory works as it is.
    madvise(p, rounded, MADV_HUGEPAGE);
    return p;
}

void free_large(void *p, size_t bytes) {
    if (takes_large_pages(bytes))
        std::free(p);
    else
        ::operator delete(p);
}
#else
// Plain memory where large pages would need privileges to ask for.
void *allocate_large(size_t bytes) { return ::operator new(bytes); }
void free_large(void *p, size_t) { ::operator delete(p); }
#endif
