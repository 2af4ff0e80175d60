// The row kernels that need no lane shuffles, written once over a vector
// type V (V128 for SSE2, V256 for AVX2; see yc_kernels_sse2.cpp and
// yc_kernels_avx2.cpp, the only files that include this). Everything here has
// internal linkage, so that each instruction set keeps its own copy.
//
// The formulas of yc_convert.h in 16-bit lanes. Each one is an integer quotient
// floor((k * v + c) / 2^s); writing k * v over 32 bits as hi * 65536 + lo
// (mulhi and mullo), the quotient is hi plus a carry that is 1 exactly when lo
// reaches a threshold. The thresholds are unsigned, so lo is compared with
// its top bit flipped.
//   y  = ((Y8 * 1197) >> 6) - 299           = mulhi_u(Y8 << 8, 4788) - 299
//   cb = ((Cb8 - 128) * 4681 + 164) >> 8    = mulhi((Cb8 - 128) << 8, 4681) + [lo >= 23552]
//   Y8 = ((y * 219 + 2048) >> 12) + 16      = mulhi(y, 3504) + [lo >= 32768] + 16
//   C8 = (((c + 2048) * 7 + 66) >> 7) + 16  = mulhi(c, 3584) + [lo >= 31744] + 128
// The way back saturates to 0..255 when packing to bytes, which is the
// formula's clamp. Chroma filtered over 32 bits is saturated to 16 bits
// first: the formula already gives 0 or 255 long before either limit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace {

int scalar_luma_to_yc(int y8) { return ((y8 * 1197) >> 6) - 299; }
int scalar_chroma_to_yc(int c8) { return ((c8 - 128) * 4681 + 164) >> 8; }
uint8_t scalar_clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
uint8_t scalar_luma_from_yc(int y) { return scalar_clamp(((y * 219 + 2048) >> 12) + 16); }
uint8_t scalar_chroma_from_yc(int c) { return scalar_clamp((((c + 2048) * 7 + 66) >> 7) + 16); }
short narrow(int v) { return static_cast<short>(v); }

// Runs body(i) on vector starts i = 0, step, ... up to n. Output that must end
// exactly at n takes one last vector ending at n (recomputing some samples,
// which is harmless out of place), or the scalar tail(i0) when n is shorter
// than a vector.
template <class Body, class Tail>
void exact_rows(int n, int step, Body body, Tail tail) {
    int i = 0;
    for (; i + step <= n; i += step) body(i);
    if (i == n) return;
    if (n >= step) {
        body(n - step);
    } else {
        for (; i < n; ++i) tail(i);
    }
}

// Rows in scratch: whole vectors, running into the padding.
template <class Body>
void padded_rows(int from, int to, int step, Body body) {
    for (int i = from; i < to; i += step) body(i);
}

template <class V>
typename V::I flip_top(typename V::I v) {
    return V::xor_bits(v, V::set16(-32768));
}

template <class V>
typename V::I luma_from_yc_lanes(typename V::I y) {
    const typename V::I lo = V::mullo16(y, V::set16(3504));
    const typename V::I carry = V::cmpgt16(flip_top<V>(lo), V::set16(32768 - 32768 - 1));
    return V::add16(V::sub16(V::mulhi16(y, V::set16(3504)), carry), V::set16(16));
}

template <class V>
typename V::I chroma_from_yc_lanes(typename V::I c) {
    const typename V::I lo = V::mullo16(c, V::set16(3584));
    const typename V::I carry = V::cmpgt16(flip_top<V>(lo), V::set16(31744 - 32768 - 1));
    return V::add16(V::sub16(V::mulhi16(c, V::set16(3584)), carry), V::set16(128));
}

template <class V>
[[gnu::flatten]] void luma_to_yc_k(const uint8_t *src, int n, short *out) {
    exact_rows(
        n, V::kShorts,
        [&](int i) {
            const typename V::I v = V::template slli16<8>(V::load_u8(src + i));
            V::store(out + i, V::sub16(V::mulhiu16(v, V::set16(4788)), V::set16(299)));
        },
        [&](int i) { out[i] = narrow(scalar_luma_to_yc(src[i])); });
}

template <class V>
[[gnu::flatten]] void chroma_to_yc_k(const uint8_t *src, int n, short *out) {
    exact_rows(
        n, V::kShorts,
        [&](int i) {
            const typename V::I x = V::template slli16<8>(V::sub16(V::load_u8(src + i), V::set16(128)));
            const typename V::I lo = V::mullo16(x, V::set16(4681));
            const typename V::I carry = V::cmpgt16(flip_top<V>(lo), V::set16(23552 - 32768 - 1));
            V::store(out + i, V::sub16(V::mulhi16(x, V::set16(4681)), carry));
        },
        [&](int i) { out[i] = narrow(scalar_chroma_to_yc(src[i])); });
}

// Chroma in the YC scale is within -2340..2322, so four of them fit 16 bits.
template <class V>
[[gnu::flatten]] void mix_rows_k(const short *a, const short *b, int wa, int wb, int n, short *out) {
    const typename V::I ka = V::set16(wa), kb = V::set16(wb);
    padded_rows(0, n, V::kShorts, [&](int i) {
        V::store(out + i, V::add16(V::mullo16(V::load(a + i), ka), V::mullo16(V::load(b + i), kb)));
    });
}

// (3a + b + 8) >> 4 without leaving 16 bits: halve 3a + b exactly as
// a + ((a + b) >> 1), then (half + 4) >> 3.
template <class V>
typename V::I three_to_one(typename V::I a, typename V::I b) {
    const typename V::I half = V::add16(a, V::template srai16<1>(V::add16(a, b)));
    return V::template srai16<3>(V::add16(half, V::set16(4)));
}

template <class V>
void store_interleaved(short *out, typename V::I even, typename V::I odd) {
    typename V::I lo, hi;
    V::interleave16(even, odd, &lo, &hi);
    V::store(out, lo);
    V::store(out + V::kShorts, hi);
}

template <class V>
[[gnu::flatten]] void interpolate_centred_k(const short *m, int n, short *out) {
    padded_rows(0, n, V::kShorts, [&](int i) {
        const typename V::I a = V::load(m + i);
        store_interleaved<V>(out + 2 * i, three_to_one<V>(a, V::load(m + i - 1)),
                             three_to_one<V>(a, V::load(m + i + 1)));
    });
}

// (4a + 8) >> 4 = (a + 2) >> 2 and (2a + 2b + 8) >> 4 = (a + b + 4) >> 3.
template <class V>
[[gnu::flatten]] void interpolate_cosited_k(const short *m, int n, short *out) {
    padded_rows(0, n, V::kShorts, [&](int i) {
        const typename V::I a = V::load(m + i);
        const typename V::I even = V::template srai16<2>(V::add16(a, V::set16(2)));
        const typename V::I odd =
            V::template srai16<3>(V::add16(V::add16(a, V::load(m + i + 1)), V::set16(4)));
        store_interleaved<V>(out + 2 * i, even, odd);
    });
}

// n 16-bit samples to bytes: `lanes` on vectors, `scalar` on a short tail.
template <class V, class Lanes, class Scalar>
void shorts_to_bytes(const short *in, int n, uint8_t *out, Lanes lanes, Scalar scalar) {
    exact_rows(
        n, 2 * V::kShorts,
        [&](int i) { V::store_u8(out + i, lanes(V::load(in + i)), lanes(V::load(in + i + V::kShorts))); },
        [&](int i) { out[i] = scalar(in[i]); });
}

template <class V>
[[gnu::flatten]] void luma_from_yc_k(const short *y, int n, uint8_t *out) {
    shorts_to_bytes<V>(
        y, n, out, [](typename V::I v) { return luma_from_yc_lanes<V>(v); }, scalar_luma_from_yc);
}

template <class V>
[[gnu::flatten]] void chroma_from_yc_k(const short *c, int n, uint8_t *out) {
    shorts_to_bytes<V>(
        c, n, out, [](typename V::I v) { return chroma_from_yc_lanes<V>(v); }, scalar_chroma_from_yc);
}

// Two 16-bit weights for the pair of samples in one 32-bit lane.
constexpr int weight_pair(int first, int second) {
    return static_cast<int>(static_cast<uint32_t>(first & 0xffff) | static_cast<uint32_t>(second) << 16);
}

// Centred: -2 c[2i-1] + 6 c[2i] + 6 c[2i+1] - 2 c[2i+2], from the pairs
// (2i - 1, 2i) and (2i + 1, 2i + 2).
template <class V>
[[gnu::flatten]] void decimate_centred_k(const short *c, int lo, int hi, int32_t *out) {
    const typename V::I left = V::set32(weight_pair(-2, 6)), right = V::set32(weight_pair(6, -2));
    padded_rows(lo, hi, V::kShorts / 2, [&](int i) {
        const short *p = c + 2 * i;
        V::store(out + i, V::add32(V::madd(V::load(p - 1), left), V::madd(V::load(p + 1), right)));
    });
}

// Co-sited: -2 c[2i-2] + 4 c[2i-1] + 12 c[2i] + 4 c[2i+1] - 2 c[2i+2], from
// the pairs (2i - 2, 2i - 1), (2i, 2i + 1) and (2i + 2, 2i + 3).
template <class V>
[[gnu::flatten]] void decimate_cosited_k(const short *c, int lo, int hi, int32_t *out) {
    const typename V::I left = V::set32(weight_pair(-2, 4)), centre = V::set32(weight_pair(12, 4));
    const typename V::I right = V::set32(weight_pair(-2, 0));
    padded_rows(lo, hi, V::kShorts / 2, [&](int i) {
        const short *p = c + 2 * i;
        const typename V::I sum = V::add32(V::madd(V::load(p - 2), left), V::madd(V::load(p), centre));
        V::store(out + i, V::add32(sum, V::madd(V::load(p + 2), right)));
    });
}

// 8-bit chroma from n sums: sum(i) gives the 32-bit sum of sample i's vector.
template <class V, class Sum, class ScalarSum>
void finish_rows(int n, int shift, uint8_t *out, Sum sum, ScalarSum scalar_sum) {
    const int step = 2 * V::kShorts, lanes = V::kShorts / 2;
    const typename V::I half = V::set32(1 << (shift - 1));
    const auto rounded = [&](int i) { return V::sra32(V::add32(sum(i), half), shift); };
    exact_rows(
        n, step,
        [&](int i) {
            const typename V::I a = V::packs32(rounded(i), rounded(i + lanes));
            const typename V::I b = V::packs32(rounded(i + 2 * lanes), rounded(i + 3 * lanes));
            V::store_u8(out + i, chroma_from_yc_lanes<V>(a), chroma_from_yc_lanes<V>(b));
        },
        [&](int i) { out[i] = scalar_chroma_from_yc((scalar_sum(i) + (1 << (shift - 1))) >> shift); });
}

template <class V>
[[gnu::flatten]] void finish_k(const int32_t *h, int n, int shift, uint8_t *out) {
    finish_rows<V>(
        n, shift, out, [&](int i) { return V::load(h + i); }, [&](int i) { return h[i]; });
}

// -h0 + 3 h1 + 3 h2 - h3
template <class V>
[[gnu::flatten]] void finish_centred_k(const int32_t *const *rows, int n, int shift, uint8_t *out) {
    const int32_t *h0 = rows[0], *h1 = rows[1], *h2 = rows[2], *h3 = rows[3];
    finish_rows<V>(
        n, shift, out,
        [&](int i) {
            const typename V::I s = V::add32(V::load(h1 + i), V::load(h2 + i));
            const typename V::I s3 = V::add32(s, V::template slli32<1>(s));
            return V::sub32(V::sub32(s3, V::load(h0 + i)), V::load(h3 + i));
        },
        [&](int i) { return 3 * (h1[i] + h2[i]) - h0[i] - h3[i]; });
}

// -h0 + 2 h1 + 6 h2 + 2 h3 - h4 = 2 (h1 + h3 + 3 h2) - h0 - h4
template <class V>
[[gnu::flatten]] void finish_cosited_k(const int32_t *const *rows, int n, int shift, uint8_t *out) {
    const int32_t *h0 = rows[0], *h1 = rows[1], *h2 = rows[2], *h3 = rows[3], *h4 = rows[4];
    finish_rows<V>(
        n, shift, out,
        [&](int i) {
            const typename V::I c = V::load(h2 + i);
            const typename V::I s =
                V::add32(V::add32(V::load(h1 + i), V::load(h3 + i)), V::add32(c, V::template slli32<1>(c)));
            return V::sub32(V::sub32(V::template slli32<1>(s), V::load(h0 + i)), V::load(h4 + i));
        },
        [&](int i) { return 2 * (h1[i] + h3[i] + 3 * h2[i]) - h0[i] - h4[i]; });
}

// The scalar pixel tails of pack and unpack.
void pack_scalar(const short *y, const short *cb, const short *cr, int from, int n, short *pixels) {
    for (int i = from; i < n; ++i) {
        pixels[3 * i] = y[i];
        pixels[3 * i + 1] = cb[i];
        pixels[3 * i + 2] = cr[i];
    }
}

void unpack_scalar(const short *pixels, int from, int n, short *y, short *cb, short *cr) {
    for (int i = from; i < n; ++i) {
        y[i] = pixels[3 * i];
        cb[i] = pixels[3 * i + 1];
        cr[i] = pixels[3 * i + 2];
    }
}

// The table, given the instruction set's own pack and unpack, and its
// spread and pack_spread if it has them.
template <class V>
constexpr YcKernels make_kernels(const char *name, decltype(YcKernels::pack) pack,
                                 decltype(YcKernels::unpack) unpack,
                                 decltype(YcKernels::spread) spread = nullptr,
                                 decltype(YcKernels::pack_spread) pack_spread = nullptr,
                                 decltype(YcKernels::unpack_luma) unpack_luma = nullptr) {
    return YcKernels{name,
                     luma_to_yc_k<V>,
                     chroma_to_yc_k<V>,
                     mix_rows_k<V>,
                     interpolate_centred_k<V>,
                     interpolate_cosited_k<V>,
                     pack,
                     spread,
                     pack_spread,
                     unpack,
                     luma_from_yc_k<V>,
                     unpack_luma,
                     chroma_from_yc_k<V>,
                     decimate_centred_k<V>,
                     decimate_cosited_k<V>,
                     finish_k<V>,
                     finish_centred_k<V>,
                     finish_cosited_k<V>};
}

}  // namespace
