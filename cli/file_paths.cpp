#include "cli/file_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "cli/cli_error.h"
#include "cli/shown_text.h"
#include "cli/system_files.h"
#include "hostkit/wide_text.h"
#include "hostkit/windows_error.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/vfs.h>
#endif

namespace {

const char *const kSeparators =
#ifdef _WIN32
    "\\/";
#else
    "/";
#endif

// Which file a path names, for telling whether two paths are one.
struct FileId {
    bool known = false;              // a regular file, or a name not taken yet in a folder
    uint64_t device = 0, index = 0;  // of the file, or of its folder while it is missing
    std::string missing;             // the name in that folder, while the file is missing
};

bool same_file(const FileId &a, const FileId &b) {
    return a.known && b.known && a.device == b.device && a.index == b.index && a.missing == b.missing;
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

// Opened for no access: only to learn what the path leads to.
HANDLE open_for_query(const std::string &path) {
    return CreateFileW(wide_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool path_id(const std::string &path, bool folder, FileId *id, bool *exists) {
    const HANDLE h = open_for_query(path);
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
        id.missing = name_folded(base);
    }
    return id;
}
#else
void stat_id(const struct stat &st, FileId *id) {
    id->known = true;
    id->device = static_cast<uint64_t>(st.st_dev);
    id->index = static_cast<uint64_t>(st.st_ino);
}

// Links are followed: a file is known by what it is, not by how it is named.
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
    // A name not taken yet, or a link to one: the file the output will make.
    std::string base;
    const std::string target = output_target(path).path;
    if (stat(folder_of(target, &base).c_str(), &st) == 0) {
        stat_id(st, &id);
        id.missing = base;
    }
    return id;
}

// Links in /proc (/proc/self/fd/1, where /dev/stdout leads) name an open
// descriptor, not a path: their text may be "pipe:[1234]" or a file since
// renamed, so they are opened as they are.
bool names_a_descriptor(const std::string &link) {
#ifdef __linux__
    std::string base;
    struct statfs fs;
    const long kProcMagic = 0x9fa0;
    return statfs(folder_of(link, &base).c_str(), &fs) == 0 && static_cast<long>(fs.f_type) == kProcMagic;
#else
    return link.compare(0, 6, "/proc/") == 0 || link.compare(0, 8, "/dev/fd/") == 0;
#endif
}

bool read_link(const std::string &path, std::string *target) {
    std::string text(256, '\0');
    for (;;) {
        const ssize_t n = readlink(path.c_str(), text.data(), text.size());
        if (n < 0) return false;
        if (static_cast<size_t>(n) < text.size()) {
            text.resize(static_cast<size_t>(n));
            *target = text;
            return true;
        }
        if (text.size() >= 65536) return false;
        text.resize(text.size() * 2);
    }
}
#endif

// An output's folder: there, a folder, and open to new files.
void check_folder(const NamedPath &out) {
    const OutputTarget target = output_target(out.path);
    if (target.in_place) return;
    std::string base;
    const std::string folder = folder_of(target.path, &base);
    const std::string where = out.what + ": ", named = shown(folder);
    struct stat st;
    if (stat_path(folder, &st) != 0) {
        if (errno == ENOENT) fail(where + "the folder " + named + " does not exist");
        fail(where + "the folder " + named + ": " + errno_reason());
    }
    if ((st.st_mode & S_IFMT) != S_IFDIR) fail(where + named + " is not a folder");
#ifndef _WIN32
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        fail(where + "cannot create files in the folder " + named + ": " + errno_reason());
#endif
    // A name too long is found here, not when the finished output is
    // renamed to it after the whole render.
    size_t length = base.size(), most = 255;
    const char *unit = " bytes";
#ifdef _WIN32
    WideString wide;
    if (wide_of_utf8(base, &wide)) length = wide.size();
    unit = " characters";
#else
    const long name_max = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (name_max > 0) most = static_cast<size_t>(name_max);
#endif
    if (length > most)
        fail(where + "the file name is " + std::to_string(length) + unit + " long, more than the " +
             std::to_string(most) + " a name may have in the folder " + named);
}

}  // namespace

std::string errno_reason() { return std::strerror(errno); }

#ifdef _WIN32
std::string last_error_reason() { return windows_error_text(GetLastError()); }
#endif

std::string directory_part(const std::string &path, std::string *base) {
    const size_t slash = path.find_last_of(kSeparators);
    *base = slash == std::string::npos ? path : path.substr(slash + 1);
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string folder_of(const std::string &path, std::string *base) {
    std::string dir = directory_part(path, base);
    if (dir.empty()) return ".";
    if (dir.size() > 1 && dir[dir.size() - 2] != ':') dir.pop_back();
    return dir;
}

OutputTarget output_target(const std::string &path) {
    if (path == "-") return {path, true};
#ifdef _WIN32
    // Opening follows links; the handle then tells a disk file from a device
    // (NUL, CON), a pipe or a folder, and names the file it reached.
    const HANDLE h = open_for_query(path);
    if (h == INVALID_HANDLE_VALUE) return {path, false};
    BY_HANDLE_FILE_INFORMATION info;
    const bool file = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
                      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    OutputTarget target{path, !file};
    WideString reached(MAX_PATH + 16, L'\0'), full(MAX_PATH + 1, L'\0');
    const DWORD n = file ? GetFinalPathNameByHandleW(h, reached.data(), static_cast<DWORD>(reached.size()),
                                                     VOLUME_NAME_DOS)
                         : 0;
    CloseHandle(h);
    const DWORD full_n =
        GetFullPathNameW(wide_path(path).c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0 || n >= reached.size() || full_n == 0 || full_n >= full.size()) return target;
    reached.resize(n);
    full.resize(full_n);
    // The system's name, "\\?\C:\..." or "\\?\UNC\server\...", as paths are written.
    WideString name = reached;
    if (name.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        name = L"\\\\" + name.substr(8);
    else if (name.compare(0, 4, L"\\\\?\\") == 0)
        name = name.substr(4);
    // A name other than the path's own (as the file system compares names)
    // is a link's target: it is replaced, and the link left as it is.
    if (name.size() < MAX_PATH &&
        CompareStringOrdinal(name.c_str(), static_cast<int>(name.size()), full.c_str(),
                             static_cast<int>(full.size()), TRUE) != CSTR_EQUAL)
        target.path = utf8_of_wide(name);
    return target;
#else
    // As the system counts links in one lookup; past that the open fails
    // with the system's own "too many levels".
    const int kMostLinks = 40;
    std::string at = path;
    for (int links = 0;; ++links) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0) return {at, false};
        if (!S_ISLNK(st.st_mode)) return {at, !S_ISREG(st.st_mode)};
        std::string target;
        if (links == kMostLinks || names_a_descriptor(at) || !read_link(at, &target)) return {path, true};
        if (target.empty() || target[0] != '/') {
            // A relative link is read from the folder that holds it.
            const size_t slash = at.find_last_of('/');
            if (slash != std::string::npos) target = at.substr(0, slash + 1) + target;
        }
        at = target;
    }
#endif
}

void check_paths(const std::vector<NamedPath> &inputs, const std::vector<NamedPath> &outputs) {
    for (const NamedPath &out : outputs) check_folder(out);
    std::vector<FileId> read;
    for (const NamedPath &in : inputs) read.push_back(identify(in.path, false));
    std::vector<FileId> written;
    for (const NamedPath &out : outputs) {
        const FileId id = identify(out.path, true);
        for (size_t k = 0; k < inputs.size(); ++k)
            if (same_file(id, read[k]))
                usage_error(out.what + " and " + inputs[k].what +
                            " are one file: quenfel never writes over a file it reads");
        for (size_t k = 0; k < written.size(); ++k)
            if (same_file(id, written[k]))
                usage_error(out.what + " and " + outputs[k].what +
                            " are one file: each output needs one of its own");
        written.push_back(id);
    }
}
