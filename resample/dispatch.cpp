// The kernel sets, and which of them this processor runs.
#include "resample/cpu_check.h"
#include "resample/passes.h"
#include "resample/row_kernels.h"
#include "resample/vector/kernels.h"

// Rows must stay in PASS_ISA order, because pass_variant indexes by it; builds without the x86
// kernels keep the rows, with null functions, for that reason.
static const PASS_VARIANT VARIANTS[PASS_ISA_COUNT] = {
    {"scalar", {h_band_scalar, false, nullptr}, {v_band_scalar, false, nullptr}},
#ifdef QUENFEL_X86_KERNELS
    {"sse2", {h_band_sse2, true, h_scratch_sse2}, {v_band_sse2, true, nullptr}},
    {"avx2", {h_band_avx2, true, h_scratch_avx2}, {v_band_avx2, true, nullptr}},
#else
    {"sse2", {nullptr, false, nullptr}, {nullptr, false, nullptr}},
    {"avx2", {nullptr, false, nullptr}, {nullptr, false, nullptr}},
#endif
};

bool pass_isa_available(PASS_ISA isa) {
    switch (isa) {
        case PASS_ISA_SCALAR:
            return true;
#ifdef QUENFEL_X86_KERNELS
        // Every build for x86 assumes SSE2 (the 32-bit one is compiled with it).
        case PASS_ISA_SSE2:
            return true;
        case PASS_ISA_AVX2:
            return cpu_runs_avx2();
#endif
        // Without the x86 kernels, SSE2 and AVX2 land here, so the rows with null functions are
        // reported unavailable.
        default:
            return false;
    }
}

// Asks for the widest set first; scalar needs no test.
PASS_ISA best_pass_isa() {
    if (pass_isa_available(PASS_ISA_AVX2)) return PASS_ISA_AVX2;
    if (pass_isa_available(PASS_ISA_SSE2)) return PASS_ISA_SSE2;
    return PASS_ISA_SCALAR;
}

// Checks neither range nor availability: `isa` must be below PASS_ISA_COUNT, and
// pass_isa_available should hold before the kernels are run.
const PASS_VARIANT *pass_variant(PASS_ISA isa) { return &VARIANTS[isa]; }
