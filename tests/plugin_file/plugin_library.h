// Opening a plug-in file the way the host does: load the library by its path
// and look up its one export. dlopen and dlsym natively, LoadLibraryA and
// GetProcAddress on Windows.
#pragma once

#include <string>

#include "host/filter_table.h"

struct PluginLibrary {
    void *handle = nullptr;
    GET_FILTER_TABLE_FN get_filter_table = nullptr;
};

// Loads the file and finds GetFilterTable. On failure, says why in *error and
// leaves nothing loaded.
bool open_plugin(const char *path, PluginLibrary *lib, std::string *error);
void close_plugin(PluginLibrary *lib);
