// The three-lobe Lanczos kernel, on the project's own sine (kernel_sine.h), so
// that the native and the 32-bit Windows builds give the same kernel values
// bit for bit whatever their maths libraries do.
#pragma once

// sinc(x) * sinc(x / 3) for 0 < |x| < 3, evaluated in IEEE double exactly as
// sin(pi x) * sin(pi x / 3) / ((pi x)^2 / 3), with pi taken as 4 * atan(1)
// (kKernelPi) and sin as kernel_sine.
double lanczos3(double x);
