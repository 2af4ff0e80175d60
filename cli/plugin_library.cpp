/*
 * Loads the plug-in's shared library and obtains its filter record. load_plugin opens the file,
 * looks up GetFilterTable by name and calls it once, and each step that fails ends in an error
 * naming the path. The default path is built from the running executable's own location, so it
 * does not depend on the current directory.
 */
#include "cli/plugin_library.h"

#include "cli/cli_error.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#endif

#ifdef _WIN32
// On 32-bit Windows the caller must agree with the export on who pops the stack.
#define GET_FILTER_TABLE_CALL __stdcall
#else
#define GET_FILTER_TABLE_CALL
#endif
typedef FILTER_DLL *(GET_FILTER_TABLE_CALL *GetFilterTableFn)(void);

namespace {

#ifdef _WIN32
std::string last_error_text() {
    char text[512] = {};
    // Read first, since later system calls may overwrite the thread's error code.
    const DWORD code = GetLastError();
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                   nullptr);
    std::string s = text;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s.empty() ? "error " + std::to_string(code) : s;
}
#endif

std::string directory_of_command() {
#ifdef _WIN32
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    const size_t slash = s.find_last_of("\\/");
#else
    char path[PATH_MAX + 1] = {};
    const ssize_t n = readlink("/proc/self/exe", path, PATH_MAX);
    // readlink adds no terminating NUL, so its count sets the length; a failure (-1) gives an
    // empty string, and the directory becomes ".".
    std::string s(path, n > 0 ? static_cast<size_t>(n) : 0);
    const size_t slash = s.find_last_of('/');
#endif
    return slash == std::string::npos ? "." : s.substr(0, slash);
}

}  // namespace

std::string default_plugin_path() {
#ifdef _WIN32
    return directory_of_command() + "\\quenfel.auf";
#else
    return directory_of_command() + "/libquenfel.so";
#endif
}

void load_plugin(const std::string &path, PluginLibrary *library) {
    library->path = path;
    void *entry = nullptr;
#ifdef _WIN32
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) fail("cannot load the plug-in " + path + ": " + last_error_text());
    library->handle = module;
    entry = reinterpret_cast<void *>(GetProcAddress(module, "GetFilterTable"));
#else
    // A bare file name would send dlopen searching the library path; the
    // user means the file here.
    const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes an unresolved function fail here, with a message, rather than at its first
    // call; RTLD_LOCAL keeps the plug-in's symbols from resolving references in libraries loaded
    // later.
    library->handle = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library->handle) {
        // dlerror clears its message once read, so the one result is kept for both the test and
        // the text.
        const char *why = dlerror();
        fail("cannot load the plug-in " + path + ": " + (why ? why : "unknown error"));
    }
    entry = dlsym(library->handle, "GetFilterTable");
#endif
    if (!entry) fail("the plug-in " + path + " does not export GetFilterTable");
    library->table = reinterpret_cast<GetFilterTableFn>(entry)();
    if (!library->table) fail("the plug-in " + path + ": GetFilterTable returned no filter record");
}
