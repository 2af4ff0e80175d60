// Progress on stderr while it is a terminal: frames done of the total, the
// rate, and the time left.
#pragma once

#include <chrono>
#include <cstdint>

struct Progress {
    bool enabled = false;
    int64_t total = -1;  // -1 when unknown
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point last_shown;
    bool shown = false;
};

// Enabled unless quiet or stderr is not a terminal.
void start_progress(Progress *p, bool quiet, int64_t total);
void show_progress(Progress *p, int64_t done);
// Clears the progress line.
void end_progress(Progress *p);
