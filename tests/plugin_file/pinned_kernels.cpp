// Test builds of the plug-in file pin one kernel set when the library is
// loaded, so that each set of the Windows build can be run under Wine and
// compared with the native results. The shipped file has nothing of this: it
// chooses its kernels by the processor alone.
#include "resample/passes.h"

[[maybe_unused]] static const bool pinned = force_pass_isa(QUENFEL_PINNED_KERNELS);
