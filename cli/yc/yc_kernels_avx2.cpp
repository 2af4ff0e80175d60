// AVX2 row kernels: 256-bit vectors, and byte shuffles for packing and
// unpacking pixels. This file alone is compiled for AVX2; nothing in it runs
// unless avx2_yc_kernels() found the processor able to.
#include "cli/yc/yc_kernels.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include <cstring>

namespace {

// Lane-crossing fix-ups: AVX2 packs and unpacks work within 128-bit halves.
struct V256 {
    using I = __m256i;
    static constexpr int kShorts = 16;
    static I load(const void *p) { return _mm256_loadu_si256(static_cast<const __m256i *>(p)); }
    static void store(void *p, I v) { _mm256_storeu_si256(static_cast<__m256i *>(p), v); }
    static I load_u8(const uint8_t *p) {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
    }
    static void store_u8(uint8_t *p, I a, I b) {
        store(p, _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xd8));
    }
    static I set16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static I set32(int v) { return _mm256_set1_epi32(v); }
    static I add16(I a, I b) { return _mm256_add_epi16(a, b); }
    static I sub16(I a, I b) { return _mm256_sub_epi16(a, b); }
    static I mulhi16(I a, I b) { return _mm256_mulhi_epi16(a, b); }
    static I mulhiu16(I a, I b) { return _mm256_mulhi_epu16(a, b); }
    static I mullo16(I a, I b) { return _mm256_mullo_epi16(a, b); }
    static I cmpgt16(I a, I b) { return _mm256_cmpgt_epi16(a, b); }
    static I xor_bits(I a, I b) { return _mm256_xor_si256(a, b); }
    template <int N>
    static I slli16(I a) {
        return _mm256_slli_epi16(a, N);
    }
    template <int N>
    static I srai16(I a) {
        return _mm256_srai_epi16(a, N);
    }
    static I add32(I a, I b) { return _mm256_add_epi32(a, b); }
    static I sub32(I a, I b) { return _mm256_sub_epi32(a, b); }
    template <int N>
    static I slli32(I a) {
        return _mm256_slli_epi32(a, N);
    }
    static I sra32(I a, int n) { return _mm256_sra_epi32(a, _mm_cvtsi32_si128(n)); }
    static I madd(I a, I b) { return _mm256_madd_epi16(a, b); }
    static I packs32(I a, I b) { return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xd8); }
    static void interleave16(I even, I odd, I *lo, I *hi) {
        const I a = _mm256_unpacklo_epi16(even, odd), b = _mm256_unpackhi_epi16(even, odd);
        *lo = _mm256_permute2x128_si256(a, b, 0x20);
        *hi = _mm256_permute2x128_si256(a, b, 0x31);
    }
};

}  // namespace

#include "cli/yc/yc_kernels_impl.h"

namespace {

// A byte shuffle within each 128-bit half that puts 16-bit lane from[k] of
// the source into lane k (-1: zero).
struct ShortShuffle {
    int8_t bytes[32];
};

constexpr ShortShuffle gather(const int (&from)[8]) {
    ShortShuffle s{};
    for (int half = 0; half < 2; ++half)
        for (int k = 0; k < 8; ++k)
            for (int b = 0; b < 2; ++b)
                s.bytes[16 * half + 2 * k + b] = static_cast<int8_t>(from[k] < 0 ? -1 : 2 * from[k] + b);
    return s;
}

__m256i shuffle(__m256i v, const ShortShuffle &s) { return _mm256_shuffle_epi8(v, V256::load(s.bytes)); }

const int _ = -1;

// Each half handles 8 pixels, 48 bytes: ab0 = y0 b0 y1 b1 y2 b2 y3 b3 and
// ab1 = y4 b4 .. y7 b7 (y and cb interleaved), r = r0 .. r7.
constexpr ShortShuffle kOut0Ab0 = gather({0, 1, _, 2, 3, _, 4, 5}), kOut0R = gather({_, _, 0, _, _, 1, _, _});
constexpr ShortShuffle kOut1Ab0 = gather({_, 6, 7, _, _, _, _, _}),
                       kOut1Ab1 = gather({_, _, _, _, 0, 1, _, 2});
constexpr ShortShuffle kOut1R = gather({2, _, _, 3, _, _, 4, _});
constexpr ShortShuffle kOut2Ab1 = gather({3, _, 4, 5, _, 6, 7, _}), kOut2R = gather({_, 5, _, _, 6, _, _, 7});

void pack_pixels16(const short *y, const short *cb, const short *cr, short *pixels) {
    const __m256i vy = V256::load(y), vb = V256::load(cb), vr = V256::load(cr);
    const __m256i ab0 = _mm256_unpacklo_epi16(vy, vb), ab1 = _mm256_unpackhi_epi16(vy, vb);
    const __m256i o0 = _mm256_or_si256(shuffle(ab0, kOut0Ab0), shuffle(vr, kOut0R));
    const __m256i o1 =
        _mm256_or_si256(_mm256_or_si256(shuffle(ab0, kOut1Ab0), shuffle(ab1, kOut1Ab1)), shuffle(vr, kOut1R));
    const __m256i o2 = _mm256_or_si256(shuffle(ab1, kOut2Ab1), shuffle(vr, kOut2R));
    // Low halves are pixels 0..7 (bytes 0..47), high halves pixels 8..15.
    V256::store(pixels, _mm256_permute2x128_si256(o0, o1, 0x20));
    V256::store(pixels + 16, _mm256_permute2x128_si256(o2, o0, 0x30));
    V256::store(pixels + 32, _mm256_permute2x128_si256(o1, o2, 0x31));
}

// Into the cache: the 16 pixels at `at`. Blocks of 16 are 96 bytes apart, so
// fetching at each one's start and 64 bytes on reaches every line of a row.
void fetch_pixels16(const short *at) {
    _mm_prefetch(reinterpret_cast<const char *>(at), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char *>(at) + 64, _MM_HINT_T0);
}

// exact_rows over a row of pixels in blocks of 16, fetching the same pixels
// of the row `fetch` (unless null) as each block goes.
template <class Body, class Tail>
void pixel_rows(int n, const short *fetch, Body body, Tail tail) {
    exact_rows(
        n, 16,
        [&](int i) {
            if (fetch) fetch_pixels16(fetch + 3 * i);
            body(i);
        },
        tail);
}

[[gnu::flatten]] void pack_avx2(const short *y, const short *cb, const short *cr, int n, short *pixels,
                                const short *fetch) {
    pixel_rows(
        n, fetch, [&](int i) { pack_pixels16(y + i, cb + i, cr + i, pixels + 3 * i); },
        [&](int i) { pack_scalar(y, cb, cr, i, i + 1, pixels); });
}

// Bytes 0..15, 16..31, 32..47 of 8 pixels are v0, v1, v2:
// v0 = y0 b0 r0 y1 b1 r1 y2 b2, v1 = r2 y3 b3 r3 y4 b4 r4 y5, v2 = b5 r5 y6 b6 r6 y7 b7 r7.
constexpr ShortShuffle kY0 = gather({0, 3, 6, _, _, _, _, _}), kY1 = gather({_, _, _, 1, 4, 7, _, _});
constexpr ShortShuffle kY2 = gather({_, _, _, _, _, _, 2, 5});
constexpr ShortShuffle kB0 = gather({1, 4, 7, _, _, _, _, _}), kB1 = gather({_, _, _, 2, 5, _, _, _});
constexpr ShortShuffle kB2 = gather({_, _, _, _, _, 0, 3, 6});
constexpr ShortShuffle kR0 = gather({2, 5, _, _, _, _, _, _}), kR1 = gather({_, _, 0, 3, 6, _, _, _});
constexpr ShortShuffle kR2 = gather({_, _, _, _, _, 1, 4, 7});

__m256i pick(__m256i v0, __m256i v1, __m256i v2, const ShortShuffle &s0, const ShortShuffle &s1,
             const ShortShuffle &s2) {
    return _mm256_or_si256(_mm256_or_si256(shuffle(v0, s0), shuffle(v1, s1)), shuffle(v2, s2));
}

// Shorts 8k..8k+7 of 16 pixels' 48, and the same of the next 8 pixels.
__m256i halves(const short *pixels, int k) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + 8 * k));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + 24 + 8 * k));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

void unpack_pixels16(const short *pixels, short *y, short *cb, short *cr) {
    const __m256i v0 = halves(pixels, 0), v1 = halves(pixels, 1), v2 = halves(pixels, 2);
    V256::store(y, pick(v0, v1, v2, kY0, kY1, kY2));
    V256::store(cb, pick(v0, v1, v2, kB0, kB1, kB2));
    V256::store(cr, pick(v0, v1, v2, kR0, kR1, kR2));
}

[[gnu::flatten]] void unpack_avx2(const short *pixels, int n, short *y, short *cb, short *cr,
                                  const short *fetch) {
    pixel_rows(
        n, fetch, [&](int i) { unpack_pixels16(pixels + 3 * i, y + i, cb + i, cr + i); },
        [&](int i) { unpack_scalar(pixels, i, i + 1, y, cb, cr); });
}

// ---- subsampled chroma: spread lines, and pixels packed from them ---------
//
// Eight pixels (one 128-bit half) go out as three parts of eight shorts, part
// t holding member (8t + j) % 3 of pixel (8t + j) / 3 at position j. Put each
// member in the order that has, at position j, what the part taking that
// member at j needs, and two blends per part pick the members: y in the
// order 0 3 6 1 4 7 2 5, cb 5 0 3 6 1 4 7 2, cr 2 5 0 3 6 1 4 7.
constexpr int kYOrder[8] = {0, 3, 6, 1, 4, 7, 2, 5};
constexpr ShortShuffle kCbOrder = gather({5, 0, 3, 6, 1, 4, 7, 2}),
                       kCrOrder = gather({2, 5, 0, 3, 6, 1, 4, 7});
const int kThirds0 = 0x49, kThirds1 = 0x92;  // positions 0, 3, 6 and 1, 4, 7

// 16 luma bytes (in both halves) to the high bytes of 16-bit lanes, in y's
// order: Y8 << 8, which the luma formula takes.
constexpr ShortShuffle luma_in_y_order() {
    ShortShuffle s{};
    for (int half = 0; half < 2; ++half)
        for (int k = 0; k < 8; ++k) {
            s.bytes[16 * half + 2 * k] = -1;
            s.bytes[16 * half + 2 * k + 1] = static_cast<int8_t>(8 * half + kYOrder[k]);
        }
    return s;
}
constexpr ShortShuffle kLumaInYOrder = luma_in_y_order();

// 16 pixels from their members in those orders, pixels 0-7 in the low halves.
void store_parts(short *pixels, __m256i ys, __m256i cs, __m256i rs) {
    const __m256i p0 = _mm256_blend_epi16(_mm256_blend_epi16(rs, ys, kThirds0), cs, kThirds1);
    const __m256i p1 = _mm256_blend_epi16(_mm256_blend_epi16(cs, rs, kThirds0), ys, kThirds1);
    const __m256i p2 = _mm256_blend_epi16(_mm256_blend_epi16(ys, cs, kThirds0), rs, kThirds1);
    V256::store(pixels, _mm256_permute2x128_si256(p0, p1, 0x20));
    V256::store(pixels + 16, _mm256_permute2x128_si256(p2, p0, 0x30));
    V256::store(pixels + 32, _mm256_permute2x128_si256(p1, p2, 0x31));
}

// Full-resolution sample 2i from 3 c[i] + c[i - 1] (centred) or 4 c[i]
// (co-sited), 2i + 1 from 3 c[i] + c[i + 1] or 2 c[i] + 2 c[i + 1], each
// block of eight in the order of the plane's member.
template <bool kCosited>
void spread_line(const uint8_t *src, int n, int plane, short *m, short *out) {
    chroma_to_yc_k<V256>(src, n, m + 1);
    m[0] = m[1];
    m[n + 1] = m[n];
    const __m256i order = V256::load((plane ? kCrOrder : kCbOrder).bytes);
    for (int i = 0; i < n; i += 16) {
        const __m256i a = V256::load(m + 1 + i), right = V256::load(m + 2 + i);
        __m256i even, odd;
        if constexpr (kCosited) {
            even = _mm256_slli_epi16(a, 2);
            odd = _mm256_slli_epi16(_mm256_add_epi16(a, right), 1);
        } else {
            const __m256i a3 = _mm256_add_epi16(a, _mm256_slli_epi16(a, 1));
            even = _mm256_add_epi16(a3, V256::load(m + i));
            odd = _mm256_add_epi16(a3, right);
        }
        // Pixels 0-7 and 16-23 of the 32, then 8-15 and 24-31.
        const __m256i lo = _mm256_shuffle_epi8(_mm256_unpacklo_epi16(even, odd), order);
        const __m256i hi = _mm256_shuffle_epi8(_mm256_unpackhi_epi16(even, odd), order);
        V256::store(out + 2 * i, _mm256_permute2x128_si256(lo, hi, 0x20));
        V256::store(out + 2 * i + 16, _mm256_permute2x128_si256(lo, hi, 0x31));
    }
}

void spread_avx2(const uint8_t *src, int n, bool cosited, int plane, short *scratch, short *spread) {
    (cosited ? spread_line<true> : spread_line<false>)(src, n, plane, scratch, spread);
}

// (3a + b + 8) >> 4 as (a + ((a + b) >> 1) + 4) >> 3, within 16 bits; even:
// (2a + 2b + 8) >> 4 as (a + b + 4) >> 3. Spread samples are within 4 x 2340.
template <bool kEven>
__m256i mixed(const short *a, const short *b) {
    const __m256i va = V256::load(a), vb = V256::load(b);
    const __m256i sum = _mm256_add_epi16(va, vb);
    const __m256i half = kEven ? sum : _mm256_add_epi16(va, _mm256_srai_epi16(sum, 1));
    return _mm256_srai_epi16(_mm256_add_epi16(half, V256::set16(4)), 3);
}

template <bool kEven>
void pack_spread16(const uint8_t *y8, const short *cb_a, const short *cb_b, const short *cr_a,
                   const short *cr_b, short *pixels) {
    const __m256i bytes = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(y8)));
    const __m256i y = V256::sub16(
        V256::mulhiu16(_mm256_shuffle_epi8(bytes, V256::load(kLumaInYOrder.bytes)), V256::set16(4788)),
        V256::set16(299));
    store_parts(pixels, y, mixed<kEven>(cb_a, cb_b), mixed<kEven>(cr_a, cr_b));
}

// The last pixels of a row go through a whole vector's worth of buffers.
template <bool kEven>
[[gnu::flatten]] void pack_spread_row(const uint8_t *y8, const short *cb_a, const short *cb_b,
                                      const short *cr_a, const short *cr_b, int n, short *pixels,
                                      const short *fetch) {
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        if (fetch) fetch_pixels16(fetch + 3 * i);
        pack_spread16<kEven>(y8 + i, cb_a + i, cb_b + i, cr_a + i, cr_b + i, pixels + 3 * i);
    }
    if (i == n) return;
    uint8_t y_tail[16] = {};
    short out[48];
    const size_t left = static_cast<size_t>(n - i);
    std::memcpy(y_tail, y8 + i, left);
    pack_spread16<kEven>(y_tail, cb_a + i, cb_b + i, cr_a + i, cr_b + i, out);
    std::memcpy(pixels + 3 * i, out, 3 * left * sizeof(short));
}

void pack_spread_avx2(const uint8_t *y8, const short *cb_a, const short *cb_b, const short *cr_a,
                      const short *cr_b, bool even, int n, short *pixels, const short *fetch) {
    (even ? pack_spread_row<true> : pack_spread_row<false>)(y8, cb_a, cb_b, cr_a, cr_b, n, pixels, fetch);
}

// The way back: 16 pixels' three parts blended into the members in those
// orders (the blends of store_parts, inverted), y converted in that order and
// put in place as bytes, cb and cr put in place as shorts.
// (Both y's and cr's orders are their own inverses.)
constexpr ShortShuffle kCbInPlace = gather({1, 4, 7, 2, 5, 0, 3, 6}), kCrInPlace = kCrOrder;

// The 8 bytes that y's 16-bit lanes saturate to, in place in bytes 0-7 of
// each half, whose 64-bit quarters 0 and 2 then make the 16 bytes.
constexpr ShortShuffle luma_bytes_in_place() {
    ShortShuffle s{};
    for (int half = 0; half < 2; ++half)
        for (int k = 0; k < 16; ++k) s.bytes[16 * half + k] = static_cast<int8_t>(k < 8 ? kYOrder[k] : -1);
    return s;
}
constexpr ShortShuffle kLumaBytesInPlace = luma_bytes_in_place();

void unpack_luma16(const short *pixels, uint8_t *y8, short *cb, short *cr) {
    const __m256i p0 = halves(pixels, 0), p1 = halves(pixels, 1), p2 = halves(pixels, 2);
    const __m256i ys = _mm256_blend_epi16(_mm256_blend_epi16(p2, p0, kThirds0), p1, kThirds1);
    const __m256i cs = _mm256_blend_epi16(_mm256_blend_epi16(p1, p2, kThirds0), p0, kThirds1);
    const __m256i rs = _mm256_blend_epi16(_mm256_blend_epi16(p0, p1, kThirds0), p2, kThirds1);
    const __m256i y = luma_from_yc_lanes<V256>(ys);
    const __m256i bytes = _mm256_shuffle_epi8(_mm256_packus_epi16(y, y), V256::load(kLumaBytesInPlace.bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(y8),
                     _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0x08)));
    V256::store(cb, shuffle(cs, kCbInPlace));
    V256::store(cr, shuffle(rs, kCrInPlace));
}

[[gnu::flatten]] void unpack_luma_avx2(const short *pixels, int n, uint8_t *y8, short *cb, short *cr,
                                       const short *fetch) {
    pixel_rows(
        n, fetch, [&](int i) { unpack_luma16(pixels + 3 * i, y8 + i, cb + i, cr + i); },
        [&](int i) {
            y8[i] = scalar_luma_from_yc(pixels[3 * i]);
            cb[i] = pixels[3 * i + 1];
            cr[i] = pixels[3 * i + 2];
        });
}

constexpr YcKernels kAvx2 =
    make_kernels<V256>("avx2", pack_avx2, unpack_avx2, spread_avx2, pack_spread_avx2, unpack_luma_avx2);

}  // namespace

const YcKernels *avx2_yc_table() { return &kAvx2; }
#else
const YcKernels *avx2_yc_table() { return nullptr; }
#endif
