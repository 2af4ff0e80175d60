#include "cli/output_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <system_error>
#include <utility>

#include "cli/cli_error.h"
#include "cli/file_paths.h"
#include "cli/shown_text.h"
#include "cli/system_files.h"
#include "cli/video/child_process.h"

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

// The signal handler's list of paths to remove. Entries are pushed at its
// head, whole before they are published, and never leave it, so that a
// handler may walk it at any moment with no lock; an entry kept is used
// again for a later path that fits it, so a process that makes many outputs
// in turn holds no more entries than it had at once. The entry's state says
// who may touch its path: the command while filling it, then the handler
// once it has taken it.
enum RemovalState : int { kFree, kFilling, kArmed, kTaken, kRemoved };

}  // namespace

struct SignalRemoval {
    std::atomic<int> state{kFilling};
    bool folder = false;
    size_t room = 0;  // bytes of path, its terminating zero included
    char *path = nullptr;
    SignalRemoval *next = nullptr;  // set before the entry is published
};

namespace {

std::atomic<SignalRemoval *> removals{nullptr};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<SignalRemoval *>::is_always_lock_free,
              "a signal handler may only use atomics that take no lock");

// For the handler: only calls that are safe in one.
void remove_noted_paths() {
    for (SignalRemoval *e = removals.load(); e; e = e->next) {
        int armed = kArmed;
        if (e->state.compare_exchange_strong(armed, kTaken) && !e->folder) remove_file_now(e->path);
    }
    // A folder goes once the folders in it have: another pass while one went.
    for (bool removed = true; removed;) {
        removed = false;
        for (SignalRemoval *e = removals.load(); e; e = e->next) {
            if (!e->folder || e->state.load() != kTaken) continue;
            if (remove_folder_now(e->path) == 0) {
                e->state.store(kRemoved);
                removed = true;
            }
        }
    }
}

// What a failed run could not remove, in the order it tried.
std::vector<std::pair<std::string, std::string>> left_behind;

#ifdef _WIN32
extern "C" void remove_temps_and_end(int sig) {
    end_children_now();
    remove_noted_paths();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}
#else
// Every signal whose default ends the process: SIGPIPE and SIGXFSZ are
// ignored instead (a write then fails like any other), SIGKILL cannot be
// caught.
const int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
    SIGIO,     SIGXCPU, SIGSYS,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,  SIGILL,    SIGSEGV,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
struct sigaction previous_actions[NSIG];

// Whether the signal is the processor's fault at the instruction it stopped
// at, which comes back by itself when the handler returns. Sent by a process
// (si_code <= 0) or by the kernel for some other cause (SI_KERNEL: a
// terminal's Ctrl-C, a CPU-time limit), it does not.
bool comes_back(int sig, const siginfo_t *info) {
    const bool fault_signal =
        sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGTRAP || sig == SIGSYS;
    return fault_signal && info != nullptr && info->si_code > 0 && info->si_code != SI_KERNEL;
}

// The temporary files go, then the signal does what it did before: the
// default, or a handler that was there (a sanitizer's report).
extern "C" void remove_temps_and_end(int sig, siginfo_t *info, void *) {
    end_children_now();
    remove_noted_paths();
    sigaction(sig, &previous_actions[sig], nullptr);
    if (!comes_back(sig, info)) raise(sig);
}

void end_with_temps_removed(int sig) {
    struct sigaction action = {};
    action.sa_sigaction = remove_temps_and_end;
    action.sa_flags = SA_SIGINFO;
    sigfillset(&action.sa_mask);
    if (sigaction(sig, nullptr, &previous_actions[sig]) != 0) return;
    // A signal ignored when the command started (nohup, a background job)
    // stays ignored.
    if (previous_actions[sig].sa_handler == SIG_IGN && !(previous_actions[sig].sa_flags & SA_SIGINFO)) return;
    sigaction(sig, &action, nullptr);
}
#endif

// What a temporary name adds to the final one: "." before it, then
// ".XXXXXX.part" after it (".PID-N.part" on Windows).
#ifdef _WIN32
const size_t kTempExtra = 15;
#else
const size_t kTempExtra = 13;
#endif

// The final name's base, cut so that the temporary name is no longer than a
// name may be in `dir`, nor its path longer than a path may be: the
// temporary file must fit wherever the final one does. The cut falls between
// UTF-8 characters.
std::string temp_base(const std::string &dir, const std::string &path, const std::string &base) {
#ifdef _WIN32
    (void)dir;
    const size_t name_max = 255, path_max = MAX_PATH - 1;
#else
    const long name_conf = pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
    const size_t name_max = name_conf > 0 ? static_cast<size_t>(name_conf) : 255, path_max = PATH_MAX - 1;
#endif
    size_t keep = base.size();
    if (keep + kTempExtra > name_max) keep = name_max > kTempExtra ? name_max - kTempExtra : 0;
    if (path.size() + kTempExtra > path_max) {
        const size_t over = path.size() + kTempExtra - path_max;
        keep = base.size() > over ? std::min(keep, base.size() - over) : 0;
    }
    while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xc0) == 0x80) --keep;
    return base.substr(0, keep);
}

// What tells one run's new file or folder from another's: the process on
// Windows, random letters elsewhere, and the attempt.
std::string unique_part(int attempt) {
#ifdef _WIN32
    return std::to_string(_getpid() % 100000) + "-" + std::to_string(attempt);
#else
    (void)attempt;  // each name is drawn afresh
    static std::mt19937_64 draw{std::random_device{}()};
    const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string part;
    for (int k = 0; k < 6; ++k) part += letters[draw() % (sizeof letters - 1)];
    return part;
#endif
}

// Creates what make(path) makes, under the first free name that name_of
// gives, noted for the signal handler before it exists: a signal at any
// moment after finds it. 0 or the error's errno, with *path and *on_signal.
template <typename Make>
int create_noted(const std::function<std::string(int)> &name_of, bool folder, Make make, std::string *path,
                 SignalRemoval **on_signal) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *path = name_of(attempt);
        *on_signal = remove_on_signal(*path, folder);
        if (make(*path)) return 0;
        const int error = errno;
        keep_on_signal(*on_signal);
        *on_signal = nullptr;
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

// Creates "DIR/.NAME.XXXXXX.part" exclusively, with the mode (and, where the
// process may, the owner) of the file it is to replace; returns the open stream.
FILE *create_temp(const std::string &path, std::string *temp_path, SignalRemoval **on_signal) {
    std::string base;
    const std::string dir = directory_part(path, &base);
    base = temp_base(dir, path, base);
    int fd = -1;
    const int error = create_noted(
        [&](int attempt) { return dir + "." + base + "." + unique_part(attempt) + ".part"; }, false,
        [&](const std::string &name) { return (fd = create_new_file(name)) >= 0; }, temp_path, on_signal);
    if (error != 0) {
        errno = error;
        return nullptr;
    }
#ifdef _WIN32
    return _fdopen(fd, "wb");
#else
    struct stat old;
    if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        // The owner first: a change of owner may clear the set-ID bits.
        if ((old.st_uid != geteuid() || old.st_gid != getegid()) && fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Not permitted: the new file is this process's, as any file it makes.
        }
        fchmod(fd, old.st_mode & 07777);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    return fdopen(fd, "wb");
#endif
}

// A write that failed, with the system's reason; a closed pipe is said plainly.
[[noreturn]] void fail_write(const OutputFile *out, const std::string &part = "") {
    const bool closed = errno == EPIPE;
    fail("cannot write " + (part.empty() ? "" : part + " to ") + out->name + ": " + errno_reason() +
         (closed ? " (what reads it has stopped reading)" : ""));
}

}  // namespace

void install_output_signal_handlers() {
#ifdef _WIN32
    for (int sig : {SIGINT, SIGTERM, SIGBREAK, SIGABRT}) std::signal(sig, remove_temps_and_end);
#else
    // A closed pipe then fails the write with EPIPE, and a file past the
    // size limit (ulimit -f) with EFBIG: errors like any other.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    for (int sig : kEndingSignals) end_with_temps_removed(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) end_with_temps_removed(sig);
#endif
}

SignalRemoval *remove_on_signal(const std::string &path, bool folder) {
    if (path.empty()) return nullptr;
    SignalRemoval *entry = nullptr;
    for (SignalRemoval *e = removals.load(); e && !entry; e = e->next) {
        int unused = kFree;
        if (e->room > path.size() && e->state.compare_exchange_strong(unused, kFilling)) entry = e;
    }
    const bool fresh = entry == nullptr;
    if (fresh) {
        // Never freed: a handler may be reading any entry of the list.
        entry = new SignalRemoval;
        entry->room = path.size() + 1;
        entry->path = new char[entry->room];
    }
    std::memcpy(entry->path, path.c_str(), path.size() + 1);
    entry->folder = folder;
    entry->state.store(kArmed);
    if (fresh) {
        entry->next = removals.load();
        while (!removals.compare_exchange_weak(entry->next, entry)) {
        }
    }
    return entry;
}

void keep_on_signal(SignalRemoval *entry) {
    int armed = kArmed;
    // Taken: a handler is removing it and ends the run; it is not used again.
    if (entry) entry->state.compare_exchange_strong(armed, kFree);
}

#ifdef _WIN32
EndingSignalsHeld::EndingSignalsHeld() {}
EndingSignalsHeld::~EndingSignalsHeld() {}
#else
EndingSignalsHeld::EndingSignalsHeld() {
    sigset_t ending;
    sigfillset(&ending);
    // A fault at an instruction cannot wait.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&ending, sig);
    pthread_sigmask(SIG_BLOCK, &ending, &before);
}
// One that came meanwhile arrives now.
EndingSignalsHeld::~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
#endif

void note_left_behind(const std::string &path, const std::string &reason) {
    left_behind.emplace_back(path, reason);
}

std::string left_behind_note() {
    if (left_behind.empty()) return "";
    const size_t more = left_behind.size() - 1;
    return std::string("note: left behind, as ") + (more ? "they" : "it") +
           " could not be removed: " + shown(left_behind[0].first) + " (" + left_behind[0].second + ")" +
           (more ? " and " + std::to_string(more) + " more" : "");
}

std::string create_run_folder(const std::string &prefix, SignalRemoval **on_signal) {
    std::string path;
    const int error =
        create_noted([&](int attempt) { return prefix + unique_part(attempt); }, true,
                     [](const std::string &name) { return make_folder(name) == 0; }, &path, on_signal);
    if (error == 0) return path;
    errno = error;
    fail("cannot create a folder " + shown(prefix) + "...: " + errno_reason());
}

MadeFolders::~MadeFolders() {
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        std::error_code ec;
        if (!kept && !std::filesystem::remove(path_of_utf8(it->path), ec) && ec)
            note_left_behind(it->path, error_code_text(ec));
        keep_on_signal(it->on_signal);
    }
}

void make_folders(const std::string &dir, const std::string &what, MadeFolders *made) {
    std::error_code ec;
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path p = path_of_utf8(dir); !p.empty() && !std::filesystem::exists(p, ec);
         p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        const std::string folder = utf8_of_path(*it);
        SignalRemoval *on_signal = remove_on_signal(folder, true);  // noted before it exists
        const bool created = std::filesystem::create_directory(*it, ec);
        if (!created) keep_on_signal(on_signal);
        if (ec) fail(what + ": cannot create the folder " + shown(folder) + ": " + error_code_text(ec));
        if (created) made->made.push_back({folder, on_signal});
    }
    if (!std::filesystem::is_directory(path_of_utf8(dir), ec))
        fail(what + ": " + shown(dir) + " is not a folder");
}

std::string output_name(const std::string &path) { return path == "-" ? "stdout" : shown(path); }

void open_output(const std::string &path, OutputFile *out) {
    *out = OutputFile{};
    out->name = output_name(path);
    const OutputTarget target = output_target(path);
    if (path == "-") {
#ifdef _WIN32
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        out->file = stdout;
    } else if (target.in_place) {
        out->file = open_file(target.path, "wb");
        if (!out->file) fail("cannot open " + out->name + " for writing: " + errno_reason());
    } else {
        out->final_path = target.path;
        out->file = create_temp(target.path, &out->temp_path, &out->on_signal);
        if (!out->file) fail("cannot create a file beside " + shown(target.path) + ": " + errno_reason());
    }
    static char stdout_buffer[1 << 20];
    if (out->file == stdout) std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
}

void open_new_output(const std::string &path, OutputFile *out) {
    *out = OutputFile{};
    out->name = output_name(path);
    out->on_signal = remove_on_signal(path, false);  // noted before it exists
    const int fd = create_new_file(path);
#ifdef _WIN32
    out->file = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
#else
    out->file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
#endif
    if (!out->file) {
        const std::string reason = errno_reason();
        if (fd >= 0) {
#ifdef _WIN32
            _close(fd);
#else
            close(fd);
#endif
            remove_file(path);
        }
        keep_on_signal(out->on_signal);
        out->on_signal = nullptr;
        fail("cannot create " + out->name + ": " + reason);
    }
    out->final_path = out->temp_path = path;
}

void write_output(OutputFile *out, const void *data, size_t size, const std::string &part) {
    if (write_file(data, size, out->file) != size) fail_write(out, part);
}

void close_output(OutputFile *out) {
    if (!out->file) return;
    FILE *f = out->file;
    out->file = nullptr;
    if (f == stdout) {
        if (flush_file(f) != 0) fail_write(out);
        return;
    }
    bool ok = flush_file(f) == 0;
#ifndef _WIN32
    // The data reaches the disk before the new name does.
    if (ok && !out->temp_path.empty() && fsync(fileno(f)) != 0 && errno != EINVAL) ok = false;
#endif
    const int saved = errno;
    if (close_file(f) != 0)
        ok = false;
    else
        errno = saved;
    if (!ok) fail_write(out);
}

void commit_output(OutputFile *out) {
    if (out->temp_path.empty()) return;
    // A new file is under its own name already.
    if (out->temp_path != out->final_path) {
#ifdef _WIN32
        if (!move_file_over(out->temp_path, out->final_path))
            fail("cannot rename the finished output to " + shown(out->final_path) + ": " +
                 last_error_reason());
#else
        if (std::rename(out->temp_path.c_str(), out->final_path.c_str()) != 0)
            fail("cannot rename the finished output to " + shown(out->final_path) + ": " + errno_reason());
#endif
    }
    keep_on_signal(out->on_signal);
    out->on_signal = nullptr;
    out->temp_path.clear();
}

void abandon_output(OutputFile *out) {
    if (out->file && out->file != stdout) std::fclose(out->file);
    if (out->file == stdout) std::fflush(stdout);
    out->file = nullptr;
    if (!out->temp_path.empty()) {
        if (remove_file(out->temp_path) != 0 && errno != ENOENT)
            note_left_behind(out->temp_path, errno_reason());
        keep_on_signal(out->on_signal);
        out->on_signal = nullptr;
        out->temp_path.clear();
    }
}
