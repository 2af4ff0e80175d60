// Output that is never left half-written: a file is written under a temporary
// name in its own directory and renamed into place only when complete; every
// failed write (a full disk, a closed pipe) is an error.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

struct OutputFile {
    std::string name;        // for messages: the path as shown, or "stdout"
    std::string final_path;  // the file replaced when done; empty when written in place
    std::string temp_path;
    FILE *file = nullptr;
};

// Handles SIGPIPE as a failed write, and removes unfinished temporary files
// when the command is interrupted.
void install_output_signal_handlers();

// How messages name the output at `path`: the path, or "stdout" for "-".
std::string output_name(const std::string &path);

// "-" is stdout; where else the bytes go, see output_target.
void open_output(const std::string &path, OutputFile *out);
// `part` names what is being written in the message of a failure ("frame 12").
void write_output(OutputFile *out, const void *data, size_t size, const std::string &part = "");
// Flushes and closes; throws if anything failed to reach the file. Nothing is
// renamed yet.
void close_output(OutputFile *out);
// Moves a closed temporary file onto its final name.
void commit_output(OutputFile *out);
// Closes if open and removes the temporary file; for paths of failure.
void abandon_output(OutputFile *out);

// Removes an unfinished output however the run ends, unless it was committed.
struct OutputGuard {
    OutputFile *file;
    ~OutputGuard() { abandon_output(file); }
};
