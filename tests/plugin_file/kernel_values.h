// The raw values of the Lanczos kernel and of its sine, as digest lines: the
// doubles themselves, bit for bit, before any normalisation or truncation
// could hide a difference in the last bits.
#pragma once

#include "tests/plugin_file/check_log.h"

// Writes the lines; returns how many values they cover.
int log_kernel_values(CheckLog *log, unsigned long long seed);
