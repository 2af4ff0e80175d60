// Times func_proc of a plug-in file on the benchmark's scenarios, the
// plug-in loaded by its path and driven through its record alone, as the
// editor does: libquenfel.so natively, quenfel.auf under Wine.
//
//   quenfel_plugin_timing PLUGIN [REPETITIONS]   (default 31)
//   quenfel_plugin_timing PLUGIN [REPETITIONS] --against COMMAND [ARGS...]
//   quenfel_plugin_timing PLUGIN --serve
//
// Alone, it prints ms per frame, median (min), single-threaded (no worker
// service is offered), and digests of each scenario's picture and result,
// so that runs of two builds can be checked for the same output.
//
// With --against, COMMAND runs this program on another plug-in file, as for
// a run of its own (tests/plugin_file/run-under-wine
// quenfel_plugin_timing.exe quenfel.auf); it is started with --serve added,
// and both files are timed on the same frames taking turns, round by round,
// in one run: on a machine whose speed drifts, two runs one after the other
// compare the drift as much as the files. Not in the Windows build.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/machine.h"
#include "bench/scenario_host.h"
#include "bench/scenarios.h"
#include "bench/turns.h"
#include "hostkit/plugin_file.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: quenfel_plugin_timing PLUGIN [REPETITIONS] [--against COMMAND [ARGS...]]\n"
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
    int next = 2;
    if (next < argc && std::strcmp(argv[next], "--serve") == 0)
        return argc == 3 ? serve_timing(path) : usage();
    std::printf("Machine: %s\n", machine_description().c_str());
    int reps = 31;
    if (next < argc && std::strncmp(argv[next], "--", 2) != 0) reps = std::max(1, std::atoi(argv[next++]));
    if (next == argc) return time_alone(path, reps);
    if (std::strcmp(argv[next], "--against") != 0 || next + 1 == argc) return usage();
#ifdef _WIN32
    std::fprintf(stderr, "quenfel_plugin_timing: --against is not in the Windows build\n");
    return 2;
#else
    return time_against(path, reps, std::vector<std::string>(argv + next + 1, argv + argc));
#endif
}
