// kernel_sine against the true sine: long double sinl (x87 80-bit on x86-64),
// and quad precision sinq where sinl alone is too close to a rounding midpoint
// to tell whether the result is the correctly rounded one. Every set of
// arguments prints its largest error, the share correctly rounded and the
// share equal to the C library's double sin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#if defined(__x86_64__)
#include <quadmath.h>
#endif

#include "resample/kernel.h"

namespace {

// ulp of a true value: the spacing of doubles in its binade, 2^-1074 at least.
long double ulp_of(long double v) {
    if (v == 0.0L) return 0x1p-1074L;
    return std::ldexp(1.0L, std::max(std::ilogb(v) - 52, -1074));
}

// The error of y = kernel_sine(a) in ulps of sin(a).
long double error_in_ulps(double a, double y) {
    const long double reference = sinl(a);
    const long double error = (y - reference) / ulp_of(reference);
#if defined(__x86_64__)
    // sinl is good to about 2^-10 ulp of a double; near a midpoint ask for more.
    if (std::fabs(std::fabs(error) - 0.5L) < 0x1p-6L) {
        const __float128 fine = sinq(a);
        return static_cast<long double>((static_cast<__float128>(y) - fine) /
                                        static_cast<__float128>(ulp_of(static_cast<long double>(fine))));
    }
#endif
    return error;
}

struct Tally {
    long long count = 0;
    long long correctly_rounded = 0;
    long long same_as_library = 0;
    long double max_error = 0.0L;
    double worst_argument = 0.0;
};

void tally(Tally *t, double a) {
    const double y = kernel_sine(a);
    const long double error = std::fabs(error_in_ulps(a, y));
    ++t->count;
    t->correctly_rounded += error < 0.5L;
    t->same_as_library += y == std::sin(a);
    if (error > t->max_error) {
        t->max_error = error;
        t->worst_argument = a;
    }
}

using Arguments = std::vector<double>;

Arguments uniform(int n, double lo, double hi, uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> dist(lo, hi);
    Arguments out;
    for (int i = 0; i < n; ++i) out.push_back(dist(gen));
    return out;
}

// What lanczos3 passes: pi x and pi x / 3 for 0 < |x| < 3.
Arguments kernel_arguments(int n) {
    Arguments out;
    for (double x : uniform(n, -3.0, 3.0, 7)) {
        const double px = KERNEL_PI * x;
        out.push_back(px);
        out.push_back(px / 3.0);
    }
    return out;
}

// |a| spread evenly over binades from 2^-40 to 16, either sign.
Arguments spread_over_binades(int n) {
    Arguments out;
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> exponent(-40.0, 4.0);
    for (int i = 0; i < n; ++i) {
        const double a = std::exp2(exponent(gen));
        out.push_back(gen() & 1 ? a : -a);
    }
    return out;
}

// 2 * steps + 1 consecutive doubles centred on each centre, both signs.
Arguments around(const std::vector<double> &centres, int steps) {
    Arguments out;
    for (double centre : centres) {
        double below = centre, above = centre;
        for (int i = 0; i < steps; ++i) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 1e300);
        }
        for (double a = below; a <= above; a = std::nextafter(a, 1e300)) {
            if (a > KERNEL_SINE_LIMIT) break;
            out.push_back(a);
            out.push_back(-a);
        }
    }
    return out;
}

// The doubles at (or next to) k pi/2, and the multiples the kernel itself makes from
// fl(pi): fl(pi) k, fl(pi) k / 2, fl(pi) k / 3 (pi x and pi x / 3).
Arguments near_multiples_of_half_pi() {
    std::vector<double> centres;
    for (int k = 1; k <= 10; ++k) {
        centres.push_back(static_cast<double>(k * (3.14159265358979323846264338327950288L / 2)));
        centres.push_back(KERNEL_PI * k);
        centres.push_back(KERNEL_PI * k / 2.0);
        centres.push_back(KERNEL_PI * k / 3.0);
        centres.push_back(KERNEL_PI * (k / 2.0) / 3.0);
    }
    std::erase_if(centres, [](double c) { return c > KERNEL_SINE_LIMIT; });
    return around(centres, 1000);
}

// Odd multiples of pi/4, where the reduction switches between k and k + 1.
Arguments near_quadrant_boundaries() {
    std::vector<double> centres;
    for (int j = 1; j < 21; j += 2) centres.push_back(j * (KERNEL_PI / 4.0));
    std::erase_if(centres, [](double c) { return c > KERNEL_SINE_LIMIT; });
    return around(centres, 1000);
}

// Every power of two down to the smallest subnormal, random subnormal and tiny
// values, zeros, and the doubles around the cut-off below which sin a is a.
Arguments tiny_arguments() {
    Arguments out = {0.0, -0.0, DBL_MIN, -DBL_MIN, DBL_TRUE_MIN, -DBL_TRUE_MIN};
    for (int e = -1074; e <= 0; ++e) {
        out.push_back(std::ldexp(1.0, e));
        out.push_back(-std::ldexp(1.0, e));
    }
    for (double a : uniform(20000, -DBL_MIN, DBL_MIN, 13)) out.push_back(a);
    for (double a : uniform(20000, -0x1p-26, 0x1p-26, 17)) out.push_back(a);
    const Arguments cut_off = around({0x1p-26}, 2000);
    out.insert(out.end(), cut_off.begin(), cut_off.end());
    return out;
}

// Every multiple of 1/256 in the range.
Arguments lattice() {
    Arguments out;
    for (int i = -16 * 256; i <= 16 * 256; ++i) out.push_back(i / 256.0);
    return out;
}

struct ArgumentSet {
    const char *name;
    std::function<Arguments()> make;
};

TEST(KernelSine, WithinOneUlpOfTheTrueSineOverItsRange) {
    if (LDBL_MANT_DIG < 64) GTEST_SKIP() << "needs a long double wider than double";
    const ArgumentSet sets[] = {
        {"uniform on [-16, 16]", [] { return uniform(2000000, -16.0, 16.0, 5); }},
        {"the kernel's pi x and pi x / 3", [] { return kernel_arguments(500000); }},
        {"spread over binades, 2^-40 to 16", [] { return spread_over_binades(500000); }},
        {"around multiples of pi/2", near_multiples_of_half_pi},
        {"around odd multiples of pi/4", near_quadrant_boundaries},
        {"tiny and subnormal", tiny_arguments},
        {"multiples of 1/256", lattice},
    };
    Tally all;
    for (const ArgumentSet &set : sets) {
        Tally t;
        for (double a : set.make()) tally(&t, a);
        std::printf(
            "%-34s %8lld arguments: max %.4Lf ulp at %a, correctly rounded %.4f%%, same as sin() %.4f%%\n",
            set.name, t.count, t.max_error, t.worst_argument, 100.0 * t.correctly_rounded / t.count,
            100.0 * t.same_as_library / t.count);
        EXPECT_LT(t.max_error, 1.0L) << set.name << ": worst at " << t.worst_argument;
        all.count += t.count;
        all.correctly_rounded += t.correctly_rounded;
        all.same_as_library += t.same_as_library;
        all.max_error = std::max(all.max_error, t.max_error);
    }
    std::printf("%-34s %8lld arguments: max %.4Lf ulp, correctly rounded %.4f%%\n", "all", all.count,
                all.max_error, 100.0 * all.correctly_rounded / all.count);
}

uint64_t bits_of(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

TEST(KernelSine, IsOddBitForBit) {
    Arguments arguments = uniform(100000, 0.0, 16.0, 19);
    arguments.insert(arguments.end(), {0.0, 0x1p-30, 0x1p-26, KERNEL_PI, 2 * KERNEL_PI, 3 * KERNEL_PI, 16.0});
    for (double a : arguments) {
        EXPECT_EQ(bits_of(kernel_sine(-a)), bits_of(-kernel_sine(a))) << a;
    }
    EXPECT_EQ(bits_of(kernel_sine(0.0)), bits_of(0.0));
    EXPECT_EQ(bits_of(kernel_sine(-0.0)), bits_of(-0.0));
}

TEST(KernelSine, KnownValues) {
    EXPECT_EQ(kernel_sine(KERNEL_PI / 2), 1.0);
    EXPECT_EQ(kernel_sine(KERNEL_PI / 6), 0x1.fffffffffffffp-2);  // sin(fl(pi)/6) < 1/2
    // pi - fl(pi), rounded: sin at the double nearest pi is that double's error.
    EXPECT_EQ(kernel_sine(KERNEL_PI), 0x1.1a62633145c07p-53);
    EXPECT_EQ(kernel_sine(-KERNEL_PI), -0x1.1a62633145c07p-53);
    EXPECT_EQ(kernel_sine(0x1p-40), 0x1p-40);
}

TEST(KernelSine, OutsideItsRangeGivesNaN) {
    EXPECT_FALSE(std::isnan(kernel_sine(KERNEL_SINE_LIMIT)));
    EXPECT_FALSE(std::isnan(kernel_sine(-KERNEL_SINE_LIMIT)));
    const double outside[] = {std::nextafter(KERNEL_SINE_LIMIT, 100.0),
                              -std::nextafter(KERNEL_SINE_LIMIT, 100.0),
                              1e300,
                              HUGE_VAL,
                              -HUGE_VAL,
                              NAN};
    for (double a : outside) EXPECT_TRUE(std::isnan(kernel_sine(a))) << a;
}

TEST(KernelSine, PiIsFourTimesTheArcTangentOfOne) {
    volatile double one = 1.0;  // the library's atan at run time, not the compiler's
    EXPECT_EQ(KERNEL_PI, 4.0 * std::atan(one));
    EXPECT_EQ(bits_of(KERNEL_PI), 0x400921fb54442d18u);
}

}  // namespace
