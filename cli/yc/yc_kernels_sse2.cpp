// SSE2 row kernels: 128-bit vectors, the baseline of every x86-64 processor
// and of the 32-bit Windows build.
#include "cli/yc/yc_kernels.h"
#include "resample/cpu_check.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>

namespace {

struct V128 {
    using I = __m128i;
    static constexpr int kShorts = 8;
    static I load(const void *p) { return _mm_loadu_si128(static_cast<const __m128i *>(p)); }
    static void store(void *p, I v) { _mm_storeu_si128(static_cast<__m128i *>(p), v); }
    static I load_u8(const uint8_t *p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)), _mm_setzero_si128());
    }
    static void store_u8(uint8_t *p, I a, I b) { store(p, _mm_packus_epi16(a, b)); }
    static I set16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static I set32(int v) { return _mm_set1_epi32(v); }
    static I add16(I a, I b) { return _mm_add_epi16(a, b); }
    static I sub16(I a, I b) { return _mm_sub_epi16(a, b); }
    static I mulhi16(I a, I b) { return _mm_mulhi_epi16(a, b); }
    static I mulhiu16(I a, I b) { return _mm_mulhi_epu16(a, b); }
    static I mullo16(I a, I b) { return _mm_mullo_epi16(a, b); }
    static I cmpgt16(I a, I b) { return _mm_cmpgt_epi16(a, b); }
    static I xor_bits(I a, I b) { return _mm_xor_si128(a, b); }
    template <int N>
    static I slli16(I a) {
        return _mm_slli_epi16(a, N);
    }
    template <int N>
    static I srai16(I a) {
        return _mm_srai_epi16(a, N);
    }
    static I add32(I a, I b) { return _mm_add_epi32(a, b); }
    static I sub32(I a, I b) { return _mm_sub_epi32(a, b); }
    template <int N>
    static I slli32(I a) {
        return _mm_slli_epi32(a, N);
    }
    static I sra32(I a, int n) { return _mm_sra_epi32(a, _mm_cvtsi32_si128(n)); }
    static I madd(I a, I b) { return _mm_madd_epi16(a, b); }
    static I packs32(I a, I b) { return _mm_packs_epi32(a, b); }
    static void interleave16(I even, I odd, I *lo, I *hi) {
        *lo = _mm_unpacklo_epi16(even, odd);
        *hi = _mm_unpackhi_epi16(even, odd);
    }
};

}  // namespace

#include "cli/yc/yc_kernels_impl.h"

namespace {

// Eight pixels at a time, each widened to four shorts (y, cb, cr, 0) by
// unpacking and stored with one 8-byte store at its 6-byte place; the next
// pixel's store overwrites the two extra bytes, so the vectors stop one pixel
// before the end of the row.
void store_two_pixels(short *out, __m128i quad) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), quad);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(out + 3), _mm_castsi128_ps(quad));
}

// Into the cache: the 8 pixels at `at`, 48 bytes, so fetching at each block's
// start reaches every line of a row.
void fetch_pixels8(const short *at) { _mm_prefetch(reinterpret_cast<const char *>(at), _MM_HINT_T0); }

void pack_sse2(const short *y, const short *cb, const short *cr, int n, short *pixels, const short *fetch) {
    int i = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; i + 9 <= n; i += 8) {
        if (fetch) fetch_pixels8(fetch + 3 * i);
        const __m128i vy = V128::load(y + i), vb = V128::load(cb + i), vr = V128::load(cr + i);
        const __m128i yb0 = _mm_unpacklo_epi16(vy, vb), yb1 = _mm_unpackhi_epi16(vy, vb);
        const __m128i r0 = _mm_unpacklo_epi16(vr, zero), r1 = _mm_unpackhi_epi16(vr, zero);
        short *out = pixels + 3 * i;
        store_two_pixels(out, _mm_unpacklo_epi32(yb0, r0));
        store_two_pixels(out + 6, _mm_unpackhi_epi32(yb0, r0));
        store_two_pixels(out + 12, _mm_unpacklo_epi32(yb1, r1));
        store_two_pixels(out + 18, _mm_unpackhi_epi32(yb1, r1));
    }
    pack_scalar(y, cb, cr, i, n, pixels);
}

// Eight pixels at a time: one 8-byte load per pixel (its three shorts and
// the next pixel's y, so the vectors stop one pixel before the end), then
// the four-way transpose of 16-bit lanes.
void unpack_sse2(const short *pixels, int n, short *y, short *cb, short *cr, const short *fetch) {
    int i = 0;
    for (; i + 9 <= n; i += 8) {
        if (fetch) fetch_pixels8(fetch + 3 * i);
        const short *in = pixels + 3 * i;
        const auto pixel = [&](int k) {
            return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in + 3 * k));
        };
        const __m128i p01 = _mm_unpacklo_epi64(pixel(0), pixel(1)),
                      p23 = _mm_unpacklo_epi64(pixel(2), pixel(3));
        const __m128i p45 = _mm_unpacklo_epi64(pixel(4), pixel(5)),
                      p67 = _mm_unpacklo_epi64(pixel(6), pixel(7));
        // y0 y2 b0 b2 r0 r2 . . / y1 y3 b1 b3 r1 r3 . .
        const __m128i a = _mm_unpacklo_epi16(p01, p23), b = _mm_unpackhi_epi16(p01, p23);
        const __m128i c = _mm_unpacklo_epi16(p45, p67), d = _mm_unpackhi_epi16(p45, p67);
        // y0..y3 b0..b3 / r0..r3 . . . .
        const __m128i yb03 = _mm_unpacklo_epi16(a, b), r03 = _mm_unpackhi_epi16(a, b);
        const __m128i yb47 = _mm_unpacklo_epi16(c, d), r47 = _mm_unpackhi_epi16(c, d);
        V128::store(y + i, _mm_unpacklo_epi64(yb03, yb47));
        V128::store(cb + i, _mm_unpackhi_epi64(yb03, yb47));
        V128::store(cr + i, _mm_unpacklo_epi64(r03, r47));
    }
    unpack_scalar(pixels, i, n, y, cb, cr);
}

constexpr YcKernels kSse2 = make_kernels<V128>("sse2", pack_sse2, unpack_sse2);

}  // namespace

const YcKernels *sse2_yc_kernels() { return &kSse2; }

// The check is here, in code built for the baseline.
const YcKernels *avx2_yc_kernels() { return cpu_runs_avx2() ? avx2_yc_table() : nullptr; }
#else
const YcKernels *sse2_yc_kernels() { return nullptr; }
const YcKernels *avx2_yc_kernels() { return nullptr; }
#endif

const YcKernels *best_yc_kernels() {
    const YcKernels *avx2 = avx2_yc_kernels();
    return avx2 ? avx2 : sse2_yc_kernels();
}
