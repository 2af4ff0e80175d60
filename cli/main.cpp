// quenfel: the Quenfel plug-in as a command-line filter for YUV4MPEG2 video.
// It hosts the plug-in file the way the editor does and runs every frame of
// the input through it.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cli/cli_error.h"
#include "cli/options.h"
#include "cli/output_file.h"
#include "cli/picture/demo_clip.h"
#include "cli/pipeline.h"

#ifndef QUENFEL_VERSION
#define QUENFEL_VERSION "0.0"
#endif

namespace {

int run(int argc, char **argv) {
    Options o = parse_options(argc, argv);
    if (o.help) {
        std::fputs(usage_text(), stdout);
        return EXIT_OK;
    }
    if (o.version) {
        std::printf("quenfel %s\n", QUENFEL_VERSION);
        return EXIT_OK;
    }
    install_output_signal_handlers();
    if (!o.demo_dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(o.demo_dir, ec);
        if (ec) fail("cannot create the directory " + o.demo_dir + ": " + ec.message());
        apply_demo_defaults(&o, o.demo_dir);
        ClipSource source;
        demo_source(kDemoW, kDemoH, kDemoFrames, &source);
        run_pipeline(o, &source);
        if (!o.quiet)
            std::fprintf(stderr, "quenfel: wrote %s and %s\n", o.output.c_str(), o.contact_sheet.c_str());
        return EXIT_OK;
    }
    Y4mReader reader;
    ClipSource source;
    open_y4m_source(o, &reader, &source);
    run_pipeline(o, &source);
    return EXIT_OK;
}

}  // namespace

int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const CliError &e) {
        std::fflush(stdout);
        std::fprintf(stderr, "quenfel: %s\n", e.what());
        return e.status;
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "quenfel: out of memory\n");
        return EXIT_FAILED;
    }
}
