// A program started as a child with its stdin and stdout on pipes, spoken to
// a line at a time; its stderr is ours. POSIX only.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class ChildProcess {
   public:
    // Starts argv[0], looked up on PATH, in a process group of its own, so
    // that whatever it starts in turn (Wine's helpers) can be ended with it.
    // Throws std::runtime_error when it cannot be started. From then on this
    // process ignores SIGPIPE, so that writing to a child that died fails
    // instead of ending it.
    explicit ChildProcess(const std::vector<std::string> &argv);
    // A child still running is told to end by closing its stdin, and killed
    // if it does not within a few seconds.
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // False when the child no longer reads (it ended).
    bool write_line(const std::string &line);

    enum class Read { line, ended, timed_out };
    // The next line without its line ending. `ended` once its stdout is
    // closed or the child has exited, even if something it started keeps
    // the pipe open; `timed_out` when nothing came within `limit`.
    Read read_line(std::string *line, std::chrono::milliseconds limit);

    // Closes its stdin and waits up to `limit` for it to exit, then kills
    // it. How it ended: "exited with status N" or "was killed by ...".
    std::string finish(std::chrono::milliseconds limit);
    void kill();

   private:
    bool reap(bool block);  // true once the child has exited and is reaped
    void close_input();

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;  // our ends of its stdin and stdout
    std::string pending_;     // read past the last line handed out
    bool out_closed_ = false;
    bool reaped_ = false;
    int status_ = 0;
};
