// quenfel: the Quenfel plug-in as a command-line filter for YUV4MPEG2 video.
// It hosts the plug-in file the way the editor does and runs every frame of
// the input through it. The command is run_command (cli/command.h), which
// the program's main calls and the fuzz target runs in process.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "cli/cli_error.h"
#include "cli/command.h"
#include "cli/hosting/plugin_library.h"
#include "cli/key_editor/key_editor.h"
#include "cli/modes/demo.h"
#include "cli/modes/key_sheet.h"
#include "cli/options.h"
#include "cli/output_file.h"
#include "cli/pipeline.h"
#include "cli/shown_text.h"
#include "cli/system_files.h"

// The version is the CMake project's, the one place it is set.
#ifndef QUENFEL_VERSION
#error "QUENFEL_VERSION is defined by cli/CMakeLists.txt from the project's VERSION"
#endif

namespace {

// Text for stdout (--help, --version), which fails like any output when it
// cannot be written: a full disk, a closed pipe.
void print(const std::string &text) {
    if (!print_text(stdout, text) || flush_file(stdout) != 0)
        fail(std::string("cannot write stdout: ") + std::strerror(errno));
}

// The version, and which plug-in file a run would load.
std::string version_text(const Options &o) {
    PluginFile file;
    const FILTER_DLL *record = load_plugin(plugin_path(o), &file);
    std::string text = std::string("quenfel ") + QUENFEL_VERSION + "\nplug-in: " + printable(file.path);
    if (record->information) text += std::string(" (") + printable(record->information) + ")";
    return text + "\n";
}

int run(int argc, char **argv) {
    Options o = parse_options(argc, argv);
    install_output_signal_handlers();
    if (o.help) {
        print(usage_text());
        return EXIT_OK;
    }
    if (o.version) {
        print(version_text(o));
        return EXIT_OK;
    }
    if (!o.demo_dir.empty()) {
        run_demo(o);
        return EXIT_OK;
    }
    check_output_paths(o);
    Y4mReader reader;
    ClipSource source;
    open_source(o, &reader, &source);
    if (!o.key_sheet.empty())
        write_key_sheet(o, &source);
    else if (!o.key_editor.empty())
        write_key_editor(o, &source);
    else
        run_pipeline(o, &source);
    return EXIT_OK;
}

// What the run could not remove, after its message.
void say_left_behind() {
    const std::string note = left_behind_note();
    if (!note.empty()) print_message("quenfel: %s\n", note.c_str());
}

}  // namespace

// Every failure ends here, as one message on a line of its own: the run's
// progress line is cleared on the way out (see run_pipeline).
int run_command(int argc, char **argv) {
    const char *message = nullptr;
    int status = EXIT_FAILED;
    std::string text;
    try {
        status = run(argc, argv);
        say_left_behind();
        return status;
    } catch (const CliError &e) {
        text = e.what();
        status = e.status;
    } catch (const std::bad_alloc &) {
        message = "out of memory";
    } catch (const std::length_error &) {
        message = "out of memory";  // a buffer larger than any the system could give
    } catch (const std::exception &e) {
        text = e.what();
    }
    std::fflush(stdout);
    print_message("quenfel: %s\n", message ? message : printable(text).c_str());
    say_left_behind();
    return status;
}
