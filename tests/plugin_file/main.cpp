// Loads a plug-in file by its path as the host does, drives it only through
// the record that GetFilterTable returns, and writes every check's result and
// every frame's output to a file. The same source builds natively (for
// libquenfel.so) and for 32-bit Windows (for quenfel.auf, run under Wine).
//
//   quenfel_plugin_check PLUGIN_FILE OUTPUT_FILE [--seed N] [--frames N]
//   quenfel_plugin_check --compare OUTPUT_A OUTPUT_B
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "hostkit/plugin_file.h"
#include "tests/plugin_file/compare_outputs.h"
#include "tests/plugin_file/plugin_checks.h"

static int usage() {
    std::fprintf(stderr,
                 "usage: quenfel_plugin_check PLUGIN_FILE OUTPUT_FILE [--seed N] [--frames N]\n"
                 "       quenfel_plugin_check --compare OUTPUT_A OUTPUT_B\n");
    return 2;
}

static bool parse_number(const char *text, unsigned long long max, unsigned long long *value) {
    char *end = nullptr;
    *value = std::strtoull(text, &end, 10);
    return *text && !*end && *value <= max;
}

// Loads the file, or records why it could not.
static bool load(CheckLog *log, const char *what, const char *path, PluginFile *lib) {
    std::string why;
    const PluginOpen opened = open_plugin(path, lib, &why);
    const bool loaded = opened == PLUGIN_OPENED;
    const char *failure =
        opened == PLUGIN_NOT_LOADED ? "cannot load the file: " : "no GetFilterTable export: ";
    check(log, format("load.%s", what), loaded, loaded ? std::string() : failure + why);
    return loaded;
}

int main(int argc, char **argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);  // plain LF line ends under Wine too
#endif
    if (argc == 4 && std::strcmp(argv[1], "--compare") == 0) return compare_outputs(argv[2], argv[3]) ? 0 : 1;
    if (argc < 3) return usage();
    const char *plugin_path = argv[1];
    const char *output_path = argv[2];
    unsigned long long seed = 20261222;
    unsigned long long frames = 300;
    for (int i = 3; i < argc; i += 2) {
        if (i + 1 >= argc) return usage();
        const bool is_seed = std::strcmp(argv[i], "--seed") == 0;
        const bool is_frames = std::strcmp(argv[i], "--frames") == 0;
        if ((!is_seed && !is_frames) ||
            !parse_number(argv[i + 1], is_seed ? ~0ull : 100000, is_seed ? &seed : &frames))
            return usage();
    }

    CheckLog log;
    if (!open_log(&log, output_path)) {
        std::fprintf(stderr, "quenfel_plugin_check: cannot write %s\n", output_path);
        return 2;
    }
    log_line(&log, format("quenfel plugin check, seed %llu, %llu random frames", seed, frames));

    PluginFile lib;
    if (load(&log, "open", plugin_path, &lib)) {
        check_declaration(&log, lib.get_filter_table);
        FILTER_DLL *record = lib.get_filter_table();
        StandInHost host;
        if (record && record->track_n == TRACK_COUNT && record->func_proc && record->func_update &&
            record->func_WndProc) {
            make_host(&host, record, lib.handle, plugin_path);
            set_host_limits(&host, 64, 48, 2048, 1536);
            check_messages(&log, &host);
            check_slider_moves(&log, &host);
            check_frames(&log, &host, seed, static_cast<int>(frames));
        }
        close_plugin(&lib);

        // Loaded again, the plug-in starts from its declaration: nothing of
        // the session before is kept.
        if (load(&log, "reopen", plugin_path, &lib)) {
            record = lib.get_filter_table();
            if (record && record->track_n == TRACK_COUNT && record->func_update) {
                StandInHost fresh;
                make_host(&fresh, record, lib.handle, plugin_path);
                check_fresh_state(&log, &fresh);
            }
            close_plugin(&lib);
        }
    }

    const int passed = log.passed;
    const int failed = log.failed;
    if (!close_log(&log)) {
        std::fprintf(stderr, "quenfel_plugin_check: writing %s failed\n", output_path);
        return 2;
    }
    std::printf("plugin check: %llu random frames, results in %s\n", frames, output_path);
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
