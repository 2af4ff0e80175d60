/*
 * Keeps one status line on stderr, rewritten in place after a carriage return. start_progress must
 * come first, since it sets the clock and decides whether the other calls print.
 */
#include "cli/progress.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

using Clock = std::chrono::steady_clock;

void start_progress(Progress *p, bool quiet, int64_t total) {
    p->enabled = !quiet && isatty(fileno(stderr));
    p->total = total;
    p->start = p->last_shown = Clock::now();
    p->shown = false;
}

void show_progress(Progress *p, int64_t done) {
    if (!p->enabled) return;
    const Clock::time_point now = Clock::now();
    const bool last = done == p->total;
    // The last frame skips the 200 ms wait, so the final count shows.
    if (!last && now - p->last_shown < std::chrono::milliseconds(200)) return;
    p->last_shown = now;
    const double seconds = std::chrono::duration<double>(now - p->start).count();
    const double fps = seconds > 0 ? done / seconds : 0.0;
    if (p->total >= 0) {
        // At 12 fps, 100 of 1000 frames leave 900 / 12 = 75 seconds, shown as 1:15.
        const long left = fps > 0 ? static_cast<long>((p->total - done) / fps + 0.5) : 0;
        std::fprintf(stderr, "\rframe %lld of %lld  %.1f fps  %ld:%02ld left   ",
                     static_cast<long long>(done), static_cast<long long>(p->total), fps, left / 60,
                     left % 60);
    } else {
        std::fprintf(stderr, "\rframe %lld  %.1f fps   ", static_cast<long long>(done), fps);
    }
    std::fflush(stderr);
    p->shown = true;
}

void end_progress(Progress *p) {
    // Clearing shown makes a second call, such as ProgressGuard's, print nothing.
    if (p->enabled && p->shown) std::fprintf(stderr, "\r%60s\r", "");
    p->shown = false;
}
