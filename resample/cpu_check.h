// The one check before any AVX2 code runs, the plug-in's kernels' and the
// command's conversions' alike. A header alone, so that the plug-in file and
// the command, which links none of the plug-in's code, both carry it.
#pragma once

// Whether this processor runs AVX2 and the system saves the 256-bit registers
// (libgcc's test asks both). Internal linkage: every file that includes it,
// compiled for the baseline, keeps its own copy, so that no file compiled for
// AVX2 can lend the program one that runs before the check.
static inline bool cpu_runs_avx2() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}
