// Loaded with LD_PRELOAD into the command under test: pthread_create fails
// with EAGAIN, as when the system's limit on threads is reached, once
// QUENFEL_TEST_THREADS threads have been started.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

std::atomic<int> started{0};

int allowed() {
    static const int n = [] {
        const char *v = std::getenv("QUENFEL_TEST_THREADS");
        return v ? std::atoi(v) : 1 << 30;
    }();
    return n;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t *thread,
                                                                     const pthread_attr_t *attr,
                                                                     void *(*start)(void *), void *arg) {
    if (started.fetch_add(1) >= allowed()) return EAGAIN;
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    return real(thread, attr, start, arg);
}
