// The kernels the passes run, chosen once from what the processor supports.
// The plain scalar kernels stay selectable as the reference.
#pragma once

#include "resample/pass_rows.h"

enum PASS_ISA { PASS_ISA_SCALAR, PASS_ISA_SSE2, PASS_ISA_AVX2, PASS_ISA_COUNT };

struct PASS_VARIANT {
    const char *name;
    PASS_KERNEL h;  // horizontal pass
    PASS_KERNEL v;  // vertical pass
};

// Whether the variant is built in and this processor can run it.
bool pass_isa_available(PASS_ISA isa);

// The variant the passes use: on first use the one the environment variable
// QUENFEL_PASS_KERNELS names (scalar, sse2 or avx2) if available, so that a
// plug-in file loaded by a host can be run with each kernel set; otherwise the
// best one available.
const PASS_VARIANT *active_pass_variant();

// The variant a value of QUENFEL_PASS_KERNELS names; PASS_ISA_COUNT for none.
PASS_ISA pass_isa_named(const char *name);

// Makes the passes use `isa` (tests and benchmarks); false, changing
// nothing, when it is not available.
bool force_pass_isa(PASS_ISA isa);

// The best variant available.
PASS_ISA best_pass_isa();

const PASS_VARIANT *pass_variant(PASS_ISA isa);
