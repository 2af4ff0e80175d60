// The three-lobe Lanczos kernel and its sine, computed by the project itself.
//
// The maths libraries of the two builds (glibc natively, with its own choice of
// code by CPU; mingw-w64's x87 fsin in quenfel.auf) disagree in the last bits
// of sin for a small share of arguments, and a kernel value in the last bits
// can move a truncated 16.16 weight. This sine uses IEEE double additions and
// multiplications only, in a fixed order, so it gives the same bits on every
// machine and in every build that keeps to plain double arithmetic (SSE2, no
// fused multiply-add: the build sets -ffp-contract=off).
#pragma once

// pi as the kernel takes it: 4 * atan(1) in double. atan(1) rounds to
// 0x1.921fb54442d18p-1, the double nearest pi/4, and the times 4 is exact, so
// this is the double nearest pi. Written out so that no build depends on its
// compiler folding atan or on a runtime atan.
inline constexpr double KERNEL_PI = 0x1.921fb54442d18p+1;

// Largest |a| for which kernel_sine holds its error bound. The kernel asks for
// |a| < 3 pi.
inline constexpr double KERNEL_SINE_LIMIT = 16.0;

// sin(a) for |a| <= KERNEL_SINE_LIMIT, within 1 ulp (tools/derive_kernel_sine.py
// and the comments in kernel.cpp give the bound, tests/kernel_sine_test.cpp
// measures it). Odd: kernel_sine(-a) is -kernel_sine(a), bit for bit. NaN for
// any other a, infinities and NaN included.
double kernel_sine(double a);

// sinc(x) * sinc(x / 3) for 0 < |x| < 3, evaluated in IEEE double exactly as
// sin(pi x) * sin(pi x / 3) / ((pi x)^2 / 3), with pi taken as 4 * atan(1)
// (KERNEL_PI) and sin as kernel_sine.
double lanczos3(double x);
