/*
 * Gives the pan in two forms that have to agree: set_pan_keys moves the host's sliders and lets
 * the plug-in blend, while pan_frame computes one frame's margins outside it from the same
 * PanScenario.
 */
#include "bench/pan.h"

#include "filter/key_crop.h"

const PanScenario kPan = {
    {"P1 pan and zoom 1920x1080 -> 1920x1080, 120 frames", 1920, 1080, 1920, 1080, 0, 0, 0, 0},
    {420.37, 60.25, 180.50, 40.75},
    120};

namespace {

// The start key where a = 0, the end key where b = 0.
double blend(double start, double end, double a, double b) {
    return (b * held_margin(start) + a * held_margin(end)) / (a + b);
}

}  // namespace

Scenario pan_frame(const PanScenario &p, int n) {
    Scenario s = p.start;
    for (double *m : {&s.left, &s.right, &s.top, &s.bottom}) *m = held_margin(*m);
    // Here a and b would both be 0 and blend would divide by 0.
    if (p.frames == 1) return s;  // a one-frame selection shows the start key
    const double a = n;
    // For kPan's frame 60, a is 60 and b is 59, so left is 60 * 420.37 / 119, about 211.95.
    const double b = p.frames - 1 - n;
    s.left = blend(p.start.left, p.end.left, a, b);
    s.right = blend(p.start.right, p.end.right, a, b);
    s.top = blend(p.start.top, p.end.top, a, b);
    s.bottom = blend(p.start.bottom, p.end.bottom, a, b);
    return s;
}

void set_pan_keys(const PanScenario &p, StandInHost *host) {
    const Scenario &s = p.start;
    set_key(host, 0, s.left, s.right, s.top, s.bottom);
    set_key(host, 1, p.end.left, p.end.right, p.end.top, p.end.bottom);
    move_slider(host, TRACK_WIDTH, s.out_w);
    move_slider(host, TRACK_HEIGHT, s.out_h);
    host->select_s = 0;
    host->select_e = p.frames - 1;
}
