// The system's file calls as the command makes them. Every path in the
// command is UTF-8, from the command line on; on Windows each call here
// makes it UTF-16 and calls the wide-character function, so that a name
// opens whatever the system's code page holds. Elsewhere the calls are the C
// library's own. Failures set errno as those do.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "hostkit/wide_text.h"

#ifdef _WIN32
// The command line as Windows hands it over (wmain's arguments), in UTF-8.
std::vector<std::string> utf8_arguments(int argc, wchar_t **argv);
// The path for a W call; empty (which no call opens) for bytes that are not
// a name.
WideString wide_path(const std::string &path);
// Replaces `to` with `from`; false with GetLastError's code.
bool move_file_over(const std::string &from, const std::string &to);
// A name as the file system compares names, without regard to case.
std::string name_folded(const std::string &name);
#endif

std::FILE *open_file(const std::string &path, const char *mode);
int stat_path(const std::string &path, struct stat *st);
int remove_file(const std::string &path);
// Creates a file that is not there yet, for writing bytes; its descriptor,
// or -1.
int create_new_file(const std::string &path);
// A new folder, as mkdir makes it: 0 or -1.
int make_folder(const std::string &path);
// For a signal handler: these allocate nothing.
int remove_file_now(const char *path);
int remove_folder_now(const char *path);

// std::filesystem's paths from and to UTF-8 (a std::string is the code page's
// on Windows), and the text of its errors.
std::filesystem::path path_of_utf8(const std::string &path);
std::string utf8_of_path(const std::filesystem::path &path);
std::string error_code_text(const std::error_code &code);

// fwrite, fflush and fclose, but that a full disk is ENOSPC on Windows too,
// where the C library may say EINVAL (the system wrote part and stopped).
size_t write_file(const void *data, size_t size, std::FILE *file);
int flush_file(std::FILE *file);
int close_file(std::FILE *file);

// Text for the user: to a console as its characters, to anything else as
// UTF-8 bytes. False when it cannot be written.
bool print_text(std::FILE *stream, const std::string &text);
// printf to stderr, through print_text. (MinGW's C++ takes the C99 formats,
// %zu among them, in place of msvcrt's.)
#ifdef _WIN32
[[gnu::format(gnu_printf, 1, 2)]]
#else
[[gnu::format(printf, 1, 2)]]
#endif
void print_message(const char *format, ...);
