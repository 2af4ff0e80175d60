// Two plug-in files timed in one run, taking turns frame by frame: this
// process's own file, in process, against another that a child process
// serves, such as the 32-bit quenfel.auf under Wine. The serving side is in
// every build, the driving side on POSIX only.
#pragma once

#include <string>
#include <vector>

// The serving mode: frames of the plug-in file on command, for a driver in
// another process that times its own file in turn with them. Answers the
// commands on stdin, on stdout, until quit or the end of stdin. Returns the
// exit status.
int serve_timing(const std::string &plugin_path);

// `command` runs the timing program on the other file, as for a run of its
// own (run-under-wine quenfel_plugin_timing.exe quenfel.auf); --serve is
// added. Prints a row per scenario: both files' ms per frame, the ratio of their
// medians and the median of the rounds' ratios, and whether both gave the
// same picture and result. Returns the exit status: 1 when a digest differs
// or the child fails.
int time_against(const std::string &plugin_path, int reps, const std::vector<std::string> &command);
