// sin(a) for |a| <= 16 in plain IEEE double arithmetic.
//
// Method: a = k pi/2 + r with k the integer nearest a * 2/pi, so |r| <= pi/4
// (plus 2^-44 where rounding picks the other k at a half-way point); then
// sin(a) is sin r, cos r, -sin r or -cos r by k mod 4, each a polynomial in r.
//
// Constants: every one is derived by tools/derive_kernel_sine.py in exact
// rational arithmetic from a pi computed by Machin's formula,
// pi = 16 atan(1/5) - 4 atan(1/239), to 400 bits.
//
// Reduction (Cody and Waite, pi/2 in three parts). HALF_PI_1 is pi/2 rounded to
// a multiple of 2^-47 (48 significant bits), HALF_PI_2 the rest rounded to a
// multiple of 2^-95 (44 bits), HALF_PI_3 the double nearest what is left; the
// three sum to pi/2 within 2^-150. For |k| <= 10:
// - k * HALF_PI_1 and k * HALF_PI_2 are exact (at most 52 significant bits);
// - a - k * HALF_PI_1 is exact: both are multiples of 2^-53 (|a| >= pi/4 when
//   k != 0) and the difference is below 1;
// - subtracting k * HALF_PI_2 is done with an exact two-sum, so r is carried as
//   r + r_tail, and k * HALF_PI_3 goes into the tail.
// No double with 0 < |a| <= 16 lies closer than 2^-53.9 to a nonzero multiple
// of pi/2, so the reduced argument is always wider than the error of the three
// parts (10 * 2^-150) and of the tail's roundings (about 2^-106 |r|): the
// relative error of r + r_tail is below 2^-90 even at fl(pi), 2 fl(pi), ...
//
// Polynomials: the Taylor series to r^17 for sin and to r^18 for cos, their
// coefficients +-1/n! rounded to double, evaluated in z = r^2 by Estrin's
// scheme for short dependency chains (sin adds its leading -1/6 last, where it
// loses least). On |r| <= pi/4 + 2^-44 truncation costs at most 2^-62.9
// relative (sin) and 2^-67.5 (cos), the coefficients' rounding 2^-57.1 and
// 2^-59.5.
//
// Error bound in ulps of the result, u = 2^-53:
// - sin r = r + (r^3 S(r^2) + r_tail (1 - r^2/2)): the parenthesis is at most
//   0.115 |r| and carries at most about 4.1 u of its own rounding, the final
//   addition 0.5 ulp; over |r| <= pi/4 + 2^-44 the total stays below 0.85 ulp.
// - cos r: r is split into a 26-bit head h and the rest (Veltkamp), so that
//   1 - h^2/2 is held exactly in two doubles; what is added to it (r^4 C(r^2),
//   the rest's share of r^2/2, r r_tail) is at most 0.016 and carries about
//   0.07 ulp of error, the final addition 0.5 ulp: below 0.6 ulp.
// Measured against long double and quad references: tests/kernel_sine_test.cpp.
#include "resample/kernel.h"

#include <cmath>
#include <limits>

namespace {

const double TWO_OVER_PI = 0x1.45f306dc9c883p-1;  // only picks k: any rounding would do

const double HALF_PI_1 = 0x1.921fb54442d20p+0;
const double HALF_PI_2 = -0x1.ee59d9cceba00p-50;
const double HALF_PI_3 = -0x1.fc8f8cbb5bf6cp-97;

// -1/3!, 1/5!, ..., 1/17!
const double S_1 = -0x1.5555555555555p-3;
const double S_2 = 0x1.1111111111111p-7;
const double S_3 = -0x1.a01a01a01a01ap-13;
const double S_4 = 0x1.71de3a556c734p-19;
const double S_5 = -0x1.ae64567f544e4p-26;
const double S_6 = 0x1.6124613a86d09p-33;
const double S_7 = -0x1.ae7f3e733b81fp-41;
const double S_8 = 0x1.952c77030ad4ap-49;

// 1/4!, -1/6!, ..., -1/18!; 1 - r^2/2 is taken apart, exactly.
const double C_2 = 0x1.5555555555555p-5;
const double C_3 = -0x1.6c16c16c16c17p-10;
const double C_4 = 0x1.a01a01a01a01ap-16;
const double C_5 = -0x1.27e4fb7789f5cp-22;
const double C_6 = 0x1.1eed8eff8d898p-29;
const double C_7 = -0x1.93974a8c07c9dp-37;
const double C_8 = 0x1.ae7f3e733b81fp-45;
const double C_9 = -0x1.6827863b97d97p-53;

// Below this, a - a^3/6 rounds to a itself (a^2/6 < 2^-54).
const double TINY_ARGUMENT = 0x1p-26;

const double ROUNDING_SHIFT = 0x1.8p52;

// 2^27 + 1: multiplying by it splits a double into two 26-bit halves.
const double VELTKAMP_SPLIT = 134217729.0;

// The reduced argument's tail is at most ulp(r), or 2^-38 |r| where a lies
// within 2^-40 of a multiple of pi/2 and k * HALF_PI_3 is the larger part; its
// square is below anything that shows.

// sin(r + r_tail) for |r| <= pi/4 + 2^-44.
[[gnu::always_inline]] inline double sine_near_zero(double r, double r_tail) {
    const double z = r * r;
    const double z2 = z * z;
    const double z4 = z2 * z2;
    const double s = S_1 + z * (((S_2 + S_3 * z) + z2 * (S_4 + S_5 * z)) + z4 * ((S_6 + S_7 * z) + z2 * S_8));
    // cos r is 1 - z/2 as far as the tail can tell.
    return r + ((r * z) * s + r_tail * (1.0 - 0.5 * z));
}

// cos(r + r_tail) for |r| <= pi/4 + 2^-44.
[[gnu::always_inline]] inline double cosine_near_zero(double r, double r_tail) {
    const double z = r * r;
    const double split = r * VELTKAMP_SPLIT;
    const double head = split - (split - r);  // r's leading 26 bits
    const double rest = r - head;
    const double half_head_squared = 0.5 * (head * head);  // exact: 52 bits
    const double one_minus = 1.0 - half_head_squared;
    const double one_minus_error = (1.0 - one_minus) - half_head_squared;  // exact: 1 >= the subtrahend
    // r^2/2 - head^2/2 = rest (r + head) / 2
    const double half_rest_share = 0.5 * (rest * (r + head));
    const double z2 = z * z;
    const double z4 = z2 * z2;
    const double c = ((C_2 + C_3 * z) + z2 * (C_4 + C_5 * z)) + z4 * ((C_6 + C_7 * z) + z2 * (C_8 + C_9 * z));
    return one_minus + (one_minus_error + (z2 * c - (half_rest_share + r * r_tail)));
}

// kernel_sine's body, inlined into lanczos3 as well: on 32-bit x86 every
// call passes doubles on the stack and returns them through the x87 stack,
// which doubled the time of a kernel value there.
[[gnu::always_inline]] inline double sine(double a) {
    const double magnitude = std::fabs(a);
    if (!(magnitude <= KERNEL_SINE_LIMIT)) return std::numeric_limits<double>::quiet_NaN();
    if (magnitude < TINY_ARGUMENT) return a;  // also keeps the sign of -0

    // Nearest integer: next to 1.5 * 2^52 a double has no fraction bits, so the
    // sum rounds (ties to even, the default mode) and taking it off again is
    // exact. Rounding is symmetric, so -a gets -k.
    const double quadrants = a * TWO_OVER_PI;
    const double kd = (quadrants + ROUNDING_SHIFT) - ROUNDING_SHIFT;
    const int k = static_cast<int>(kd);

    const double t = a - kd * HALF_PI_1;       // exact
    const double minus_w = -(kd * HALF_PI_2);  // exact
    // r + r_error = t + minus_w exactly (two-sum, for operands of any size).
    const double r = t + minus_w;
    const double back = r - t;
    const double r_error = (t - (r - back)) + (minus_w - back);
    const double r_tail = r_error - kd * HALF_PI_3;

    switch (k & 3) {
        case 0:
            return sine_near_zero(r, r_tail);
        case 1:
            return cosine_near_zero(r, r_tail);
        case 2:
            return -sine_near_zero(r, r_tail);
        default:
            return -cosine_near_zero(r, r_tail);
    }
}

}  // namespace

double kernel_sine(double a) { return sine(a); }

double lanczos3(double x) {
    const double px = KERNEL_PI * x;
    return sine(px) * sine(px / 3.0) / (px * px / 3.0);
}
