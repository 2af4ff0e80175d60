// Times func_proc of a plug-in file on the benchmark's scenarios, the
// plug-in loaded by its path and driven through its record alone, as the
// editor does: libquenfel.so natively, quenfel.auf under Wine.
//
//   quenfel_plugin_timing PLUGIN [REPETITIONS]   (default 31)
//   quenfel_plugin_timing PLUGIN --serve
//
// Alone, it prints ms per frame, median (min), single-threaded (no worker
// service is offered), and digests of each scenario's picture and result,
// so that runs of two builds can be checked for the same output.
//
// With --serve it runs frames on command instead, for a timing program in
// another process (timing_server.h).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/scenario_host.h"
#include "bench/scenarios.h"
#include "bench/timing_server.h"
#include "hostkit/plugin_file.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: quenfel_plugin_timing PLUGIN [REPETITIONS]\n"
                 "       quenfel_plugin_timing PLUGIN --serve\n");
    return 2;
}

int time_alone(const std::string &path, int reps) {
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
        ScenarioHost host(s, record, file.handle, path.c_str());
        const Timing t = time_runs(
            reps, [&] { host.load(); }, [&] { host.process(); });
        const Digests d = host.digests();
        std::printf("| %s | %s | %016llx | %016llx |\n", s.name, cell(t).c_str(),
                    static_cast<unsigned long long>(d.picture), static_cast<unsigned long long>(d.result));
        std::fflush(stdout);
    }
    close_plugin(&file);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return usage();
    const std::string path = argv[1];
    if (argc > 2 && std::strcmp(argv[2], "--serve") == 0) return argc == 3 ? serve_timing(path) : usage();
    return time_alone(path, argc > 2 ? std::max(1, std::atoi(argv[2])) : 31);
}
