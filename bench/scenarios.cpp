/*
 * Generates the test pictures, turns margins into slider moves, predicts the margins of each pan
 * frame and runs the timing loop. set_key and held_margin must split a margin into hundredths in
 * the same way, or the predicted frames no longer match what the sliders set. All timing ends in
 * time_frames: time_runs passes one contender to time_interleaved, which treats each contender as
 * a sequence of one frame.
 */
#include "bench/scenarios.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

#include "filter/key_crop.h"

// S1 keeps 1920 - 200 = 1720 by 1080 - 100 = 980 pixels and enlarges them to full size; its
// fractional margins make the crop start between pixels.
const Scenario kScenarios[4] = {
    {"S1 pan/zoom crop 1920x1080 -> 1920x1080", 1920, 1080, 1920, 1080, 100.25, 99.75, 50.50, 49.50},
    {"S2 reduction 1920x1080 -> 1280x720", 1920, 1080, 1280, 720, 0, 0, 0, 0},
    {"S3 enlargement 1280x720 -> 1920x1080", 1280, 720, 1920, 1080, 0, 0, 0, 0},
    {"S4 4K down 3840x2160 -> 1920x1080", 3840, 2160, 1920, 1080, 200, 200, 100, 100},
};

// The same seed repeats the same picture with a given standard library. Noise is drawn for y, cb
// and cr in turn, pixel by pixel, so changing that order changes the picture and its digest.
std::vector<PIXEL_YC> make_picture(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-120, 120);
    std::vector<PIXEL_YC> out(static_cast<size_t>(w) * h);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            // Stays within -1.3 to 1.3, so y can reach 2048 + 1950 + 120 = 4118 and needs its
            // clamp.
            const double detail =
                std::sin(c * 0.031) * std::cos(r * 0.027) + 0.3 * std::sin((c + 2 * r) * 0.19);
            PIXEL_YC &p = out[static_cast<size_t>(r) * w + c];
            p.y =
                static_cast<short>(std::clamp(2048 + static_cast<int>(1500 * detail) + noise(rng), 0, 4096));
            p.cb = static_cast<short>(std::clamp(static_cast<int>(-1400 * detail) + noise(rng), -2048, 2048));
            p.cr = static_cast<short>(std::clamp(
                static_cast<int>(1600 * std::cos(c * 0.011 + r * 0.02)) + noise(rng), -2048, 2048));
        }
    }
    return out;
}

void set_key(StandInHost *host, int key, double left, double right, double top, double bottom) {
    const struct {
        int whole, frac;
        double margin;
    } edges[] = {{TRACK_TOP, TRACK_TOP_FRAC, top},
                 {TRACK_BOTTOM, TRACK_BOTTOM_FRAC, bottom},
                 {TRACK_LEFT, TRACK_LEFT_FRAC, left},
                 {TRACK_RIGHT, TRACK_RIGHT_FRAC, right}};
    // The switch moves first so that the margin moves after it apply to the chosen key.
    move_slider(host, TRACK_SWITCH, key);
    for (const auto &e : edges) {
        // Rounds instead of truncating, since a product such as 420.37 * 100 may land just below
        // the whole number. 100.25 gives 10025, split into 100 and 25.
        const int hundredths = static_cast<int>(std::lround(e.margin * 100));
        move_slider(host, e.whole, hundredths / 100);
        move_slider(host, e.frac, hundredths % 100);
    }
}

double held_margin(double margin) {
    const int hundredths = static_cast<int>(std::lround(margin * 100));
    // Adds the two slider parts separately, because dividing the hundredths by 100 could differ in
    // the last bit.
    return static_cast<double>(hundredths / 100) + static_cast<double>(hundredths % 100) * 0.01;
}

void set_keys(const Scenario &s, StandInHost *host) {
    for (int key = 0; key < 2; ++key) set_key(host, key, s.left, s.right, s.top, s.bottom);
    move_slider(host, TRACK_WIDTH, s.out_w);
    move_slider(host, TRACK_HEIGHT, s.out_h);
}

const PanScenario kPan = {
    {"P1 pan and zoom 1920x1080 -> 1920x1080, 120 frames", 1920, 1080, 1920, 1080, 0, 0, 0, 0},
    {420.37, 60.25, 180.50, 40.75},
    120};

namespace {

// The start key where a = 0, the end key where b = 0.
double blend(double start, double end, double a, double b) {
    // a + b must not be zero; pan_frame returns before calling this for a single frame.
    return (b * held_margin(start) + a * held_margin(end)) / (a + b);
}

}  // namespace

Scenario pan_frame(const PanScenario &p, int n) {
    Scenario s = p.start;
    // These rounded margins are the result for a one-frame selection. Longer ones overwrite them
    // from p.start, as blend does its own rounding.
    for (double *m : {&s.left, &s.right, &s.top, &s.bottom}) *m = held_margin(*m);
    if (p.frames == 1) return s;  // a one-frame selection shows the start key
    const double a = n;
    // For frame 30 of 120, a = 30 and b = 89, so a left margin going from 0 to 420.37 becomes 30 *
    // 420.37 / 119, about 105.98.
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
    // The end is inclusive, so 120 frames give 119, the same as a + b in pan_frame.
    host->select_e = p.frames - 1;
}

std::vector<Timing> time_frames(int reps, int frames, const std::vector<FrameContender> &contenders) {
    // Three divided by frames, rounded up: one frame gets 3 rounds, two get 2, and 120 get 1.
    // frames must be at least 1.
    for (int n = 0; n < (3 + frames - 1) / frames; ++n) {
        for (int f = 0; f < frames; ++f) {
            for (const FrameContender &c : contenders) {
                c.prepare(f);
                c.run(f);
            }
        }
    }
    // Starts at zero because each round sums its frames here. reps must be at least 1, as the
    // minimum and median are read from these vectors.
    std::vector<std::vector<double>> ms(contenders.size(), std::vector<double>(reps));
    for (int n = 0; n < reps; ++n) {
        for (int f = 0; f < frames; ++f) {
            for (size_t k = 0; k < contenders.size(); ++k) {
                contenders[k].prepare(f);
                // The clock is read after prepare, which keeps loading the picture out of the
                // figure.
                const auto t0 = std::chrono::steady_clock::now();
                contenders[k].run(f);
                const auto t1 = std::chrono::steady_clock::now();
                ms[k][n] += std::chrono::duration<double, std::milli>(t1 - t0).count();
            }
        }
    }
    std::vector<Timing> timings;
    for (std::vector<double> &m : ms) {
        for (double &round : m) round /= frames;
        // Sorting puts the minimum first and the median at size / 2: index 15 of 31 runs, or the
        // upper of the two middle values when the count is even.
        std::sort(m.begin(), m.end());
        timings.push_back({m.front(), m[m.size() / 2]});
    }
    return timings;
}

std::vector<Timing> time_interleaved(int reps, const std::vector<Contender> &contenders) {
    // The wrappers hold references to the caller's contenders, which stay alive until time_frames
    // returns.
    std::vector<FrameContender> one_frame;
    for (const Contender &c : contenders)
        one_frame.push_back({[&c](int) { c.prepare(); }, [&c](int) { c.run(); }});
    return time_frames(reps, 1, one_frame);
}

Timing time_runs(int reps, const std::function<void()> &prepare, const std::function<void()> &run) {
    return time_interleaved(reps, {{prepare, run}})[0];
}

std::string cell(const Timing &t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f (min %.2f)", t.median_ms, t.min_ms);
    return buf;
}
