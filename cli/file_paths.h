// Which file a path names: where the bytes written to an output land, and
// whether two paths of a run are one file however they are spelt.
#pragma once

#include <string>
#include <vector>

// Where writing an output goes. A symbolic link is followed to the file it
// names, so that the link stays a link and its target gets the bytes. A
// regular file there, or none yet, is replaced the safe way (a temporary
// file beside it, renamed over it); anything else, a device, a pipe, a
// terminal or a descriptor link such as /dev/stdout, is written in place.
struct OutputTarget {
    std::string path;  // the file to replace, or the path to open in place
    bool in_place = false;
};
// "-" (stdout) is written in place.
OutputTarget output_target(const std::string &path);

// A path the command reads or writes. "-" is stdin for an input, stdout for
// an output.
struct NamedPath {
    std::string path;
    std::string what;  // how messages call it: "the input in.y4m", "stdout", "--keys k.txt"
};

// For before anything is written: that each output's folder exists and
// takes new files, and that no output is one of the files the run reads nor
// another output, however they are spelt: links, "./" and ".." included,
// and stdin or stdout where the shell made them a file. Files are told apart
// by device and inode (volume and file index on Windows), a missing one by
// its name in its folder. Throws CliError naming both paths.
void check_paths(const std::vector<NamedPath> &inputs, const std::vector<NamedPath> &outputs);

// The path up to and with its last separator ("" for none); *base gets the
// name after it.
std::string directory_part(const std::string &path, std::string *base);
// The folder part of a path, as the system takes it: "." for none, no
// trailing separator but for a root; *base gets the name after it.
std::string folder_of(const std::string &path, std::string *base);

// The system's reason for the failure of the call just made: strerror(errno),
// or on Windows for a Win32 call, GetLastError's text.
std::string errno_reason();
#ifdef _WIN32
std::string last_error_reason();
#endif
