/*
 * Serves timed frames of one plug-in file to a driver over stdin and stdout. After opening the
 * plug-in it answers ready, then takes one command a line and answers each except quit. At most
 * one ScenarioHost exists at a time, and frame and digests work on the one set up last. A command
 * it cannot carry out gets an error answer and ends the loop with status 1.
 */
#include "bench/timing_server.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>

#include "bench/scenario_host.h"
#include "bench/timing_protocol.h"
#include "hostkit/plugin_file.h"

namespace {

#ifdef _WIN32
const char *const kPlatform = "windows";
#else
const char *const kPlatform = "native";
#endif

// Flushed at once: the driver waits for each answer before its next command.
void answer(const std::string &kind, const std::string &rest) {
    std::printf("%s\n", answer_line(kind, rest).c_str());
    std::fflush(stdout);
}

int refuse(const std::string &why) {
    answer("error", why);
    return 1;
}

// The N of "scenario N", or -1.
int scenario_index(const std::string &command) {
    unsigned n = 0;
    int end = 0;
    // The length check rejects trailing text: "scenario 2" is consumed whole, while "scenario 2x"
    // leaves a character over.
    if (std::sscanf(command.c_str(), "scenario %u%n", &n, &end) != 1 ||
        static_cast<size_t>(end) != command.size() || n >= std::size(kScenarios))
        return -1;
    return static_cast<int>(n);
}

}  // namespace

int serve_timing(const std::string &plugin_path) {
    PluginFile file;
    std::string why;
    if (open_plugin(plugin_path, &file, &why) != PLUGIN_OPENED) return refuse(plugin_path + ": " + why);
    const FILTER_DLL *record = file.get_filter_table();
    answer("ready", std::to_string(std::size(kScenarios)) + " " + kPlatform + " " + plugin_path);

    int status = 0;
    std::unique_ptr<ScenarioHost> scenario;
    std::string command;
    // The end of input stops the loop like quit, with status 0.
    while (std::getline(std::cin, command)) {
        // getline removes the line feed only, so a line ended by CR LF still carries its CR.
        if (!command.empty() && command.back() == '\r') command.pop_back();
        if (command == "quit") break;
        if (command.starts_with("scenario ")) {
            const int n = scenario_index(command);
            if (n < 0) {
                status = refuse("no such scenario: " + command);
                break;
            }
            // Without this, make_unique would build the new host while the old one still existed.
            scenario.reset();  // one host at a time
            scenario =
                std::make_unique<ScenarioHost>(kScenarios[n], record, file.handle, plugin_path.c_str());
            answer("scenario", kScenarios[n].name);
        } else if (command == "frame" && scenario) {
            char ms[32];
            std::snprintf(ms, sizeof ms, "%.6f", scenario->run_frame());
            answer("ms", ms);
        } else if (command == "digests" && scenario) {
            answer("digests", format_digests(scenario->digests()));
        } else {
            // Also reached by frame or digests before the first scenario.
            status = refuse("unexpected command: " + command);
            break;
        }
    }
    // The host was made from the plug-in's record and handle, so it has to go before the file is
    // closed.
    scenario.reset();
    close_plugin(&file);
    return status;
}
