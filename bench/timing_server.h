// The timing program's serving mode: frames of a plug-in file on command, for
// a driver in another process that times its own file in turn with them
// (under Wine, the 32-bit quenfel.auf against the native library).
#pragma once

#include <string>

// Answers the commands of timing_protocol.h on stdin, on stdout, until quit
// or the end of stdin. Returns the exit status.
int serve_timing(const std::string &plugin_path);
