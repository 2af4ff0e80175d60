// A path of many keys, as the command hosts it: for each frame, which two
// keys the plug-in holds as its start and end key, the selection it is told
// and the frame number it is handed.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/keys/key.h"

// The virtual frames of an eased stretch: the selection 0..kVirtualFrames.
// A power of two, so that the blend gives either key exactly at its ends,
// and fine enough that rounding to a virtual frame moves a margin of the
// largest frame (32765 pixels) by less than 0.00002 pixels.
const int kVirtualFrames = 1 << 30;

// The curve's position for t in 0..1: linear t; in t^2; out 1 - (1 - t)^2;
// in-out 3t^2 - 2t^3 (smoothstep), whose speed is zero at both keys, so a
// path of in-out stretches never jumps in speed at a key.
double ease_position(Ease ease, double t);

// A move's curve at time t in 0..1: its named curve's position, or its
// Bezier's y where the Bezier's x is t (x1 and x2 in 0..1 make x rise with
// the Bezier's own parameter, which is found by halving 0..1 60 times).
double curve_position(const MoveCurve &curve, double t);

// What the plug-in is given for one frame.
struct PathPlace {
    int start_key = 0;  // the path's key set as the plug-in's start key
    int end_key = -1;   // and as its end key; -1: not used, left as it is
    int select_s = 0, select_e = 0;
    int frame = 0;    // the frame number in the frame record
    int frame_n = 0;  // the record's frame count
};

// Frame n of a clip of `total` frames (-1 unknown) on the path. Between two
// keys the plug-in blends them over the selection of that stretch; before
// the first key and after the last, that key holds, as on a one-frame
// selection at the frame. An eased stretch is told as kVirtualFrames + 1
// virtual frames, and the frame is the one its eased position falls on.
// A key's own curve is that of the move leaving it; `ease` that of the rest.
PathPlace place_on_path(const std::vector<PathKey> &keys, Ease ease, int64_t n, int64_t total);
