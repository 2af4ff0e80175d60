#include "tests/plugin_file/plugin_library.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

// Both lookups hand back a generic address; copying its bits is how a host
// turns it into the entry point's type.
template <typename From>
static GET_FILTER_TABLE_FN as_entry_point(From address) {
    static_assert(sizeof(From) == sizeof(GET_FILTER_TABLE_FN));
    GET_FILTER_TABLE_FN fn;
    std::memcpy(&fn, &address, sizeof fn);
    return fn;
}

#ifdef _WIN32

bool open_plugin(const char *path, PluginLibrary *lib, std::string *error) {
    HMODULE module = LoadLibraryA(path);
    if (!module) {
        *error = "LoadLibraryA failed with error " + std::to_string(GetLastError());
        return false;
    }
    FARPROC entry = GetProcAddress(module, "GetFilterTable");
    if (!entry) {
        *error = "GetProcAddress(GetFilterTable) failed with error " + std::to_string(GetLastError());
        FreeLibrary(module);
        return false;
    }
    lib->handle = module;
    lib->get_filter_table = as_entry_point(entry);
    return true;
}

void close_plugin(PluginLibrary *lib) {
    if (lib->handle) FreeLibrary(static_cast<HMODULE>(lib->handle));
    *lib = PluginLibrary{};
}

#else

bool open_plugin(const char *path, PluginLibrary *lib, std::string *error) {
    void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *error = dlerror();
        return false;
    }
    void *entry = dlsym(handle, "GetFilterTable");
    if (!entry) {
        *error = "dlsym(GetFilterTable) found nothing";
        dlclose(handle);
        return false;
    }
    lib->handle = handle;
    lib->get_filter_table = as_entry_point(entry);
    return true;
}

void close_plugin(PluginLibrary *lib) {
    if (lib->handle) dlclose(lib->handle);
    *lib = PluginLibrary{};
}

#endif
