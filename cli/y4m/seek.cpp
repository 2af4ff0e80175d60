#include "cli/y4m/seek.h"

#include <sys/stat.h>

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

int64_t tell_file(FILE *file) {
#ifdef _WIN32
    return _ftelli64(file);
#else
    return ftello(file);
#endif
}

int seek_file(FILE *file, int64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, offset, SEEK_SET);
#else
    return fseeko(file, offset, SEEK_SET);
#endif
}

int64_t file_size(FILE *file) {
#ifdef _WIN32
    struct _stat64 st;
    if (_fstat64(_fileno(file), &st) != 0 || !(st.st_mode & _S_IFREG)) return -1;
#else
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
#endif
    return static_cast<int64_t>(st.st_size);
}

#ifdef _WIN32
const bool kCanReadAt = false;

int64_t read_at(FILE *, int64_t, void *, size_t) {
    errno = ENOSYS;
    return -1;
}
#else
const bool kCanReadAt = true;

int64_t read_at(FILE *file, int64_t offset, void *to, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t got = pread(fileno(file), static_cast<char *>(to) + done, n - done,
                                  static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}
#endif
