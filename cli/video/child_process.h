// A program the command runs beside itself (ffmpeg), started with an
// argument list and never through a shell, its stdin or stdout a pipe to the
// command and its stderr kept for the message of a failure. A signal that
// ends the command ends every child still running (end_children_now).
#pragma once

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

struct ChildProcess {
    std::string program;  // the name, for messages ("ffmpeg")
#ifdef _WIN32
    void *process = nullptr;  // HANDLE
#else
    int pid = -1;
#endif
    int slot = -1;               // its place in the signal handler's list
    FILE *to_child = nullptr;    // its stdin, when fed
    FILE *from_child = nullptr;  // its stdout, when read
    std::thread error_reader;
    std::string errors;  // what it said on stderr, its first bytes
    bool ended = false;
    int status = 0;  // its exit status; 128 + the signal that ended it
};

// The program `name` ("ffmpeg") as a path to start: on Windows the one
// beside the command first (name.exe), then on PATH. Empty when not found.
std::string find_program(const std::string &name);

// Starts `path` with `args` (args[0] is the name it sees); its stdin is a
// pipe from the command when `feed`, else nothing, and its stdout a pipe to
// the command when `read`, else the command's stderr. Throws CliError when
// it cannot be started.
void start_child(const std::string &path, const std::vector<std::string> &args, bool feed, bool read,
                 ChildProcess *child);

// Closes its stdin and waits for the child to end by itself; its status.
int wait_child(ChildProcess *child);

// Ends the child if it still runs, waits for it and closes its stdout; for
// paths of failure and for a child read no further.
void end_child(ChildProcess *child);

// For a signal handler: ends every child still running and waits for it,
// with only calls that are safe in one.
void end_children_now();

// "ffmpeg: Invalid data found when processing input": what the child said,
// its last lines shortened and printable, or how it ended when it said nothing.
std::string child_failure_text(const ChildProcess &child);

// Ends the child however the run ends, unless it was waited for.
struct ChildGuard {
    ChildProcess *child;
    ~ChildGuard() { end_child(child); }
};
