// The quenfel command run whole in process (run_command), as a user runs it
// in a folder of their own: a pipe of given bytes its standard input, its
// standard output discarded, and the process as it was afterwards (standard
// streams, every signal's action), so that one run leaves nothing to the next.
#pragma once

#include <string>
#include <vector>

// The working directory `folder` while it lives, then the one before.
struct WorkingFolder {
    explicit WorkingFolder(const std::string &folder);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;
    char *before;
};

// words[0] is the command's name; `piped` is what standard input holds.
// Returns the command's exit status.
int run_command_piped(const std::vector<std::string> &words, const std::string &piped);

// Every file under `folder` (relative names, at any depth) but those at its
// top named in `kept` and what lies below them; directories are not listed.
std::vector<std::string> files_under(const std::string &folder, const std::vector<std::string> &kept);

// Removes everything at the top of `folder` but the entries named in `kept`.
void clear_folder(const std::string &folder, const std::vector<std::string> &kept);
