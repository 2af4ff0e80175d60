#include "hostkit/plugin_file.h"

#include <cstring>

#include "hostkit/wide_text.h"
#include "hostkit/windows_error.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

// The calls a host makes, per platform. The looked-up address becomes the
// entry point's type by copying its bits.
static_assert(sizeof(void *) == sizeof(GET_FILTER_TABLE_FN));
#ifdef _WIN32
static void *as_address(FARPROC proc) {
    void *address;
    static_assert(sizeof address == sizeof proc);
    std::memcpy(&address, &proc, sizeof address);
    return address;
}
// The path is UTF-8, as every path here: the wide call opens any name.
static void *load_library(const std::string &path) {
    WideString wide;
    if (!wide_of_utf8(path, &wide)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    return LoadLibraryW(wide.c_str());
}
static void *find_entry(void *lib) {
    return as_address(GetProcAddress(static_cast<HMODULE>(lib), "GetFilterTable"));
}
static void unload_library(void *lib) { FreeLibrary(static_cast<HMODULE>(lib)); }
static std::string last_error(const std::string &path) { return windows_error_text(GetLastError(), path); }
#else
static void *load_library(const std::string &path) {
    // A bare file name would send dlopen searching the library path; the
    // caller means the file here.
    const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
    return dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
}
static void *find_entry(void *lib) { return dlsym(lib, "GetFilterTable"); }
static void unload_library(void *lib) { dlclose(lib); }
static std::string last_error(const std::string &) {
    const char *error = dlerror();
    return error ? error : "unknown error";
}
#endif

PluginOpen open_plugin(const std::string &path, PluginFile *file, std::string *why) {
    void *handle = load_library(path);
    if (!handle) {
        *why = last_error(path);
        return PLUGIN_NOT_LOADED;
    }
    void *entry = find_entry(handle);
    if (!entry) {
        *why = last_error(path);
        unload_library(handle);
        return PLUGIN_NO_ENTRY;
    }
    file->path = path;
    file->handle = handle;
    std::memcpy(&file->get_filter_table, &entry, sizeof entry);
    return PLUGIN_OPENED;
}

void close_plugin(PluginFile *file) {
    // Clearing the record afterwards makes a second close do nothing.
    if (file->handle) unload_library(file->handle);
    *file = PluginFile{};
}
