#include "cli/system_files.h"

#include <cerrno>
#include <cstdarg>

#ifdef _WIN32
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <winternl.h>

#include "hostkit/windows_error.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef _WIN32
namespace {

// After a failed write, flush or close: the C library takes a short write
// (the system wrote part, then the disk was full: Wine does so) as EINVAL,
// and may leave ERROR_HANDLE_DISK_FULL as that too. A disk file whose volume
// has no room left failed for want of room.
void say_full_disk(HANDLE h) {
    if (errno == 0) errno = EIO;
    if (errno == ENOSPC) return;
    if (_doserrno == ERROR_DISK_FULL || _doserrno == ERROR_HANDLE_DISK_FULL) {
        errno = ENOSPC;
        return;
    }
    // Asked of the handle itself: a standard handle may have no path to ask by.
    IO_STATUS_BLOCK io;
    FILE_FS_FULL_SIZE_INFORMATION room;
    if (h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK &&
        NtQueryVolumeInformationFile(h, &io, &room, sizeof room, FileFsFullSizeInformation) == 0 &&
        room.CallerAvailableAllocationUnits.QuadPart == 0)
        errno = ENOSPC;
}

HANDLE handle_of(std::FILE *file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

// The path for a W call into *wide; false, with errno set as the C
// library's calls set it, for a path that names nothing.
bool wide_name(const std::string &path, WideString *wide) {
    *wide = wide_path(path);
    if (!wide->empty()) return true;
    errno = path.empty() ? ENOENT : EINVAL;
    return false;
}

// Each call reports its own failure, not an earlier one's.
void clear_errors() {
    errno = 0;
    _doserrno = 0;
}

}  // namespace

std::vector<std::string> utf8_arguments(int argc, wchar_t **argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(utf8_of_wide(argv[i], wcslen(argv[i])));
    return args;
}

WideString wide_path(const std::string &path) {
    WideString wide;
    if (!wide_of_utf8(path, &wide) || wide.find(L'\0') != WideString::npos) return {};
    return wide;
}

bool move_file_over(const std::string &from, const std::string &to) {
    const WideString wide_from = wide_path(from), wide_to = wide_path(to);
    if (wide_from.empty() || wide_to.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::string name_folded(const std::string &name) {
    WideString wide;
    if (!wide_of_utf8(name, &wide) || wide.empty()) return name;
    // Upper case, as the file system's own table folds names.
    WideString folded(wide.size(), L'\0');
    const int n =
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), static_cast<int>(wide.size()),
                      folded.data(), static_cast<int>(folded.size()), nullptr, nullptr, 0);
    if (n <= 0) return name;
    folded.resize(static_cast<size_t>(n));
    return utf8_of_wide(folded);
}
#endif

std::FILE *open_file(const std::string &path, const char *mode) {
#ifdef _WIN32
    WideString wide, wide_mode;
    if (!wide_name(path, &wide)) return nullptr;
    if (!wide_of_utf8(mode, &wide_mode)) {
        errno = EINVAL;
        return nullptr;
    }
    return _wfopen(wide.c_str(), wide_mode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

int stat_path(const std::string &path, struct stat *st) {
#ifdef _WIN32
    WideString wide;
    if (!wide_name(path, &wide)) return -1;
    struct _stat64 wide_st;
    if (_wstat64(wide.c_str(), &wide_st) != 0) return -1;
    *st = {};
    st->st_dev = wide_st.st_dev;
    st->st_ino = wide_st.st_ino;
    st->st_mode = wide_st.st_mode;
    st->st_nlink = wide_st.st_nlink;
    st->st_size = static_cast<decltype(st->st_size)>(wide_st.st_size);
    return 0;
#else
    return stat(path.c_str(), st);
#endif
}

int remove_file(const std::string &path) {
#ifdef _WIN32
    WideString wide;
    if (!wide_name(path, &wide)) return -1;
    return _wremove(wide.c_str());
#else
    return std::remove(path.c_str());
#endif
}

int create_new_file(const std::string &path) {
#ifdef _WIN32
    WideString wide;
    if (!wide_name(path, &wide)) return -1;
    return _wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
#endif
}

int make_folder(const std::string &path) {
#ifdef _WIN32
    WideString wide;
    if (!wide_name(path, &wide)) return -1;
    return _wmkdir(wide.c_str());
#else
    return mkdir(path.c_str(), 0777);
#endif
}

#ifdef _WIN32
namespace {
// The longest path Windows has; too large for a handler's stack. A handler
// runs once, at the end, so one buffer serves both calls.
WideChar handler_path[32768];
}  // namespace
#endif

int remove_file_now(const char *path) {
#ifdef _WIN32
    if (!wide_of_utf8_into(path, handler_path, sizeof handler_path / sizeof handler_path[0])) return -1;
    return _wunlink(handler_path);
#else
    return unlink(path);
#endif
}

int remove_folder_now(const char *path) {
#ifdef _WIN32
    if (!wide_of_utf8_into(path, handler_path, sizeof handler_path / sizeof handler_path[0])) return -1;
    return _wrmdir(handler_path);
#else
    return rmdir(path);
#endif
}

std::filesystem::path path_of_utf8(const std::string &path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string utf8_of_path(const std::filesystem::path &path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string error_code_text(const std::error_code &code) {
#ifdef _WIN32
    // The system's own text in UTF-8, as every other Windows reason.
    if (code.category() == std::system_category())
        return windows_error_text(static_cast<unsigned long>(code.value()));
#endif
    return code.message();
}

size_t write_file(const void *data, size_t size, std::FILE *file) {
#ifdef _WIN32
    clear_errors();
    const size_t written = std::fwrite(data, 1, size, file);
    if (written != size) say_full_disk(handle_of(file));
    return written;
#else
    return std::fwrite(data, 1, size, file);
#endif
}

int flush_file(std::FILE *file) {
#ifdef _WIN32
    clear_errors();
    const int result = std::fflush(file);
    if (result != 0) say_full_disk(handle_of(file));
    return result;
#else
    return std::fflush(file);
#endif
}

int close_file(std::FILE *file) {
#ifdef _WIN32
    // What is left in the buffer goes out first, while the handle can still
    // tell where it was going.
    if (flush_file(file) != 0) {
        const int saved = errno;
        std::fclose(file);
        errno = saved;
        return EOF;
    }
#endif
    return std::fclose(file);
}

bool print_text(std::FILE *stream, const std::string &text) {
#ifdef _WIN32
    // A console shows characters, not bytes: the bytes would be read in its
    // code page.
    const HANDLE h = handle_of(stream);
    DWORD mode = 0;
    WideString wide;
    if (h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) && wide_of_utf8(text, &wide)) {
        std::fflush(stream);
        for (size_t at = 0; at < wide.size();) {
            const DWORD most = 16384;  // a console takes a bounded write
            const DWORD part = wide.size() - at < most ? static_cast<DWORD>(wide.size() - at) : most;
            DWORD written = 0;
            if (!WriteConsoleW(h, wide.data() + at, part, &written, nullptr) || written == 0) return false;
            at += written;
        }
        return true;
    }
#endif
    return std::fputs(text.c_str(), stream) >= 0;
}

void print_message(const char *format, ...) {
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        std::string text(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(n));
        print_text(stderr, text);
    }
    va_end(again);
}
