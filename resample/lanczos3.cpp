/*
 * Lanczos kernel value; x = 0 would divide 0 by 0.
 */
#include "resample/lanczos3.h"

#include "resample/kernel_sine.h"

double lanczos3(double x) {
    const double px = kKernelPi * x;
    return kernel_sine(px) * kernel_sine(px / 3.0) / (px * px / 3.0);
}
