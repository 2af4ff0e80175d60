// Times func_proc of a plug-in file on the benchmark's four scenarios, the
// plug-in loaded by its path and driven through its record alone, as the
// editor does: libquenfel.so natively, quenfel.auf under Wine.
//
//   quenfel_plugin_timing PLUGIN [REPETITIONS]   (default 31)
//
// Prints ms per frame, median (min), single-threaded (no worker service is
// offered), and digests of each scenario's picture and result, so that runs
// of two builds can be checked for the same output.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/scenarios.h"
#include "hostkit/plugin_file.h"
#include "hostkit/stand_in_host.h"

namespace {

// FNV-1a over the pixels' bytes.
uint64_t digest(const PIXEL_YC *p, size_t n, uint64_t h = 0xcbf29ce484222325u) {
    const unsigned char *b = reinterpret_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n * sizeof(PIXEL_YC); ++i) h = (h ^ b[i]) * 0x100000001b3u;
    return h;
}

uint64_t result_digest(const StandInHost *host) {
    const std::vector<PIXEL_YC> result = frame_picture(host);
    return digest(result.data(), result.size());
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: quenfel_plugin_timing PLUGIN [REPETITIONS]\n");
        return 2;
    }
    const std::string path = argv[1];
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 31;
    PluginFile file;
    std::string why;
    if (open_plugin(path, &file, &why) != PLUGIN_OPENED) {
        std::fprintf(stderr, "quenfel_plugin_timing: %s: %s\n", path.c_str(), why.c_str());
        return 1;
    }
    const FILTER_DLL *record = file.get_filter_table();
    std::printf("%s, ms per frame, median (min) of %d runs, single-threaded:\n\n", path.c_str(), reps);
    std::printf("| scenario | plug-in file | picture digest | result digest |\n|---|---|---|---|\n");
    for (const Scenario &s : kScenarios) {
        const std::vector<PIXEL_YC> picture = make_picture(s.src_w, s.src_h, 7);
        StandInHost host;
        make_host(&host, record, file.handle, path.c_str());
        set_host_limits(&host, 32, 32, std::max(s.src_w, s.out_w), std::max(s.src_h, s.out_h));
        own_buffers(&host);
        send_message(&host, WM_FILTER_INIT);
        set_keys(s, &host);
        const Timing t = time_runs(
            reps, [&] { load_frame(&host, s.src_w, s.src_h, 0, picture); }, [&] { run_func_proc(&host); });
        std::printf("| %s | %s | %016llx | %016llx |\n", s.name, cell(t).c_str(),
                    static_cast<unsigned long long>(digest(picture.data(), picture.size())),
                    static_cast<unsigned long long>(result_digest(&host)));
        std::fflush(stdout);
    }
    close_plugin(&file);
    return 0;
}
