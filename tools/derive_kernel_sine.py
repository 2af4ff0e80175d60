#!/usr/bin/env python3
"""Derives the constants of resample/kernel.cpp and the error bounds its
comments state, in exact rational arithmetic (Python's fractions) from a pi
computed here by Machin's formula. Prints the constants as C++ hex literals and
the bounds; nothing else is read or written.

    python3 tools/derive_kernel_sine.py
"""
from fractions import Fraction
import math

BITS = 400  # working accuracy of pi: far beyond what any bound below needs


def atan_inverse(m):
    """atan(1/m) for an integer m > 1, within 2^-BITS (alternating series: the
    error is below the first omitted term)."""
    total, n = Fraction(0), 0
    while True:
        term = Fraction(1, (2 * n + 1) * m ** (2 * n + 1))
        if term < Fraction(1, 2 ** (BITS + 8)):
            return total
        total += term if n % 2 == 0 else -term
        n += 1


# Machin: pi/4 = 4 atan(1/5) - atan(1/239).
PI = 16 * atan_inverse(5) - 4 * atan_inverse(239)
HALF_PI = PI / 2


def to_double(q):
    """The double nearest q (Fraction.__float__ divides two integers, which
    Python rounds correctly)."""
    return float(q)


def exact(d):
    return Fraction(d)


def round_to_multiple(q, unit):
    return Fraction(round(q / unit)) * unit


def significant_bits(d):
    num = exact(d).numerator
    num = abs(num)
    while num and num % 2 == 0:
        num //= 2
    return num.bit_length()


def sin_series(x, terms=40):
    return sum(Fraction((-1) ** n, math.factorial(2 * n + 1)) * x ** (2 * n + 1) for n in range(terms))


def cos_series(x, terms=40):
    return sum(Fraction((-1) ** n, math.factorial(2 * n)) * x ** (2 * n) for n in range(terms))


def log2(q):
    return math.log2(abs(float(q))) if q else float("-inf")


def main():
    # Known leading digits: a check on the series, not an input.
    assert abs(PI - Fraction("3.14159265358979323846264338327950288419716939937510")) < Fraction(1, 10 ** 49)

    pi_double = to_double(PI)
    quarter_pi_double = to_double(PI / 4)
    assert 4 * quarter_pi_double == pi_double  # 4 * atan(1) = fl(pi) when atan(1) = fl(pi/4)
    print(f"fl(pi)       = {pi_double.hex()}  (= 4 * fl(pi/4) = 4 * {quarter_pi_double.hex()})")

    # pi/2 in three parts. P1 and P2 are multiples of 2^-47 and 2^-95 with at
    # most 48 significant bits, so k * P1 and k * P2 are exact for |k| <= 31.
    p1 = round_to_multiple(HALF_PI, Fraction(1, 2 ** 47))
    p2 = round_to_multiple(HALF_PI - p1, Fraction(1, 2 ** 95))
    p3 = exact(to_double(HALF_PI - p1 - p2))
    residual = HALF_PI - p1 - p2 - p3
    for name, part in (("P1", p1), ("P2", p2), ("P3", p3)):
        assert exact(to_double(part)) == part
        print(f"{name} = {to_double(part).hex():>26}  {significant_bits(to_double(part))} significant bits")
    print(f"|pi/2 - P1 - P2 - P3| = 2^{log2(residual):.1f}")
    two_over_pi = to_double(2 / PI)
    print(f"2/pi         = {two_over_pi.hex()}")

    # Closest approach of a double in 0 < a <= 16 to a multiple k pi/2: the
    # reduced argument is never smaller than this.
    print("closest doubles to k pi/2 (the reduced argument's floor):")
    closest = None
    for k in range(1, 11):
        x = k * HALF_PI
        ulp = Fraction(2) ** (math.floor(math.log2(float(x))) - 52)
        below = (x // ulp) * ulp
        distance = min(x - below, below + ulp - x)
        closest = distance if closest is None else min(closest, distance)
        print(f"  k = {k:2d}: 2^{log2(distance):.1f}; reduction error k * residual relative to it: "
              f"2^{log2(k * residual / distance):.1f}")
    print(f"  smallest: 2^{log2(closest):.1f}")

    # The reduced argument: k = nearest(a * fl(2/pi)) may be off by one where
    # a * 2/pi lies within about 2^-46 of a half-integer, so |r| <= R with:
    R = PI / 4 + Fraction(1, 2 ** 44)

    sin_terms = 9  # r, r^3 / 3!, ..., r^17 / 17!
    cos_terms = 10  # 1, r^2 / 2!, ..., r^18 / 18!
    print("sin coefficients (r^3 ... r^17):")
    sin_coefficients = [to_double(Fraction((-1) ** n, math.factorial(2 * n + 1))) for n in range(1, sin_terms)]
    for n, c in enumerate(sin_coefficients, start=1):
        print(f"  S{n} = {c.hex():>25}  (1/{2 * n + 1}!)")
    print("cos coefficients (r^4 ... r^18; 1 - r^2/2 is taken exactly):")
    cos_coefficients = [to_double(Fraction((-1) ** n, math.factorial(2 * n))) for n in range(2, cos_terms)]
    for n, c in enumerate(cos_coefficients, start=2):
        print(f"  C{n} = {c.hex():>25}  (1/{2 * n}!)")

    # Relative errors at |r| = R, where each ratio below is largest (every
    # term over sin r or cos r grows with |r|).
    sin_r, cos_r = sin_series(R), cos_series(R)
    sin_truncation = R ** (2 * sin_terms + 1) / math.factorial(2 * sin_terms + 1) / sin_r
    sin_rounding = sum(abs(exact(c) - Fraction((-1) ** n, math.factorial(2 * n + 1))) * R ** (2 * n + 1)
                       for n, c in enumerate(sin_coefficients, start=1)) / sin_r
    cos_truncation = R ** (2 * cos_terms) / math.factorial(2 * cos_terms) / cos_r
    cos_rounding = sum(abs(exact(c) - Fraction((-1) ** n, math.factorial(2 * n))) * R ** (2 * n)
                       for n, c in enumerate(cos_coefficients, start=2)) / cos_r
    print(f"|r| <= R = pi/4 + 2^-44; relative errors of the polynomials with exact arithmetic:")
    print(f"  sin: truncation 2^{log2(sin_truncation):.1f}, coefficient rounding 2^{log2(sin_rounding):.1f}")
    print(f"  cos: truncation 2^{log2(cos_truncation):.1f}, coefficient rounding 2^{log2(cos_rounding):.1f}")
    print(f"  sin tail r^3 S(r^2) over sin r at most {float(R ** 2 / 6 * R / sin_r):.4f}")


if __name__ == "__main__":
    main()
