// 64-bit positions in stdio streams, on every platform the command builds for.
#pragma once

#include <cstdint>
#include <cstdio>

int64_t tell_file(FILE *file);              // -1 when the stream cannot tell
int seek_file(FILE *file, int64_t offset);  // 0 on success
int64_t file_size(FILE *file);              // -1 unless the stream is a regular file
