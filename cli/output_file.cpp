#include "cli/output_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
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

// Creates "DIR/.NAME.XXXXXX.part" exclusively, with the mode (and, where the
// process may, the owner) of the file it is to replace; returns the open stream.
FILE *create_temp(const std::string &path, std::string *temp_path) {
    std::string base;
    const std::string dir = directory_part(path, &base);
    base = temp_base(dir, path, base);
#ifdef _WIN32
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temp_path = dir + "." + base + "." + std::to_string(_getpid() % 100000) + "-" +
                     std::to_string(attempt) + ".part";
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

std::string system_error() { return std::strerror(errno); }

// A write that failed, with the system's reason; a closed pipe is said plainly.
[[noreturn]] void fail_write(const OutputFile *out, const std::string &part = "") {
    const bool closed = errno == EPIPE;
    fail("cannot write " + (part.empty() ? "" : part + " to ") + out->name + ": " + system_error() +
         (closed ? " (what reads it has stopped reading)" : ""));
}

// Which file a path names, for telling whether two paths are one.
struct FileId {
    bool known = false;              // a regular file, or a name not taken yet in a folder
    uint64_t device = 0, index = 0;  // of the file, or of its folder while it is missing
    std::string missing;             // the name in that folder, while the file is missing
};

bool same_file(const FileId &a, const FileId &b) {
    return a.known && b.known && a.device == b.device && a.index == b.index && a.missing == b.missing;
}

// The folder part of a path, as stat takes it: "." for none, no trailing
// separator but for a root.
std::string folder_of(const std::string &path, std::string *base) {
    std::string dir = directory_part(path, base);
    if (dir.empty()) return ".";
    if (dir.size() > 1 && dir[dir.size() - 2] != ':') dir.pop_back();
    return dir;
}

#ifdef _WIN32
// Disk files alone; devices and pipes are not compared.
bool handle_id(HANDLE h, bool folder, FileId *id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(h, &info))
        return false;
    if (((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder) return false;
    id->known = true;
    id->device = info.dwVolumeSerialNumber;
    id->index = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return true;
}

bool path_id(const std::string &path, bool folder, FileId *id, bool *exists) {
    const HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const DWORD error = GetLastError();
    *exists = h != INVALID_HANDLE_VALUE || (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND);
    const bool known = handle_id(h, folder, id);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return known;
}

FileId identify(const std::string &path, bool output) {
    FileId id;
    if (path == "-") {
        handle_id(GetStdHandle(output ? STD_OUTPUT_HANDLE : STD_INPUT_HANDLE), false, &id);
        return id;
    }
    bool exists = false;
    if (path_id(path, false, &id, &exists) || exists || !output) return id;
    std::string base;
    if (path_id(folder_of(path, &base), true, &id, &exists)) {
        // Names in a folder are told apart without regard to case.
        for (char &c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        id.missing = base;
    }
    return id;
}
#else
void stat_id(const struct stat &st, FileId *id) {
    id->known = true;
    id->device = static_cast<uint64_t>(st.st_dev);
    id->index = static_cast<uint64_t>(st.st_ino);
}

FileId identify(const std::string &path, bool output) {
    FileId id;
    struct stat st;
    if (path == "-") {
        if (fstat(output ? STDOUT_FILENO : STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) stat_id(st, &id);
        return id;
    }
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode)) stat_id(st, &id);
        return id;
    }
    if (!output || errno != ENOENT) return id;  // an input must be there to be one
    std::string base;
    if (stat(folder_of(path, &base).c_str(), &st) == 0) {
        stat_id(st, &id);
        id.missing = base;
    }
    return id;
}
#endif

// An output's folder: there, a folder, and open to new files.
void check_folder(const NamedPath &out) {
    if (out.path == "-" || !is_regular_or_missing(out.path)) return;
    std::string base;
    const std::string folder = folder_of(out.path, &base);
    const std::string where = out.what + ": ";
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT) fail(where + "the folder " + folder + " does not exist");
        fail(where + "the folder " + folder + ": " + system_error());
    }
    if ((st.st_mode & S_IFMT) != S_IFDIR) fail(where + folder + " is not a folder");
#ifndef _WIN32
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        fail(where + "cannot create files in the folder " + folder + ": " + system_error());
#endif
}

}  // namespace

void check_paths(const NamedPath &input, const std::vector<NamedPath> &outputs) {
    for (const NamedPath &out : outputs) check_folder(out);
    const FileId in = input.path.empty() ? FileId{} : identify(input.path, false);
    std::vector<FileId> ids;
    for (const NamedPath &out : outputs) {
        const FileId id = identify(out.path, true);
        if (same_file(id, in))
            usage_error(out.what + " and " + input.what +
                        " are one file: quenfel never writes over its input");
        for (size_t k = 0; k < ids.size(); ++k)
            if (same_file(id, ids[k]))
                usage_error(out.what + " and " + outputs[k].what +
                            " are one file: each output needs one of its own");
        ids.push_back(id);
    }
}

void install_output_signal_handlers() {
#ifndef _WIN32
    // A closed pipe then fails the write with EPIPE, and a file past the
    // size limit (ulimit -f) with EFBIG: errors like any other.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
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
    if (std::fwrite(data, 1, size, out->file) != size) fail_write(out, part);
}

void close_output(OutputFile *out) {
    if (!out->file) return;
    FILE *f = out->file;
    out->file = nullptr;
    if (f == stdout) {
        if (std::fflush(f) != 0) fail_write(out);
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
    if (!ok) fail_write(out);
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
