// Frames as the host hands them over: a picture, its place in the selection,
// the two keys and the output size that the sliders are moved to first.
#pragma once

#include <string>
#include <vector>

#include "host/host_abi.h"
#include "tests/plugin_file/case_random.h"

// One key as the margin sliders set it: whole pixels and hundredths of
// top, bottom, left and right.
struct KeyValues {
    int whole[4];
    int frac[4];
};

struct FrameCase {
    std::string name;
    int w = 0;
    int h = 0;
    std::vector<PIXEL_YC> picture;  // w x h, row by row
    int frame = 0;
    int select_s = 0;
    int select_e = 0;
    bool selection_reported = true;
    KeyValues keys[2] = {};
    int out_w = 0;
    int out_h = 0;
    bool second_buffer = false;  // hand the frame over in the host's other buffer
};

enum PicturePattern { kNoise, kSmooth, kEdges, kExtreme, kPatternCount };

// A w x h picture of the given pattern; negative chroma in every pattern, and
// values beyond the nominal range in kNoise and kExtreme.
std::vector<PIXEL_YC> make_picture(CaseRandom *r, int w, int h, PicturePattern pattern);

// A random frame for a host whose frames are at most max_w x max_h: sizes from
// 1 pixel to the largest, sub-pixel keys (sometimes overlapping margins),
// enlargements and reductions, and frames before, at the ends of, inside and
// after the selection.
FrameCase random_frame_case(CaseRandom *r, int index, int max_w, int max_h);
