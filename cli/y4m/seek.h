// 64-bit positions in stdio streams, on every platform the command builds for.
#pragma once

#include <cstdint>
#include <cstdio>

int64_t tell_file(FILE *file);              // -1 when the stream cannot tell
int seek_file(FILE *file, int64_t offset);  // 0 on success
int64_t file_size(FILE *file);              // -1 unless the stream is a regular file

// Whether read_at works in this build (not on Windows, where the command
// reads a frame in one go).
extern const bool kCanReadAt;
// Up to n bytes at `offset` of the stream's file, from any thread at once,
// neither using nor moving the stream's position: the bytes read, fewer only
// at the end of the file, or -1 with errno set.
int64_t read_at(FILE *file, int64_t offset, void *to, size_t n);
