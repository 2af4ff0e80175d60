// Errors of the command: a message for the user and the exit status it ends with.
#pragma once

#include <stdexcept>
#include <string>

enum ExitStatus {
    EXIT_OK = 0,
    EXIT_FAILED = 1,  // bad input, a plug-in that will not load, a write that failed
    EXIT_USAGE = 2,   // a bad option or a value the sliders cannot take
};

struct CliError : std::runtime_error {
    int status;
    CliError(int exit_status, const std::string &message)
        : std::runtime_error(message), status(exit_status) {}
};

[[noreturn]] inline void fail(const std::string &message) { throw CliError(EXIT_FAILED, message); }
[[noreturn]] inline void usage_error(const std::string &message) { throw CliError(EXIT_USAGE, message); }
