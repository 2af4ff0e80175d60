#include "tests/plugin_file/kernel_values.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "resample/kernel.h"
#include "tests/plugin_file/case_random.h"
#include "tests/plugin_file/digest.h"

using Arguments = std::vector<double>;

// The next double away from zero, for positive finite v.
static double next_up(double v) {
    const unsigned long long bits = bits_of(v) + 1;
    double next;
    std::memcpy(&next, &bits, sizeof next);
    return next;
}

// A double in [lo, hi) from 53 random bits; integer arithmetic up to one exact
// conversion, so every platform draws the same.
static double random_double(CaseRandom *r, double lo, double hi) {
    const double unit = static_cast<double>(static_cast<int64_t>(next_random(r) >> 11)) * 0x1p-53;
    return lo + unit * (hi - lo);
}

static Arguments random_arguments(CaseRandom *r, int n, double lo, double hi) {
    Arguments out;
    for (int i = 0; i < n; ++i) out.push_back(random_double(r, lo, hi));
    return out;
}

// 2 * steps + 1 consecutive doubles centred on each (positive) centre, and
// their negatives.
static Arguments around(const Arguments &centres, int steps) {
    Arguments out;
    for (double centre : centres) {
        double a = centre;
        for (int i = 0; i < steps; ++i) a = -next_up(-a);  // steps doubles below
        for (int i = 0; i <= 2 * steps; ++i, a = next_up(a)) {
            out.push_back(a);
            out.push_back(-a);
        }
    }
    return out;
}

// 2^-1, 2^-2, ... 2^lowest and their negatives (halving is exact).
static Arguments powers_of_two(int lowest) {
    Arguments out;
    double a = 1.0;
    for (int e = 0; e > lowest; --e) {
        a *= 0.5;
        out.push_back(a);
        out.push_back(-a);
    }
    return out;
}

static int log_run(CheckLog *log, const char *what, double (*f)(double), const Arguments &arguments) {
    uint64_t h = kDigestStart;
    for (double a : arguments) h = digest_add(digest_add(h, a), f(a));
    log_line(log, format("%s: %d values digest %016llx", what, static_cast<int>(arguments.size()),
                         static_cast<unsigned long long>(h)));
    return static_cast<int>(arguments.size());
}

int log_kernel_values(CheckLog *log, unsigned long long seed) {
    CaseRandom r{seed ^ 0x6b65726e656cull};
    int values = 0;

    // The kernel at its taps' distances: 0 < |x| < 3.
    Arguments lattice;
    for (int j = 1; j < 3 * 4096; ++j) lattice.insert(lattice.end(), {j / 4096.0, -j / 4096.0});
    values += log_run(log, "kernel at multiples of 1/4096", lanczos3, lattice);
    for (int block = 0; block < 10; ++block) {
        values += log_run(log, format("kernel at random x, block %d", block).c_str(), lanczos3,
                          random_arguments(&r, 100000, -3.0, 3.0));
    }
    values += log_run(log, "kernel around its zeros and half-integers", lanczos3,
                      around({0.5, 1.0, 1.5, 2.0, 2.5, 2.9999999}, 1000));
    values += log_run(log, "kernel at 2^-1 ... 2^-52", lanczos3, powers_of_two(-52));
    for (double x : {0.25, 1.25, 2.25, 0.5, 1.5, 2.5, 1.0, 2.0}) {
        log_line(log, format("kernel x %016llx value %016llx", bits_of(x), bits_of(lanczos3(x))));
    }

    // The sine over its whole range, beyond what the kernel asks.
    for (int block = 0; block < 10; ++block) {
        values += log_run(log, format("sine at random a, block %d", block).c_str(), kernel_sine,
                          random_arguments(&r, 100000, -KERNEL_SINE_LIMIT, KERNEL_SINE_LIMIT));
    }
    Arguments multiples;
    for (int k = 1; k <= 10; ++k) multiples.push_back(KERNEL_PI * k / 2.0);
    values += log_run(log, "sine around fl(pi) k / 2", kernel_sine, around(multiples, 1000));
    values += log_run(log, "sine at 2^-1 ... 2^-1074", kernel_sine, powers_of_two(-1074));
    return values;
}
