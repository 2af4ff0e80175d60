// The vector kernels on SSE2: 8 lanes of 16 bits. Every x86 build has SSE2.
#include <emmintrin.h>

#include "resample/vector/kernels.h"

typedef __m128i VEC;
static const int kLanes = 8;

static inline VEC vec_loadu(const short *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
static inline void vec_storeu(short *p, VEC v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
static inline void vec_stream(short *p, VEC v) { _mm_stream_si128(reinterpret_cast<__m128i *>(p), v); }
static inline void vec_fence() { _mm_sfence(); }
static inline VEC vec_zero() { return _mm_setzero_si128(); }
static inline VEC vec_set32(int32_t x) { return _mm_set1_epi32(x); }
static inline VEC vec_unpacklo16(VEC a, VEC b) { return _mm_unpacklo_epi16(a, b); }
static inline VEC vec_unpackhi16(VEC a, VEC b) { return _mm_unpackhi_epi16(a, b); }
static inline VEC vec_unpacklo32(VEC a, VEC b) { return _mm_unpacklo_epi32(a, b); }
static inline VEC vec_unpackhi32(VEC a, VEC b) { return _mm_unpackhi_epi32(a, b); }
static inline VEC vec_unpacklo64(VEC a, VEC b) { return _mm_unpacklo_epi64(a, b); }
static inline VEC vec_unpackhi64(VEC a, VEC b) { return _mm_unpackhi_epi64(a, b); }
static inline VEC vec_madd(VEC a, VEC b) { return _mm_madd_epi16(a, b); }
static inline VEC vec_add32(VEC a, VEC b) { return _mm_add_epi32(a, b); }
static inline VEC vec_add16(VEC a, VEC b) { return _mm_add_epi16(a, b); }
static inline VEC vec_mullo16(VEC a, VEC b) { return _mm_mullo_epi16(a, b); }
static inline VEC vec_shift_up16(VEC a) { return _mm_slli_epi32(a, 16); }

static inline VEC vec_half() { return _mm_set1_epi32(32768); }

// The shift result fits 16 bits, so the saturating pack never saturates.
static inline VEC vec_shift_pack(VEC lo, VEC hi) {
    return _mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16));
}

static inline VEC vec_load_rows(const short *const *rows, int i, ptrdiff_t e) {
    return vec_loadu(rows[i] + e);
}
static inline void vec_store_rows(short *const *rows, int i, ptrdiff_t e, VEC v) {
    vec_storeu(rows[i] + e, v);
}

#include "resample/vector/body.h"

size_t h_scratch_sse2(const AXIS_PLAN *plan, const PACKED_TAPS *packed) {
    return h_scratch_vector(plan, packed);
}

void h_band_sse2(const PASS_JOB *job, int32_t r0, int32_t r1, void *scratch) {
    h_band_vector(job, r0, r1, scratch);
}

void v_band_sse2(const PASS_JOB *job, int32_t r0, int32_t r1, void *) { v_band_vector(job, r0, r1); }
