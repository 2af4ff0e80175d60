/*
 * Loads a shared library and hands out its handle with the address of one looked-up function. The
 * static helpers have one set per platform, so open_plugin and close_plugin stay free of platform
 * code. open_plugin fills *lib only once both load and lookup have succeeded; after close_plugin,
 * a copy of the function pointer must not be called.
 */
#include "tests/plugin_file/plugin_library.h"

#include <cstring>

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
static void *load_library(const char *path) { return LoadLibraryA(path); }
static void *find_entry(void *lib) {
    return as_address(GetProcAddress(static_cast<HMODULE>(lib), "GetFilterTable"));
}
static void unload_library(void *lib) { FreeLibrary(static_cast<HMODULE>(lib)); }
static std::string last_error() { return "Windows error " + std::to_string(GetLastError()); }
#else
static void *load_library(const char *path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void *find_entry(void *lib) { return dlsym(lib, "GetFilterTable"); }
static void unload_library(void *lib) { dlclose(lib); }
static std::string last_error() {
    // dlerror clears its state when read, so it is called once; a null result cannot become a
    // std::string.
    const char *error = dlerror();
    return error ? error : "no error given";
}
#endif

bool open_plugin(const char *path, PluginLibrary *lib, std::string *error) {
    void *handle = load_library(path);
    if (!handle) {
        *error = "cannot load the file: " + last_error();
        return false;
    }
    void *entry = find_entry(handle);
    if (!entry) {
        *error = "no GetFilterTable export: " + last_error();
        // Unloading comes after last_error, since it could replace the pending error text.
        unload_library(handle);
        return false;
    }
    lib->handle = handle;
    std::memcpy(&lib->get_filter_table, &entry, sizeof entry);
    return true;
}

void close_plugin(PluginLibrary *lib) {
    // A second close does nothing, because the first leaves handle null.
    if (lib->handle) unload_library(lib->handle);
    *lib = PluginLibrary{};
}
