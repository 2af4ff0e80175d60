/*
 * Writes a run's results to one binary file and keeps the pass and fail counts. Everything goes
 * through the CheckLog that open_log fills, so open_log must have succeeded before any other call.
 * Checks and frame headers become text lines through format and log_line, pixel blocks are written
 * raw, and close_log adds the totals last.
 */
#include "tests/plugin_file/check_log.h"

#include <cstdarg>
#include <vector>

bool open_log(CheckLog *log, const char *path) {
    log->out = std::fopen(path, "wb");  // binary: no CR LF on Windows
    log->passed = 0;
    log->failed = 0;
    return log->out != nullptr;
}

bool close_log(CheckLog *log) {
    log_line(log, format("end %d passed, %d failed", log->passed, log->failed));
    // The error flag stays set once a write has failed, so this one look covers all the unchecked
    // writes before it. It has to come before fclose, which can itself fail while flushing.
    const bool written = !std::ferror(log->out);
    return std::fclose(log->out) == 0 && written;
}

void log_line(CheckLog *log, const std::string &line) {
    std::fwrite(line.data(), 1, line.size(), log->out);
    std::fputc('\n', log->out);
}

bool check(CheckLog *log, const std::string &name, bool ok, const std::string &detail) {
    if (ok) {
        ++log->passed;
        log_line(log, "check " + name + " pass");
    } else {
        ++log->failed;
        log_line(log, "check " + name + " FAIL " + detail);
        std::printf("FAIL %s %s\n", name.c_str(), detail.c_str());
    }
    return ok;
}

bool check_equal(CheckLog *log, const std::string &name, long long actual, long long expected) {
    return check(log, name, actual == expected, format("is %lld, expected %lld", actual, expected));
}

void log_frame(CheckLog *log, const std::string &header, const PIXEL_YC *pixels, int w, int h, int stride) {
    log_line(log, format("%s pixels=%dx%d", header.c_str(), w, h));
    std::vector<unsigned char> row(static_cast<size_t>(w) * 6);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const PIXEL_YC &p = pixels[static_cast<size_t>(r) * stride + c];
            const short parts[3] = {p.y, p.cb, p.cr};
            for (int k = 0; k < 3; ++k) {
                // Going through unsigned makes the byte split independent of sign: -2 becomes
                // 0xfffe and is stored as fe, ff.
                const auto bits = static_cast<unsigned short>(parts[k]);
                row[c * 6 + k * 2] = static_cast<unsigned char>(bits & 0xff);
                row[c * 6 + k * 2 + 1] = static_cast<unsigned char>(bits >> 8);
            }
        }
        std::fwrite(row.data(), 1, row.size(), log->out);
    }
    std::fputc('\n', log->out);
}

std::string format(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list again;
    // The first vsnprintf, which only measures, uses up args, so the second needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(s.data(), s.size() + 1, fmt, again);
    va_end(again);
    return s;
}
