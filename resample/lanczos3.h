// The three-lobe Lanczos kernel. Its maths-library calls live here alone, so the
// native and the 32-bit Windows builds can be compared weight for weight.
#pragma once

// sinc(x) * sinc(x / 3) for 0 < |x| < 3, evaluated in IEEE double exactly as
// sin(pi x) * sin(pi x / 3) / ((pi x)^2 / 3), with pi taken as 4 * atan(1).
double lanczos3(double x);
