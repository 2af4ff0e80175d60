// The two passes of a frame: made ready together (tap tables built, packed
// for the vector kernels, every band's scratch taken), then run, then
// released, on the kernel set the caller chooses.
#pragma once

#include <cstdint>

#include "resample/axis_plan.h"
#include "resample/row_kernels.h"
#include "resample/vector/packed_taps.h"

// The kernel sets: the plain scalar kernels, and the vector ones that give
// the same bits.
enum PASS_ISA { PASS_ISA_SCALAR, PASS_ISA_SSE2, PASS_ISA_AVX2, PASS_ISA_COUNT };

struct PASS_VARIANT {
    const char *name;
    PASS_KERNEL h;  // horizontal pass
    PASS_KERNEL v;  // vertical pass
};

// Whether the set is built in and this processor can run it.
bool pass_isa_available(PASS_ISA isa);
// The best set available.
PASS_ISA best_pass_isa();
const PASS_VARIANT *pass_variant(PASS_ISA isa);

// One pass made ready to run: its plan's tables built and, for the vector
// kernels, packed, with every band's scratch taken, so that running it
// cannot fail.
struct PASS_READY {
    AXIS_PLAN *plan;
    const PASS_KERNEL *kernel;  // what runs: the plain fallback for windows too wide to pack
    PACKED_TAPS packed;         // the packed tables, in `block`
    unsigned char *block;       // null for the plain kernels, which walk the plan's tables
    unsigned char **scratch;    // each band's scratch block, the pointers in `block`; null for none
    int32_t bands;              // even bands of rows 0..block_h-1, one per thread that built the tables
};

struct FRAME_PASSES {
    PASS_READY h;
    PASS_READY v;
};

// Whether every band's scratch lies in one block (natively) or each band's in
// a block of its own (on Windows); see passes.cpp. Tests and the fuzz target
// set it between frames to run the other way here; the plug-in never changes it.
extern bool bands_share_a_block;

// Makes both passes of a frame ready for `kernels`: both plans' tables built
// in one share of the host's `workers` (null: this thread), each pass cut
// into one band per thread that built them. Both are ready before either
// runs, so that a failed allocation writes neither buffer. False, with
// nothing left allocated, when an allocation fails or a plan has no window.
bool prepare_frame_passes(AXIS_PLAN *plan_h, AXIS_PLAN *plan_v, const PASS_VARIANT *kernels,
                          EXEC_MULTI_THREAD_FN workers, FRAME_PASSES *passes);
// Each pass resamples src into dst, its bands shared among the host's `workers`.
void resample_h(const FRAME_PASSES *passes, const PIXEL_YC *src, PIXEL_YC *dst, EXEC_MULTI_THREAD_FN workers);
void resample_v(const FRAME_PASSES *passes, const PIXEL_YC *src, PIXEL_YC *dst, EXEC_MULTI_THREAD_FN workers);
void release_frame_passes(FRAME_PASSES *passes);

// Rows [r0, r1) of one made-ready pass on this thread, with its first band's
// scratch: for timing part of a pass.
void resample_rows(const PASS_READY *ready, const PIXEL_YC *src, PIXEL_YC *dst, int32_t r0, int32_t r1);
