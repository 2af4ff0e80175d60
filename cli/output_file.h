// Output that is never left half-written: a file is written under a temporary
// name in its own directory and renamed into place only when complete; every
// failed write (a full disk, a closed pipe) is an error.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

struct OutputFile {
    std::string name;        // for messages: the path, or "stdout"
    std::string final_path;  // empty for stdout and for devices and pipes
    std::string temp_path;
    FILE *file = nullptr;
};

// Handles SIGPIPE as a failed write, and removes unfinished temporary files
// when the command is interrupted.
void install_output_signal_handlers();

// How messages name the output at `path`: the path, or "stdout" for "-".
std::string output_name(const std::string &path);

// A path the command reads or writes. "-" is stdin for the input, stdout for
// an output.
struct NamedPath {
    std::string path;
    std::string what;  // how messages call it: "the input in.y4m", "stdout", "--contact-sheet s.png"
};

// For before anything is read: that each output's folder exists and takes
// new files, and that no two of the paths (the input among them, when it is
// not empty) are one file, however they are spelt: links, "./" and ".."
// included, and stdin or stdout where the shell made it a file. Files are
// told apart by device and inode (volume and file index on Windows), a
// missing one by its name in its folder. Throws CliError.
void check_paths(const NamedPath &input, const std::vector<NamedPath> &outputs);

// "-" is stdout. A path that names a device or a pipe is written directly.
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
