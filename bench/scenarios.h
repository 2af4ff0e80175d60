// The benchmark's scenarios (four of one frame, and P1, a pan), their
// pictures, the slider moves that set them up and the timing loop, shared by
// the frame benchmark and the timing of a plug-in file.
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

// P1, the pan: a start key and a different end key over a selection of
// frames, so that every frame has margins, and so plans, of its own.
struct Margins {
    double left, right, top, bottom;  // pixels, hundredths at most
};

struct PanScenario {
    Scenario start;  // the name, the sizes and the start key
    Margins end;     // the end key
    int frames;      // the selection 0..frames-1
};

extern const PanScenario kPan;

// Frame n of the selection with the margins the plug-in gives it: each key as
// it keeps it (held_margin), blended linearly by the frame's distances
// a = n from the first frame and b = frames-1-n from the last, as
// (b * start + a * end) / (a + b) in double: the plug-in's own operations in
// its order, so the margins come out the same bits.
Scenario pan_frame(const PanScenario &p, int n);

// The start key and the end key through the sliders, the output size, and the
// selection that get_select_frame reports.
void set_pan_keys(const PanScenario &p, StandInHost *host);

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
