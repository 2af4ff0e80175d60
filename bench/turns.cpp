#include "bench/turns.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>

#include "bench/scenario_host.h"
#include "hostkit/plugin_file.h"

#ifndef _WIN32
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "bench/child_process.h"
#endif

// The lines between the program that drives the turns and the one that
// serves frames of the other file. Commands, one a line:
//
//   scenario N   set up kScenarios[N]
//   frame        copy its picture in, untimed, and run func_proc, timed
//   digests      of the picture and of the last frame's result
//   quit
//
// Each answer is one line that starts with kAnswerTag, so that anything else
// a runtime or Wine may write to the same stdout can be told apart:
//
//   TAG ready COUNT PLATFORM PLUGIN   on start: its scenario count, windows
//                                     or native, its plug-in file
//   TAG scenario NAME                 set up
//   TAG ms MILLISECONDS               func_proc's time
//   TAG digests PICTURE RESULT        16 hex digits each
//   TAG error MESSAGE                 and then it exits

namespace {

const char *const kAnswerTag = "@quenfel-timing";

struct Answer {
    std::string kind;  // the word after the tag
    std::string rest;  // the rest of the line after one space
};

std::string answer_line(const std::string &kind, const std::string &rest) {
    return std::string(kAnswerTag) + ' ' + kind + (rest.empty() ? "" : " " + rest);
}

std::string format_digests(const Digests &d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%016llx %016llx", static_cast<unsigned long long>(d.picture),
                  static_cast<unsigned long long>(d.result));
    return buf;
}

// --- Serving ----------------------------------------------------------------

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
    while (std::getline(std::cin, command)) {
        if (!command.empty() && command.back() == '\r') command.pop_back();
        if (command == "quit") break;
        if (command.starts_with("scenario ")) {
            const int n = scenario_index(command);
            if (n < 0) {
                status = refuse("no such scenario: " + command);
                break;
            }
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
            status = refuse("unexpected command: " + command);
            break;
        }
    }
    scenario.reset();
    close_plugin(&file);
    return status;
}

// --- Driving ----------------------------------------------------------------
#ifndef _WIN32

namespace {

// nullopt for a line that is not an answer.
std::optional<Answer> parse_answer(const std::string &line) {
    const size_t tag = std::strlen(kAnswerTag);
    if (line.compare(0, tag, kAnswerTag) != 0 || line.size() <= tag + 1 || line[tag] != ' ') return {};
    const std::string body = line.substr(tag + 1);
    const size_t space = body.find(' ');
    if (space == std::string::npos) return Answer{body, ""};
    return Answer{body.substr(0, space), body.substr(space + 1)};
}

std::optional<Digests> parse_digests(const std::string &text) {
    unsigned long long picture = 0, result = 0;
    int end = 0;
    if (std::sscanf(text.c_str(), "%16llx %16llx%n", &picture, &result, &end) != 2 ||
        static_cast<size_t>(end) != text.size())
        return {};
    return Digests{picture, result};
}

using std::chrono::milliseconds;
using namespace std::chrono_literals;

// Run before counting starts: with 4 reps there are 7 rounds, 0 to 6, and rounds 3 to 6 enter the
// figures.
const int kWarmUpRounds = 3;
// The first run under Wine makes its prefix first, which run-under-wine
// bounds at ten minutes; a frame takes far less than a second.
const milliseconds kReadyLimit = 15min;
const milliseconds kAnswerLimit = 2min;

// The child that serves the other file, spoken to in the lines above.
class Server {
   public:
    // The child speaks first: expect must take its "ready" line before the first ask, or ask would
    // meet that line where its own answer was due.
    explicit Server(const std::vector<std::string> &command) : child_(command) {}

    Answer ask(const std::string &command, const std::string &kind) {
        if (!child_.write_line(command)) fail("stopped reading its commands");
        return expect(kind, kAnswerLimit);
    }

    // Reads until a line parses as an answer. The limit holds for one line, so after a stray line
    // the next read gets the full limit again. An answer of the wrong kind throws, because
    // questions and answers would be out of step from there on.
    Answer expect(const std::string &kind, milliseconds limit) {
        for (;;) {
            std::string line;
            const ChildProcess::Read read = child_.read_line(&line, limit);
            if (read == ChildProcess::Read::ended) fail("ended without answering");
            if (read == ChildProcess::Read::timed_out) {
                child_.kill();
                throw std::runtime_error("the serving program sent no answer in " +
                                         std::to_string(limit.count() / 1000) + " s");
            }
            const std::optional<Answer> answer = parse_answer(line);
            if (!answer) {  // a runtime's or Wine's own line, not ours
                std::fprintf(stderr, "quenfel_plugin_timing: the serving program wrote: %s\n", line.c_str());
                continue;
            }
            if (answer->kind == "error") throw std::runtime_error("the serving program: " + answer->rest);
            if (answer->kind != kind)
                throw std::runtime_error("the serving program answered \"" + line + "\" where " + kind +
                                         " was due");
            return *answer;
        }
    }

    // Quit, and how it ended.
    std::string finish() {
        child_.write_line("quit");
        return child_.finish(10s);
    }

   private:
    [[noreturn]] void fail(const std::string &what) {
        throw std::runtime_error("the serving program " + what + " (it " + child_.finish(5s) + ")");
    }

    ChildProcess child_;
};

double served_frame(Server *server) {
    const std::string ms = server->ask("frame", "ms").rest;
    char *end = nullptr;
    const double value = std::strtod(ms.c_str(), &end);
    // strtod leaves end at the first character it cannot use, so "4.2 ms" is refused at the space.
    // Empty text needs its own test, since there end points at the terminator as it does after a
    // full number.
    if (ms.empty() || *end != '\0')
        throw std::runtime_error("the serving program's time is not a number: " + ms);
    return value;
}

// The upper one of an even count, as the benchmark's other timings take it.
double median(std::vector<double> values) {
    // values is a copy, so the caller's vector keeps its round order. Of 4 sorted values the next
    // line takes index 2, the third. An empty vector has no such element, so reps must be at least
    // 1.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Timing summary(const std::vector<double> &ms) {
    return {*std::min_element(ms.begin(), ms.end()), median(ms)};
}

std::string file_name(const std::string &path) {
    // Both separators count, as a child under Wine can name its file with backslashes.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The other file's column label from its ready answer, "COUNT PLATFORM
// PATH", once its scenarios are found to be these.
std::string served_label(const std::string &ready) {
    size_t count = 0;
    char platform[16] = {};
    int path_at = 0;
    // %n is not counted in sscanf's result, so 2 means both fields were read, and path_at is where
    // the path starts: 10 in "8 windows C:\quenfel.auf". The path is cut out from there instead of
    // being scanned, so it may contain spaces.
    if (std::sscanf(ready.c_str(), "%zu %15s %n", &count, platform, &path_at) != 2 || path_at == 0)
        throw std::runtime_error("the serving program's ready answer is malformed: " + ready);
    if (count != std::size(kScenarios))
        throw std::runtime_error("the serving program has " + std::to_string(count) +
                                 " scenarios, this one " + std::to_string(std::size(kScenarios)) +
                                 ": build both from the same source");
    const std::string name = file_name(ready.substr(static_cast<size_t>(path_at)));
    return name + (std::string(platform) == "windows" ? " under Wine" : " in a child");
}

// This process and the child it starts on the CPU it runs on now: they
// only take turns, and on a shared machine one CPU's speed differs from
// another's as well as over time. -1 where it cannot be pinned.
int pin_to_this_cpu() {
    const int cpu = sched_getcpu();
    if (cpu < 0) return -1;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    // Pid 0 is the calling thread. A child process inherits the mask, which is why time_against
    // pins before it constructs the Server.
    return sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : -1;
}

std::string joined(const std::vector<std::string> &words) {
    std::string s;
    for (const std::string &w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

// Both files' turns on kScenarios[n], printed as a row of the table. What
// differs between their digests, or nothing.
std::string time_scenario(size_t n, ScenarioHost *host, Server *server, int reps) {
    const Scenario &s = kScenarios[n];
    const std::string set_up = server->ask("scenario " + std::to_string(n), "scenario").rest;
    if (set_up != s.name)
        throw std::runtime_error("the serving program set up \"" + set_up + "\" for \"" + s.name + "\"");
    std::vector<double> own_ms, served_ms, ratios;
    for (int round = 0; round < kWarmUpRounds + reps; ++round) {
        double mine, theirs;
        // Swapping the order keeps any gain from going first or second from falling to the same
        // file in all rounds.
        if (round % 2 == 0) {
            mine = host->run_frame();
            theirs = served_frame(server);
        } else {
            theirs = served_frame(server);
            mine = host->run_frame();
        }
        if (round < kWarmUpRounds) continue;
        own_ms.push_back(mine);
        served_ms.push_back(theirs);
        // Taken within a round, so that a slow spell covering both frames largely cancels out;
        // above 1 the served file is slower. It can differ from the ratio of medians: own 1, 2, 4
        // and served 4, 2, 6 give 4 / 2 = 2 there, but per-round ratios 4, 1, 1.5 with median 1.5.
        ratios.push_back(theirs / mine);
    }
    const Digests mine = host->digests();
    const std::optional<Digests> theirs = parse_digests(server->ask("digests", "digests").rest);
    if (!theirs) throw std::runtime_error("the serving program's digests are malformed");
    const Timing a = summary(own_ms), b = summary(served_ms);
    std::printf("| %s | %s | %s | %.3f | %.3f | %s |\n", s.name, cell(a).c_str(), cell(b).c_str(),
                b.median_ms / a.median_ms, median(ratios), *theirs == mine ? "yes" : "NO");
    std::fflush(stdout);
    if (*theirs == mine) return "";
    return std::string(s.name) + ": " + format_digests(mine) + " here, " + format_digests(*theirs) +
           " served (picture, result)";
}

}  // namespace

int time_against(const std::string &plugin_path, int reps, const std::vector<std::string> &command) {
    PluginFile file;
    std::string why;
    if (open_plugin(plugin_path, &file, &why) != PLUGIN_OPENED) {
        std::fprintf(stderr, "quenfel_plugin_timing: %s: %s\n", plugin_path.c_str(), why.c_str());
        return 1;
    }
    const FILTER_DLL *record = file.get_filter_table();
    std::vector<std::string> differ;
    try {
        std::vector<std::string> serving = command;
        serving.push_back("--serve");
        const int cpu = pin_to_this_cpu();
        const std::string pinned = cpu < 0 ? "not pinned" : "both on CPU " + std::to_string(cpu);
        Server server(serving);
        const std::string served = served_label(server.expect("ready", kReadyLimit).rest);
        const std::string own = file_name(plugin_path);
        std::printf("%s in this process against %s, served by `%s`:\n", own.c_str(), served.c_str(),
                    joined(serving).c_str());
        std::printf(
            "a frame of each per round, taking turns (which goes first swaps every round); ms per frame, "
            "median (min) of %d rounds after %d warm-up rounds, single-threaded, %s; ratios: %s over %s.\n\n",
            reps, kWarmUpRounds, pinned.c_str(), served.c_str(), own.c_str());
        std::printf(
            "| scenario | %s, ms | %s, ms | ratio of medians | per-round ratio, median | digests agree |\n",
            own.c_str(), served.c_str());
        std::printf("|---|---|---|---|---|---|\n");
        std::fflush(stdout);
        for (size_t i = 0; i < std::size(kScenarios); ++i) {
            ScenarioHost host(kScenarios[i], record, file.handle, plugin_path.c_str());
            if (const std::string d = time_scenario(i, &host, &server, reps); !d.empty()) differ.push_back(d);
        }
        const std::string end = server.finish();
        if (end != "exited with status 0") throw std::runtime_error("the serving program " + end);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "quenfel_plugin_timing: %s\n", e.what());
        close_plugin(&file);
        return 1;
    }
    close_plugin(&file);
    for (const std::string &d : differ)
        std::fprintf(stderr, "quenfel_plugin_timing: digests differ: %s\n", d.c_str());
    return differ.empty() ? 0 : 1;
}

#endif
