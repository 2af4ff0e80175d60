// One of the benchmark's scenarios in a stand-in host made from a plug-in
// file's record, single-threaded (no worker service is offered), as both the
// in-process timing and the timing program serving another process run it.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/scenarios.h"
#include "hostkit/stand_in_host.h"

struct Digests {
    uint64_t picture = 0, result = 0;
    bool operator==(const Digests &) const = default;
};

class ScenarioHost {
   public:
    // The host started and both keys set through the sliders; `path` must
    // outlive it.
    ScenarioHost(const Scenario &s, const FILTER_DLL *record, void *module, const char *path);

    void load();     // the picture copied into the host's buffer
    void process();  // func_proc on it
    // Both, only func_proc timed; its milliseconds.
    double run_frame();

    // FNV-1a of the picture's and of the last result's bytes, so that runs
    // of two builds can be checked for the same output.
    Digests digests() const;

   private:
    const Scenario &scenario_;
    std::vector<PIXEL_YC> picture_;
    StandInHost host_;
};
