// Compares the records of two runs (see check_log.h) entry by entry and says
// where they differ: a check's line, or a frame's pixels with the first
// differing pixel. Prints "N passed, N failed" over the entries.
#pragma once

// True when both files hold the same entries, byte for byte.
bool compare_outputs(const char *path_a, const char *path_b);
