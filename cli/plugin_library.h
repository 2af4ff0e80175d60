// Loading a plug-in file and finding its GetFilterTable, as the editor does:
// dlopen/dlsym here, LoadLibraryA/GetProcAddress on Windows.
#pragma once

#include <string>

#include "host/host_abi.h"

struct PluginLibrary {
    std::string path;
    void *handle = nullptr;
    FILTER_DLL *table = nullptr;
};

// Loads the file and calls GetFilterTable; throws CliError naming the file
// when it does not load, lacks the export or returns no record, or a record
// that is not a filter the command can drive (its callbacks and sliders).
void load_plugin(const std::string &path, PluginLibrary *library);

// The plug-in built beside the running command: libquenfel.so, or
// quenfel.auf on Windows, in the command's own directory.
std::string default_plugin_path();
