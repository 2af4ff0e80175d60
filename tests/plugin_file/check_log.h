// The record of one run: every check's result and every frame's output, in a
// file that two runs (native and 32-bit Windows) can be compared by.
//
// The file is a sequence of lines; a frame line ends in "pixels=WxH" and is
// followed by W * H pixels of 6 bytes (y, cb, cr, each 16-bit little-endian)
// and a newline. Nothing platform-specific is written: no paths, addresses or
// record sizes, so two faithful runs produce the same bytes.
#pragma once

#include <cstdio>
#include <string>

#include "host/host_abi.h"

struct CheckLog {
    FILE *out = nullptr;
    int passed = 0;
    int failed = 0;
};

bool open_log(CheckLog *log, const char *path);
// Writes the closing line and closes the file; false when writing failed.
bool close_log(CheckLog *log);

void log_line(CheckLog *log, const std::string &line);

// One check: counted, written to the file, and printed when it fails.
bool check(CheckLog *log, const std::string &name, bool ok, const std::string &detail = "");

// A check that a value is the expected one, with both in the detail.
bool check_equal(CheckLog *log, const std::string &name, long long actual, long long expected);

// The w x h picture at pixels, stride pixels per line, under a header line.
void log_frame(CheckLog *log, const std::string &header, const PIXEL_YC *pixels, int w, int h, int stride);

// printf into a std::string.
std::string format(const char *fmt, ...) __attribute__((format(gnu_printf, 1, 2)));
