// The benchmark's four scenarios, their pictures, the slider moves that set
// them up and the timing loop, shared by the frame benchmark and the timing
// of a plug-in file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/host_abi.h"
#include "hostkit/stand_in_host.h"

struct Scenario {
    const char *name;
    int src_w, src_h, out_w, out_h;
    double left, right, top, bottom;  // margins in pixels, hundredths at most
};

extern const Scenario kScenarios[4];

// Smooth detail plus noise in the host's nominal range: y 0..4096, cb and cr
// -2048..2048.
std::vector<PIXEL_YC> make_picture(int w, int h, uint32_t seed);

// One key (0 start, 1 end) set through the host's sliders, as a user would:
// the switch, then each margin's whole pixels and hundredths.
void set_key(StandInHost *host, int key, double left, double right, double top, double bottom);

// A margin as the plug-in keeps it once set_key has moved the sliders: whole
// pixels plus the hundredths times 0.01, in double.
double held_margin(double margin);

// Both keys set to the scenario's margins, then the output size.
void set_keys(const Scenario &s, StandInHost *host);

struct Timing {
    double min_ms = 0, median_ms = 0;
};

// Warm-up, then `reps` timed runs; `prepare` runs before each, untimed.
Timing time_runs(int reps, const std::function<void()> &prepare, const std::function<void()> &run);

struct Contender {
    std::function<void()> prepare;  // untimed, before each run
    std::function<void()> run;
};

// Warm-up, then `reps` rounds in which every contender runs once, timed: a
// machine whose speed drifts during the run (a shared one does, by tens of
// percent) then slows all of them alike, not whichever was being timed.
std::vector<Timing> time_interleaved(int reps, const std::vector<Contender> &contenders);

struct FrameContender {
    std::function<void(int frame)> prepare;  // untimed, before each run
    std::function<void(int frame)> run;
};

// time_interleaved over frames 0..frames-1: a round takes every frame in
// turn, and on each frame every contender runs once; a contender's time for
// the round is its mean over the frames. Warm-up: at least three runs of each
// contender, in whole rounds.
std::vector<Timing> time_frames(int reps, int frames, const std::vector<FrameContender> &contenders);

// "median (min min)" in ms with two decimals.
std::string cell(const Timing &t);
