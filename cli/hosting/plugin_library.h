// The command's plug-in file: where it is by default, and loading it with
// its record checked.
#pragma once

#include <string>

#include "host/host_abi.h"
#include "hostkit/plugin_file.h"

// Loads the file into *file and returns the record GetFilterTable gives;
// throws CliError naming the file when it does not load, lacks the export or
// returns no record, or a record that is not a filter the command can drive
// (its callbacks and sliders). The file stays loaded until the process ends.
FILTER_DLL *load_plugin(const std::string &path, PluginFile *file);

// The plug-in built beside the running command: libquenfel.so, or
// quenfel.auf on Windows, in the command's own directory.
std::string default_plugin_path();
