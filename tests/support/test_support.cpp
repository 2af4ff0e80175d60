#include "tests/support/test_support.h"

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>

#include "filter/frame_proc.h"
#include "host/filter_table.h"

void start_test_host(StandInHost *host, int max_w, int max_h) {
    make_host(host, GetFilterTable(), nullptr, nullptr);
    set_host_limits(host, 32, 32, max_w, max_h);
    own_buffers(host);
}

std::vector<PIXEL_YC> test_picture(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-200, 200);
    std::vector<PIXEL_YC> out(static_cast<size_t>(w) * h);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const double smooth = std::sin(c * 0.21) * std::cos(r * 0.17);
            PIXEL_YC &p = out[r * w + c];
            // smooth stays within -1..1, so y lies in 148..3948, cb within 1900 of 0 and cr within
            // 2000: the casts to short lose only the fraction.
            p.y = static_cast<short>(2048 + 1700 * smooth + noise(rng));
            p.cb = static_cast<short>(-1500 * smooth + noise(rng) * 2);
            p.cr = static_cast<short>(1800 * std::cos(c * 0.05 + r * 0.3) + noise(rng));
        }
    }
    return out;
}

bool same_pixels(std::span<const PIXEL_YC> a, std::span<const PIXEL_YC> b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(PIXEL_YC)) == 0;
}

namespace {

BOOL frame_on_kernels(FILTER *fp, FILTER_PROC_INFO *fpip, void *kernels) {
    return func_proc_on(fp, fpip, static_cast<const PASS_VARIANT *>(kernels));
}

BOOL plan_the_frame(FILTER *fp, FILTER_PROC_INFO *fpip, void *plans) {
    FramePlans *p = static_cast<FramePlans *>(plans);
    plan_frame(fp, fpip, &p->h, &p->v);
    return TRUE;
}

// The service's signature has no room for a thread count, so each count is a function of its own.
template <int threads>
BOOL run_serially(MULTI_THREAD_FUNC func, void *param1, void *param2) {
    for (int id = 0; id < threads; ++id) func(id, threads, param1, param2);
    return TRUE;
}

template <int... n>
constexpr std::array<EXEC_MULTI_THREAD_FN, sizeof...(n)> serial_hosts(std::integer_sequence<int, n...>) {
    return {run_serially<n + 1>...};
}

}  // namespace

BOOL run_frame_on(StandInHost *host, PASS_ISA isa) {
    return run_frame_code(host, frame_on_kernels, const_cast<PASS_VARIANT *>(pass_variant(isa)));
}

FramePlans frame_plans(StandInHost *host) {
    FramePlans plans;
    run_frame_code(host, plan_the_frame, &plans);
    return plans;
}

EXEC_MULTI_THREAD_FN serial_threads(int threads) {
    static constexpr auto hosts = serial_hosts(std::make_integer_sequence<int, kMostSerialThreads>{});
    // Entry 0 runs one thread, hence the shift by one: 16 threads are hosts[15].
    return threads >= 1 && threads <= kMostSerialThreads ? hosts[threads - 1] : nullptr;
}
