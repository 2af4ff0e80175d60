#include "tests/support/reference_passes.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "resample/kernel.h"

namespace {

const double kEpsilon = 2.220446049250313e-16;  // the double's machine epsilon

// A tap inside the source at distance x from its sample's centre: 1 at the
// centre, 0 from three pixels out, the kernel between.
double kernel_weight(double x) {
    if (std::fabs(x) < kEpsilon) return 1.0;
    if (std::fabs(x) >= 3.0) return 0.0;
    return lanczos3(x);
}

// A normalised weight in 16.16, truncated toward zero. Only a window whose
// weights nearly cancel goes past 32 bits; it is held at the nearer end.
int32_t fixed_weight(double w) {
    const double scaled = std::trunc(w * 65536.0);
    if (std::isnan(scaled) || scaled <= -2147483648.0) return INT32_MIN;
    if (scaled >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(scaled);
}

// One output sample's window: its first source index and its taps' weights.
struct Window {
    int64_t first = 0;
    std::vector<int32_t> weights;
};

// Output sample i's window by the tap rule.
Window window_of(const AXIS_PLAN &p, int32_t i) {
    Window out;
    out.weights.assign(static_cast<size_t>(p.taps), 0);
    const double c = (i + 0.5) / p.ratio + p.crop_start;
    const double v = c - p.support + 0.5;
    if (v >= static_cast<double>(p.src_len)) return out;  // wholly past the trailing edge: no weight
    out.first = v > 0.0 ? static_cast<int64_t>(v) : 0;    // never before pixel 0
    std::vector<double> w(static_cast<size_t>(p.taps));
    double x = static_cast<double>(out.first) - c + 0.5;
    double s = 0.0;
    for (size_t k = 0; k < w.size(); ++k) {
        w[k] = out.first + static_cast<int64_t>(k) >= p.src_len ? 0.0 : kernel_weight(x);
        s += w[k];
        x += 1.0;
    }
    if (s == 0.0) return out;  // no weight at all: the sample comes out 0
    for (size_t k = 0; k < w.size(); ++k) out.weights[k] = fixed_weight(w[k] / s);
    return out;
}

// Nearest integer to sum / 2^16, halves up, of the sum taken modulo 2^32 as
// a signed number; kept, as the 16-bit sample keeps it, modulo 2^16.
short rounded(uint64_t sum) {
    const int64_t n = static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(sum))) + 32768;
    const int64_t q = n >= 0 ? n / 65536 : -((-n + 65535) / 65536);
    return static_cast<short>(static_cast<uint16_t>(q));
}

// Sums wrap modulo 2^64 at worst, which keeps them right modulo 2^32.
struct Sum {
    uint64_t y = 0, cb = 0, cr = 0;
    void add(const PIXEL_YC &p, int32_t w) {
        y += static_cast<uint64_t>(int64_t{p.y} * w);
        cb += static_cast<uint64_t>(int64_t{p.cb} * w);
        cr += static_cast<uint64_t>(int64_t{p.cr} * w);
    }
};

}  // namespace

bool reference_pass(const AXIS_PLAN &plan, const PIXEL_YC *src, PIXEL_YC *dst, bool horizontal) {
    if (plan.taps <= 0 || plan.out_len <= 0) return false;
    if ((horizontal ? plan.block_w : plan.block_h) > plan.out_len) return false;
    std::vector<Window> windows;
    for (int32_t i = 0; i < plan.out_len; ++i) windows.push_back(window_of(plan, i));
    for (int32_t r = 0; r < plan.block_h; ++r) {
        for (int32_t j = 0; j < plan.block_w; ++j) {
            const Window &window = windows[static_cast<size_t>(horizontal ? j : r)];
            Sum sum;
            for (size_t k = 0; k < window.weights.size(); ++k) {
                if (window.weights[k] == 0) continue;
                const int64_t index = window.first + static_cast<int64_t>(k);
                const int64_t at = horizontal ? int64_t{r} * plan.stride + index : index * plan.stride + j;
                sum.add(src[static_cast<ptrdiff_t>(at)], window.weights[k]);
            }
            dst[static_cast<ptrdiff_t>(r) * plan.stride + j] =
                PIXEL_YC{rounded(sum.y), rounded(sum.cb), rounded(sum.cr)};
        }
    }
    return true;
}

std::vector<PIXEL_YC> reference_frame(const std::vector<PIXEL_YC> &buffer, const AXIS_PLAN &h,
                                      const AXIS_PLAN &v) {
    std::vector<PIXEL_YC> middle(buffer.size()), out(buffer.size());
    if (!reference_pass(h, buffer.data(), middle.data(), true)) return {};
    if (!reference_pass(v, middle.data(), out.data(), false)) return {};
    return out;
}
