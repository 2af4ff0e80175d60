/*
 * Builds pseudo-random test frames, each with a picture, margins, output size and place in the
 * selection. random_frame_case makes all its choices from the one CaseRandom it is given, through
 * make_picture and the small helpers. The state moves on with every draw, so a case depends on all
 * the draws before it, and adding, dropping or reordering one changes everything after it.
 */
#include "tests/plugin_file/frame_cases.h"

#include <algorithm>

#include "tests/plugin_file/check_log.h"

static short sample(int v) { return static_cast<short>(std::clamp(v, -32768, 32767)); }

std::vector<PIXEL_YC> make_picture(CaseRandom *r, int w, int h, PicturePattern pattern) {
    std::vector<PIXEL_YC> out(static_cast<size_t>(w) * h);
    // Drawn for every pattern though only kEdges uses it, so the pattern does not affect this
    // draw.
    const int block = random_in(r, 1, 9);
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            PIXEL_YC &p = out[static_cast<size_t>(row) * w + col];
            switch (pattern) {
                case kNoise:
                    // Items in braces are evaluated left to right, so the draws go to y, cb and cr
                    // in that order with any compiler.
                    p = {sample(random_in(r, -512, 4608)), sample(random_in(r, -2560, 2560)),
                         sample(random_in(r, -2560, 2560))};
                    break;
                case kSmooth: {
                    // Multiplying first keeps the ramp fine: column 7 of 8 gives 28672 / 8 = 3584.
                    const int gx = col * 4096 / w;
                    const int gy = row * 4096 / h;
                    p = {sample((gx + gy) / 2 + random_in(r, -40, 40)),
                         sample(gx - 2048 + random_in(r, -20, 20)),
                         sample(2048 - gy + random_in(r, -20, 20))};
                    break;
                }
                case kEdges: {
                    const bool on = ((col / block) + (row / block)) % 2 == 0;
                    p = {sample(on ? 4096 : 0), sample(on ? -2048 : 2048), sample(on ? 2048 : -2048)};
                    break;
                }
                default:
                    p = {sample(random_in(r, -4096, 8191)), sample(random_in(r, -4096, 4095)),
                         sample(random_in(r, -4096, 4095))};
                    break;
            }
        }
    }
    return out;
}

// About 15 in 100 sizes are tiny, 10 are exactly max and 15 lie in its upper half. max must be at
// least 12 for the result to stay within it.
static int random_size(CaseRandom *r, int max) {
    const int kind = random_in(r, 0, 99);
    if (kind < 15) return random_in(r, 1, 12);
    if (kind < 25) return max;
    if (kind < 40) return random_in(r, max / 2, max);
    return random_in(r, 8, max);
}

// One margin of `dim` pixels: mostly up to two fifths of it, sometimes zero,
// sometimes as large as the frame so that opposite margins overlap.
static void random_margin(CaseRandom *r, int dim, int *whole, int *frac) {
    const int kind = random_in(r, 0, 99);
    *whole = kind < 15 ? 0 : random_in(r, 0, kind < 90 ? dim * 2 / 5 : dim);
    *frac = kind < 15 && random_chance(r, 50) ? 0 : random_in(r, 0, 99);
}

// Output length for a retained span of about `span` pixels out of `dim`.
static int random_output(CaseRandom *r, int dim, int span, int max) {
    // Scaled lengths are not held to 1 ... max: a span of 5 at the strongest reduction gives 50 /
    // 100 = 0, and a span of 1000 enlarged 8 times gives 8000.
    const int kind = random_in(r, 0, 99);
    if (kind < 25) return dim;                                // the frame's own size
    if (kind < 35) return span;                               // about unit scale
    if (kind < 55) return span * random_in(r, 12, 80) / 10;   // enlarged 1.2 to 8 times
    if (kind < 75) return span * 10 / random_in(r, 12, 100);  // reduced 1.2 to 10 times
    return random_in(r, 1, max);                              // anything
}

FrameCase random_frame_case(CaseRandom *r, int index, int max_w, int max_h) {
    FrameCase c;
    c.name = format("random_%04d", index);
    c.w = random_size(r, max_w);
    c.h = random_size(r, max_h);
    c.picture = make_picture(r, c.w, c.h, static_cast<PicturePattern>(random_in(r, 0, kPatternCount - 1)));

    for (KeyValues &key : c.keys) {
        // Edges 0 and 1 are cut from the height, 2 and 3 from the width.
        for (int edge = 0; edge < 4; ++edge)
            random_margin(r, edge < 2 ? c.h : c.w, &key.whole[edge], &key.frac[edge]);
    }
    // Only the first key shapes the output size. Its margins may overlap, so the span is raised to
    // at least 1.
    const KeyValues &k = c.keys[0];
    c.out_w = random_output(r, c.w, std::max(1, c.w - k.whole[2] - k.whole[3]), max_w);
    c.out_h = random_output(r, c.h, std::max(1, c.h - k.whole[0] - k.whole[1]), max_h);

    c.select_s = random_in(r, 100, 5000);
    c.select_e = c.select_s + (random_chance(r, 15) ? 0 : random_in(r, 1, 400));
    const int place = random_in(r, 0, 99);
    if (place < 15) {
        // The selection starts at 100 or later, so going back up to 100 frames never gives a
        // negative number.
        c.frame = c.select_s - random_in(r, 1, 100);
    } else if (place < 30) {
        c.frame = c.select_s;
    } else if (place < 65) {
        // A frame strictly inside needs a gap of at least 2; for 100 to 101 random_in would get a
        // low bound above its high one, so the start is used.
        c.frame = c.select_e - c.select_s >= 2 ? random_in(r, c.select_s + 1, c.select_e - 1) : c.select_s;
    } else if (place < 80) {
        c.frame = c.select_e;
    } else if (place < 95) {
        c.frame = c.select_e + random_in(r, 1, 100);
    } else {
        c.frame = random_in(r, c.select_s, c.select_e);
        c.selection_reported = false;
    }
    c.second_buffer = random_chance(r, 50);
    return c;
}
