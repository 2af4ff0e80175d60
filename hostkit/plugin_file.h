// Opening a plug-in file the way the editor does: load the library by its path
// and look up its one export. dlopen and dlsym natively, LoadLibraryW and
// GetProcAddress on Windows. Shared by every program that loads a plug-in file.
#pragma once

#include <string>

#include "host/filter_table.h"

// A loaded plug-in file: the one record of it, for every program that loads one.
struct PluginFile {
    std::string path;  // as the caller gave it, in UTF-8
    void *handle = nullptr;
    GET_FILTER_TABLE_FN get_filter_table = nullptr;
};

enum PluginOpen { PLUGIN_OPENED, PLUGIN_NOT_LOADED, PLUGIN_NO_ENTRY };

// Loads the file and finds GetFilterTable. On failure *why holds the system's
// reason and nothing stays loaded.
PluginOpen open_plugin(const std::string &path, PluginFile *file, std::string *why);
void close_plugin(PluginFile *file);
