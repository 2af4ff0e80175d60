// P1, the pan: a start key and a different end key over a selection of
// frames, so that every frame has margins, and so plans, of its own.
#pragma once

#include "bench/scenarios.h"
#include "hostkit/stand_in_host.h"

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
