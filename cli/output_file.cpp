#include "cli/output_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "cli/cli_error.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Temporary files in progress, for the signal handler: fixed storage, since a
// handler may not allocate.
const int kMaxTemps = 4;
char pending_temps[kMaxTemps][4096];

void remember_temp(const std::string &path) {
    for (auto &slot : pending_temps) {
        if (slot[0] == '\0' && path.size() < sizeof slot) {
            std::memcpy(slot, path.c_str(), path.size() + 1);
            return;
        }
    }
}

void forget_temp(const std::string &path) {
    for (auto &slot : pending_temps)
        if (path == slot) slot[0] = '\0';
}

extern "C" void remove_temps_and_exit(int sig) {
    for (auto &slot : pending_temps)
        if (slot[0] != '\0') std::remove(slot);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

std::string directory_part(const std::string &path, std::string *base) {
    const size_t slash = path.find_last_of(
#ifdef _WIN32
        "\\/"
#else
        "/"
#endif
    );
    *base = slash == std::string::npos ? path : path.substr(slash + 1);
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool is_regular_or_missing(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return true;
    return (st.st_mode & S_IFMT) == S_IFREG;
}

// Creates "DIR/.NAME.XXXXXX.part" exclusively; returns the open stream.
FILE *create_temp(const std::string &path, std::string *temp_path) {
    std::string base;
    const std::string dir = directory_part(path, &base);
#ifdef _WIN32
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temp_path =
            dir + "." + base + "." + std::to_string(_getpid()) + "-" + std::to_string(attempt) + ".part";
        const int fd =
            _open(temp_path->c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0) return _fdopen(fd, "wb");
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
#else
    std::string pattern = dir + "." + base + ".XXXXXX.part";
    const int fd = mkstemps(pattern.data(), 5);
    if (fd < 0) return nullptr;
    *temp_path = pattern;
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return fdopen(fd, "wb");
#endif
}

std::string system_error() { return std::strerror(errno); }

}  // namespace

void install_output_signal_handlers() {
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);  // a closed pipe then fails the write with EPIPE
    std::signal(SIGHUP, remove_temps_and_exit);
#endif
    std::signal(SIGINT, remove_temps_and_exit);
    std::signal(SIGTERM, remove_temps_and_exit);
}

std::string output_name(const std::string &path) { return path == "-" ? "stdout" : path; }

void open_output(const std::string &path, OutputFile *out) {
    *out = OutputFile{};
    out->name = output_name(path);
    if (path == "-") {
#ifdef _WIN32
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        out->file = stdout;
    } else if (!is_regular_or_missing(path)) {
        out->file = std::fopen(path.c_str(), "wb");
        if (!out->file) fail("cannot open " + path + " for writing: " + system_error());
    } else {
        out->final_path = path;
        out->file = create_temp(path, &out->temp_path);
        if (!out->file) fail("cannot create a file beside " + path + ": " + system_error());
        remember_temp(out->temp_path);
    }
    static char stdout_buffer[1 << 20];
    if (out->file == stdout) std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
}

void write_output(OutputFile *out, const void *data, size_t size, const std::string &part) {
    if (std::fwrite(data, 1, size, out->file) != size)
        fail("cannot write " + (part.empty() ? "" : part + " to ") + out->name + ": " + system_error());
}

void close_output(OutputFile *out) {
    if (!out->file) return;
    FILE *f = out->file;
    out->file = nullptr;
    if (f == stdout) {
        if (std::fflush(f) != 0) fail("cannot write " + out->name + ": " + system_error());
        return;
    }
    bool ok = std::fflush(f) == 0;
#ifndef _WIN32
    // The data reaches the disk before the new name does.
    if (ok && !out->temp_path.empty() && fsync(fileno(f)) != 0 && errno != EINVAL) ok = false;
#endif
    const int saved = errno;
    if (std::fclose(f) != 0)
        ok = false;
    else
        errno = saved;
    if (!ok) fail("cannot write " + out->name + ": " + system_error());
}

void commit_output(OutputFile *out) {
    if (out->temp_path.empty()) return;
#ifdef _WIN32
    const bool moved =
        MoveFileExA(out->temp_path.c_str(), out->final_path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    const bool moved = std::rename(out->temp_path.c_str(), out->final_path.c_str()) == 0;
#endif
    if (!moved) fail("cannot rename the finished output to " + out->final_path + ": " + system_error());
    forget_temp(out->temp_path);
    out->temp_path.clear();
}

void abandon_output(OutputFile *out) {
    if (out->file && out->file != stdout) std::fclose(out->file);
    if (out->file == stdout) std::fflush(stdout);
    out->file = nullptr;
    if (!out->temp_path.empty()) {
        std::remove(out->temp_path.c_str());
        forget_temp(out->temp_path);
        out->temp_path.clear();
    }
}
