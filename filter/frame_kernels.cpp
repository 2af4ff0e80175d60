// The kernel set the plug-in's frames run. A file of its own, so that a test
// build of the plug-in file can link a copy compiled with one set pinned
// (QUENFEL_PINNED_KERNELS) in place of the core's, and each set of the
// Windows build can run under Wine against the native results; the shipped
// file chooses by the processor.
#include "filter/frame_proc.h"
#include "resample/passes.h"

const PASS_VARIANT *frame_kernels() {
#ifdef QUENFEL_PINNED_KERNELS
    return pass_variant(QUENFEL_PINNED_KERNELS);
#else
    // Chosen once, on the first frame: the processor does not change.
    static const PASS_VARIANT *const chosen = pass_variant(best_pass_isa());
    return chosen;
#endif
}
