/*
 * Starts a program with posix_spawnp on two pipes, exchanges lines with it and sees to its end.
 * Bytes read from the child collect in pending_, from which read_line cuts one line per call.
 * Closing the child's stdin is the request to end. finish, kill and read_line learn of the exit
 * through reap, which records it in reaped_ and status_ so that later calls neither wait for nor
 * signal that pid again.
 */
#include "bench/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char **environ;

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

void pipe_or_throw(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string> &argv) {
    if (argv.empty()) throw std::runtime_error("no program to start");
    int to_child[2], from_child[2];
    pipe_or_throw(to_child);
    try {
        // A constructor that throws gets no destructor call, so the first pipe must be closed by
        // hand here.
        pipe_or_throw(from_child);
    } catch (...) {
        ::close(to_child[0]);
        ::close(to_child[1]);
        throw;
    }
    // The pipes' own ends close on exec; dup2 leaves the copies open.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    // A child that dies must not take this process with it through SIGPIPE;
    // an ignored signal stays ignored across exec, so the child gets it back.
    signal(SIGPIPE, SIG_IGN);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Group 0 means a new group numbered like the child's pid, which is what lets kill() address
    // the whole group as -pid_.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char *> args;
    // The pointers borrow argv's strings, which outlive the call; the null pointer after them ends
    // the list.
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // The spawn functions return the error number instead of setting errno.
    const int error = posix_spawnp(&pid_, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
    if (error != 0) {
        ::close(in_);
        ::close(out_);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    }
}

ChildProcess::~ChildProcess() {
    finish(milliseconds(5000));
    ::close(out_);
}

bool ChildProcess::write_line(const std::string &line) {
    const std::string bytes = line + '\n';
    // A pipe may take only part of the bytes, so the loop goes on from where the last write
    // stopped.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

ChildProcess::Read ChildProcess::read_line(std::string *line, milliseconds limit) {
    // Fixed once, so output that trickles in without a newline cannot extend the wait.
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (const size_t end = pending_.find('\n'); end != std::string::npos) {
            *line = pending_.substr(0, end);
            // With "ok\r\nne" pending, end is 3: the line becomes "ok\r", then "ok", and "ne"
            // stays for the next call.
            pending_.erase(0, end + 1);
            if (!line->empty() && line->back() == '\r') line->pop_back();  // Windows' text mode
            return Read::line;
        }
        // A last line without a newline still counts: after "a\nb" and the end of output, the
        // calls give "a", "b", then ended.
        if (out_closed_) {
            if (pending_.empty()) return Read::ended;
            *line = std::move(pending_);
            // A moved-from string has no specified content, and the next call relies on it being
            // empty.
            pending_.clear();
            return Read::line;
        }
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return Read::timed_out;
        // A second at a time, to notice a child that has exited while
        // something it started still holds the pipe open.
        pollfd p{out_, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR)
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        if (ready == 0) {
            if (reap(false)) return Read::ended;
            continue;
        }
        if (ready < 0) continue;
        char buf[4096];
        const ssize_t n = ::read(out_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the output, and a read error is treated alike; the next round hands
        // out what is left.
        if (n <= 0)
            out_closed_ = true;
        else
            pending_.append(buf, static_cast<size_t>(n));
    }
}

std::string ChildProcess::finish(milliseconds limit) {
    close_input();  // the serving program ends at the end of its stdin
    const auto deadline = Clock::now() + limit;
    while (!reap(false) && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(10));
    if (!reaped_) kill();
    if (WIFEXITED(status_)) return "exited with status " + std::to_string(WEXITSTATUS(status_));
    if (WIFSIGNALED(status_))
        return std::string("was killed by signal ") + std::to_string(WTERMSIG(status_)) + " (" +
               strsignal(WTERMSIG(status_)) + ")";
    return "ended";
}

void ChildProcess::kill() {
    close_input();
    // Once reaped, the pid may belong to another process.
    if (reaped_) return;
    ::kill(-pid_, SIGKILL);
    reap(true);
}

bool ChildProcess::reap(bool block) {
    if (reaped_) return true;
    pid_t r;
    do r = waitpid(pid_, &status_, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    reaped_ = r == pid_ || r < 0;  // r < 0: no such child any more
    return reaped_;
}

void ChildProcess::close_input() {
    if (in_ >= 0) ::close(in_);
    // Makes a second close a no-op, where the old number might by then name another file.
    in_ = -1;
}
