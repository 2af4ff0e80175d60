// The one place that chooses the kernels the passes run: once, from what the
// processor supports. The plain scalar kernels stay selectable as the
// reference for tests, benchmarks and the test builds of the plug-in file.
#pragma once

#include "resample/passes.h"

enum PASS_ISA { PASS_ISA_SCALAR, PASS_ISA_SSE2, PASS_ISA_AVX2, PASS_ISA_COUNT };

struct PASS_VARIANT {
    const char *name;
    PASS_KERNEL h;  // horizontal pass
    PASS_KERNEL v;  // vertical pass
};

// Whether the variant is built in and this processor can run it.
bool pass_isa_available(PASS_ISA isa);

// The variant the passes use: the best one available, unless force_pass_isa
// chose another.
const PASS_VARIANT *active_pass_variant();

// Makes the passes use `isa` (tests and benchmarks); false, changing
// nothing, when it is not available.
bool force_pass_isa(PASS_ISA isa);

// The best variant available.
PASS_ISA best_pass_isa();

const PASS_VARIANT *pass_variant(PASS_ISA isa);
