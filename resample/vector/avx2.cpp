// The vector kernels on AVX2: 16 lanes of 16 bits. This file alone is
// compiled for AVX2; it includes no header with inline functions that other
// files could share, so no AVX2 code leaks into them.
#include <immintrin.h>

#include "resample/vector/kernels.h"

typedef __m256i VEC;
static const int kLanes = 16;

static inline VEC vec_loadu(const short *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}
static inline void vec_storeu(short *p, VEC v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }
static inline void vec_stream(short *p, VEC v) { _mm256_stream_si256(reinterpret_cast<__m256i *>(p), v); }
static inline void vec_fence() { _mm_sfence(); }
static inline VEC vec_zero() { return _mm256_setzero_si256(); }
static inline VEC vec_set32(int32_t x) { return _mm256_set1_epi32(x); }
static inline VEC vec_unpacklo16(VEC a, VEC b) { return _mm256_unpacklo_epi16(a, b); }
static inline VEC vec_unpackhi16(VEC a, VEC b) { return _mm256_unpackhi_epi16(a, b); }
static inline VEC vec_unpacklo32(VEC a, VEC b) { return _mm256_unpacklo_epi32(a, b); }
static inline VEC vec_unpackhi32(VEC a, VEC b) { return _mm256_unpackhi_epi32(a, b); }
static inline VEC vec_unpacklo64(VEC a, VEC b) { return _mm256_unpacklo_epi64(a, b); }
static inline VEC vec_unpackhi64(VEC a, VEC b) { return _mm256_unpackhi_epi64(a, b); }
static inline VEC vec_madd(VEC a, VEC b) { return _mm256_madd_epi16(a, b); }
static inline VEC vec_add32(VEC a, VEC b) { return _mm256_add_epi32(a, b); }
static inline VEC vec_add16(VEC a, VEC b) { return _mm256_add_epi16(a, b); }
static inline VEC vec_mullo16(VEC a, VEC b) { return _mm256_mullo_epi16(a, b); }
static inline VEC vec_shift_up16(VEC a) { return _mm256_slli_epi32(a, 16); }

static inline VEC vec_half() { return _mm256_set1_epi32(32768); }

// The shift result fits 16 bits, so the saturating pack never saturates; it
// packs within each 128-bit half, as the unpacks split them.
static inline VEC vec_shift_pack(VEC lo, VEC hi) {
    return _mm256_packs_epi32(_mm256_srai_epi32(lo, 16), _mm256_srai_epi32(hi, 16));
}

// Row i in the low half, row i + 8 in the high half: the in-half transpose
// then gives element vectors of rows 0..7 | 8..15.
static inline VEC vec_load_rows(const short *const *rows, int i, ptrdiff_t e) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[i] + e));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[i + 8] + e));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

static inline void vec_store_rows(short *const *rows, int i, ptrdiff_t e, VEC v) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(rows[i] + e), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(rows[i + 8] + e), _mm256_extracti128_si256(v, 1));
}

#include "resample/vector/body.h"

size_t h_scratch_avx2(const AXIS_PLAN *plan, const PACKED_TAPS *packed) {
    return h_scratch_vector(plan, packed);
}

void h_band_avx2(const PASS_JOB *job, int32_t r0, int32_t r1, void *scratch) {
    h_band_vector(job, r0, r1, scratch);
}

void v_band_avx2(const PASS_JOB *job, int32_t r0, int32_t r1, void *) { v_band_vector(job, r0, r1); }
