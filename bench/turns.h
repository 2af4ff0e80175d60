// Two plug-in files timed in one run, taking turns frame by frame: this
// process's own file, in process, against another served by a child process
// (timing_server.h), such as the 32-bit quenfel.auf under Wine. POSIX only.
#pragma once

#include <string>
#include <vector>

// `command` runs the timing program on the other file, as for a run of its
// own (run-under-wine quenfel_plugin_timing.exe quenfel.auf); --serve is
// added. Prints a row per scenario: both files' ms per frame, the ratio of their
// medians and the median of the rounds' ratios, and whether both gave the
// same picture and result. Returns the exit status: 1 when a digest differs
// or the child fails.
int time_against(const std::string &plugin_path, int reps, const std::vector<std::string> &command);
