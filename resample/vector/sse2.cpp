// The vector kernels on SSE2: 8 lanes of 16 bits. Every x86 build has SSE2.
#include <emmintrin.h>

#include "resample/vector/kernels.h"

namespace {

// Gives the shared vector kernels their 128-bit operations as static functions over one register
// type, then instantiates those kernels with it in the three functions at the end. The struct
// holds no state, so it serves purely as a template argument. The unpack functions interleave the
// low or the high halves of their two arguments, with a's element first.
struct VEC128 {
    using reg = __m128i;
    static constexpr int SHORTS = 8;
    static reg load(const short *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    static void store(short *p, reg v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
    // Needs p on a 16-byte boundary, where load and store take any address. Streamed writes are
    // weakly ordered, so fence() has to follow them before other threads are told the rows are
    // ready.
    static void stream(short *p, reg v) { _mm_stream_si128(reinterpret_cast<__m128i *>(p), v); }
    static void fence() { _mm_sfence(); }
    static reg zero() { return _mm_setzero_si128(); }
    static reg set32(int32_t v) { return _mm_set1_epi32(v); }
    static reg half() { return _mm_set1_epi32(32768); }
    static reg unpack_lo16(reg a, reg b) { return _mm_unpacklo_epi16(a, b); }
    static reg unpack_hi16(reg a, reg b) { return _mm_unpackhi_epi16(a, b); }
    static reg unpack_lo32(reg a, reg b) { return _mm_unpacklo_epi32(a, b); }
    static reg unpack_hi32(reg a, reg b) { return _mm_unpackhi_epi32(a, b); }
    static reg unpack_lo64(reg a, reg b) { return _mm_unpacklo_epi64(a, b); }
    static reg unpack_hi64(reg a, reg b) { return _mm_unpackhi_epi64(a, b); }
    static reg madd(reg a, reg b) { return _mm_madd_epi16(a, b); }
    static reg add32(reg a, reg b) { return _mm_add_epi32(a, b); }
    static reg add16(reg a, reg b) { return _mm_add_epi16(a, b); }
    static reg mullo16(reg a, reg b) { return _mm_mullo_epi16(a, b); }
    template <int bits>
    static reg slli32(reg a) {
        return _mm_slli_epi32(a, bits);
    }
    // The shift result fits 16 bits, so the saturating pack never saturates.
    static reg shift_pack(reg lo, reg hi) {
        // The arithmetic shift rounds down: 98304 (1.5 * 65536) gives 1 and -1 gives -1; with
        // half() added first they give 2 and 0.
        return _mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16));
    }
    static reg load_rows(const short *const *rows, int i, ptrdiff_t e) { return load(rows[i] + e); }
    static void store_rows(short *const *rows, int i, ptrdiff_t e, reg v) { store(rows[i] + e, v); }
};

}  // namespace

#include "resample/vector/body.h"

size_t h_scratch_sse2(const AXIS_PLAN *plan, const PACKED_TAPS *packed) {
    return h_scratch_vector<VEC128>(plan, packed);
}

void h_band_sse2(const PASS_JOB *job, int32_t r0, int32_t r1, void *scratch) {
    h_band_vector<VEC128>(job, r0, r1, scratch);
}

void v_band_sse2(const PASS_JOB *job, int32_t r0, int32_t r1, void *) { v_band_vector<VEC128>(job, r0, r1); }
