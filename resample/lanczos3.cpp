#include "resample/lanczos3.h"

#include <cmath>

double lanczos3(double x) {
    const double pi = 4.0 * std::atan(1.0);
    const double px = pi * x;
    return std::sin(px) * std::sin(px / 3.0) / (px * px / 3.0);
}
