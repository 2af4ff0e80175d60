// Output that is never left half-written: a file is written under a temporary
// name in its own directory and renamed into place only when complete; every
// failed write (a full disk, a closed pipe) is an error.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct OutputFile {
    std::string name;        // for messages: the path, or "stdout"
    std::string final_path;  // empty for stdout and for devices and pipes
    std::string temp_path;
    FILE *file = nullptr;
};

// Handles SIGPIPE as a failed write, and removes unfinished temporary files
// when the command is interrupted.
void install_output_signal_handlers();

// "-" is stdout. A path that names a device or a pipe is written directly.
void open_output(const std::string &path, OutputFile *out);
void write_output(OutputFile *out, const void *data, size_t size);
// Flushes and closes; throws if anything failed to reach the file. Nothing is
// renamed yet.
void close_output(OutputFile *out);
// Moves a closed temporary file onto its final name.
void commit_output(OutputFile *out);
// Closes if open and removes the temporary file; for paths of failure.
void abandon_output(OutputFile *out);
