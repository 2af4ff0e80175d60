// The vector kernels on AVX2: 16 lanes of 16 bits. This file alone is
// compiled for AVX2. It includes no header with inline functions that other
// files could share: the body's templates sit in an anonymous namespace, so
// what it instantiates from them is its own copy, and no AVX2 code leaks
// into other files.
#include <immintrin.h>

#include "resample/vector/kernels.h"

namespace {

// Unpacks and packs work within each 128-bit half.
struct VEC256 {
    using reg = __m256i;
    static constexpr int SHORTS = 16;
    static reg load(const short *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
    static void store(short *p, reg v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }
    static void stream(short *p, reg v) { _mm256_stream_si256(reinterpret_cast<__m256i *>(p), v); }
    static void fence() { _mm_sfence(); }
    static reg zero() { return _mm256_setzero_si256(); }
    static reg set32(int32_t v) { return _mm256_set1_epi32(v); }
    static reg half() { return _mm256_set1_epi32(32768); }
    static reg unpack_lo16(reg a, reg b) { return _mm256_unpacklo_epi16(a, b); }
    static reg unpack_hi16(reg a, reg b) { return _mm256_unpackhi_epi16(a, b); }
    static reg unpack_lo32(reg a, reg b) { return _mm256_unpacklo_epi32(a, b); }
    static reg unpack_hi32(reg a, reg b) { return _mm256_unpackhi_epi32(a, b); }
    static reg unpack_lo64(reg a, reg b) { return _mm256_unpacklo_epi64(a, b); }
    static reg unpack_hi64(reg a, reg b) { return _mm256_unpackhi_epi64(a, b); }
    static reg madd(reg a, reg b) { return _mm256_madd_epi16(a, b); }
    static reg add32(reg a, reg b) { return _mm256_add_epi32(a, b); }
    static reg add16(reg a, reg b) { return _mm256_add_epi16(a, b); }
    static reg mullo16(reg a, reg b) { return _mm256_mullo_epi16(a, b); }
    template <int bits>
    static reg slli32(reg a) {
        return _mm256_slli_epi32(a, bits);
    }
    // The shift result fits 16 bits, so the saturating pack never saturates;
    // it packs within each half, as the unpacks split them.
    static reg shift_pack(reg lo, reg hi) {
        return _mm256_packs_epi32(_mm256_srai_epi32(lo, 16), _mm256_srai_epi32(hi, 16));
    }
    // Row i in the low half, row i + 8 in the high half: the in-half
    // transpose then gives element vectors of rows 0..7 | 8..15.
    static reg load_rows(const short *const *rows, int i, ptrdiff_t e) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[i] + e));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[i + 8] + e));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }
    static void store_rows(short *const *rows, int i, ptrdiff_t e, reg v) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(rows[i] + e), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(rows[i + 8] + e), _mm256_extracti128_si256(v, 1));
    }
};

}  // namespace

#include "resample/vector/body.h"

size_t h_scratch_avx2(const AXIS_PLAN *plan, const PACKED_TAPS *packed) {
    return h_scratch_vector<VEC256>(plan, packed);
}

void h_band_avx2(const PASS_JOB *job, int32_t r0, int32_t r1, void *scratch) {
    h_band_vector<VEC256>(job, r0, r1, scratch);
}

void v_band_avx2(const PASS_JOB *job, int32_t r0, int32_t r1, void *) { v_band_vector<VEC256>(job, r0, r1); }
