// Sizes and byte counts that cannot wrap. On the 32-bit build size_t has 32
// bits, so a product of a width, a height and a pixel size can pass it long
// before memory runs out; and line sizes handed to the plug-in are ints.
// Every such product or sum goes through these.
#pragma once

#include <cstddef>
#include <new>

// a * b or a + b into *out (of any integer type): false, leaving *out
// unspecified, when the exact result does not fit it. Negative operands are
// taken as they are, so a negative result never fits an unsigned *out.
template <class R, class A, class B>
[[nodiscard]] constexpr bool checked_mul(A a, B b, R *out) {
    return !__builtin_mul_overflow(a, b, out);
}
template <class R, class A, class B>
[[nodiscard]] constexpr bool checked_add(A a, B b, R *out) {
    return !__builtin_add_overflow(a, b, out);
}

// For sizes of memory to allocate: the exact size_t, or std::bad_alloc when
// there is none, as no block of that size could be had anyway.
template <class A, class B>
size_t size_mul(A a, B b) {
    size_t out = 0;
    if (!checked_mul(a, b, &out)) throw std::bad_alloc();
    return out;
}
template <class A, class B>
size_t size_add(A a, B b) {
    size_t out = 0;
    if (!checked_add(a, b, &out)) throw std::bad_alloc();
    return out;
}
template <class A, class B, class C>
size_t size_mul(A a, B b, C c) {
    return size_mul(size_mul(a, b), c);
}

// An int line size or count for the plug-in's records, or std::bad_alloc.
template <class A, class B>
int int_mul(A a, B b) {
    int out = 0;
    if (!checked_mul(a, b, &out)) throw std::bad_alloc();
    return out;
}
