#include "tests/support/test_support.h"

#include <cmath>
#include <cstring>
#include <random>

#include "host/filter_table.h"

void start_test_host(StandInHost *host, int max_w, int max_h) {
    make_host(host, GetFilterTable(), nullptr, nullptr);
    set_host_limits(host, 32, 32, max_w, max_h);
    own_buffers(host);
}

std::vector<PIXEL_YC> test_picture(int w, int h, uint32_t seed) {
    // Seeded on each call, so the same arguments give the same picture within one build.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-200, 200);
    std::vector<PIXEL_YC> out(static_cast<size_t>(w) * h);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const double smooth = std::sin(c * 0.21) * std::cos(r * 0.17);
            PIXEL_YC &p = out[r * w + c];
            p.y = static_cast<short>(2048 + 1700 * smooth + noise(rng));
            p.cb = static_cast<short>(-1500 * smooth + noise(rng) * 2);
            p.cr = static_cast<short>(1800 * std::cos(c * 0.05 + r * 0.3) + noise(rng));
        }
    }
    return out;
}

bool same_pixels(std::span<const PIXEL_YC> a, std::span<const PIXEL_YC> b) {
    // The sizes are compared first, so memcmp never reads past the shorter span.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(PIXEL_YC)) == 0;
}
