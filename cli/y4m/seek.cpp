/*
 * Picks the platform's 64-bit stdio calls at compile time, so that callers handle offsets as
 * int64_t throughout. file_size reads the size from the descriptor's status, which leaves the
 * stream position alone.
 */
#include "cli/y4m/seek.h"

#include <sys/stat.h>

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
