// The built-in clip of --demo: a still test card made in code (fine lines, a
// zone plate, a star of edges at every angle, colour patches), which the
// default pan and zoom then travels across.
#pragma once

#include <cstdint>

#include "cli/clip_source.h"
#include "cli/options.h"

const int kDemoW = 1280;
const int kDemoH = 720;
const int kDemoFrames = 96;

// Draws the card at w x h as an 8-bit 4:4:4 frame.
void draw_test_card(int w, int h, Y4mFrame *frame);

// A clip of `frames` copies of the card, 24 frames a second.
void demo_source(int w, int h, int64_t frames, ClipSource *source);

// The demo's path (three keys, eased in and out) or pan and zoom, output size and file names inside `dir`,
// unless the command line set them.
void apply_demo_defaults(Options *o, const std::string &dir);
