/*
 * Finds the default plug-in from the running executable's own location, and turns a plug-in path
 * into a checked filter record. Loading opens the file, calls its export, then tests the record,
 * each step relying on the one before. The caller gets the plug-in's own record, not a copy.
 */
#include "cli/hosting/plugin_library.h"

#include "cli/cli_error.h"
#include "cli/shown_text.h"
#include "filter/key_crop.h"

#ifdef _WIN32
#include <windows.h>

#include "hostkit/wide_text.h"
#else
#include <unistd.h>

#include <climits>
#endif

namespace {

std::string directory_of_command() {
#ifdef _WIN32
    // Wide, as the folder may be named outside the code page; the path as
    // the command keeps every path, UTF-8.
    WideString path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A return equal to the buffer size means a truncated path; it is dropped like a failure (0),
    // leaving "." as the directory.
    const std::string s = n < path.size() ? utf8_of_wide(path.data(), n) : "";
    const size_t slash = s.find_last_of("\\/");
#else
    char path[PATH_MAX + 1] = {};
    const ssize_t n = readlink("/proc/self/exe", path, PATH_MAX);
    // readlink adds no terminator and gives -1 on failure, so the length comes from n.
    std::string s(path, n > 0 ? static_cast<size_t>(n) : 0);
    const size_t slash = s.find_last_of('/');
#endif
    // "/opt/q/quenfel" gives "/opt/q"; "/quenfel" gives "", which still works once the caller adds
    // its separator.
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

FILTER_DLL *load_plugin(const std::string &path, PluginFile *file) {
    const std::string who = "the plug-in " + shown(path);
    std::string why;
    // fail throws, so neither error case runs into the next.
    switch (open_plugin(path, file, &why)) {
        case PLUGIN_NOT_LOADED:
            fail("cannot load " + who + ": " + why);
        case PLUGIN_NO_ENTRY:
            fail(who + " does not export GetFilterTable");
        case PLUGIN_OPENED:
            break;
    }
    FILTER_DLL *record = file->get_filter_table();
    if (!record) fail(who + ": GetFilterTable returned no filter record");
    if (!record->func_proc || !record->func_update || !record->func_WndProc)
        fail(who + " does not declare the frame, slider and window callbacks");
    if (record->track_n != TRACK_COUNT || !record->track_default || !record->track_s || !record->track_e)
        fail(who + " declares " + std::to_string(record->track_n) + " sliders, not the " +
             std::to_string(TRACK_COUNT) + " this command sets");
    return record;
}
