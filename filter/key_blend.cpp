/*
 * Turns the two key settings into one frame's margins, weighted by the frame's distances a and b
 * from the ends of the selection.
 */
#include "filter/key_crop.h"

KEY_CROP key_crop[2];

// 12 and 50 give 12.5 pixels.
static double edge(int32_t whole, int32_t frac) {
    return static_cast<double>(whole) + static_cast<double>(frac) * 0.01;
}

static FRAME_MARGINS key_margins(const KEY_CROP *key) {
    FRAME_MARGINS m;
    m.top = edge(key->top, key->top_frac);
    m.bottom = edge(key->bottom, key->bottom_frac);
    m.left = edge(key->left, key->left_frac);
    m.right = edge(key->right, key->right_frac);
    return m;
}

// (b * e0 + a * e1) / (a + b): e0 holds at a = 0, e1 at b = 0.
static double blend(double e0, double e1, double a, double b, double a_plus_b) {
    // With e0 = 10, e1 = 20, a = 1 and b = 3 this is (30 + 20) / 4 = 12.5.
    return (b * e0 + a * e1) / a_plus_b;
}

FRAME_MARGINS blend_margins(int64_t a, int64_t b) {
    if (a < 0 || b < 0) return FRAME_MARGINS{0.0, 0.0, 0.0, 0.0};
    const FRAME_MARGINS start = key_margins(&key_crop[0]);
    // Must come before the blend, which would divide by a sum of zero.
    if (a == 0 && b == 0) return start;
    const FRAME_MARGINS end = key_margins(&key_crop[1]);
    const double da = static_cast<double>(a);
    const double db = static_cast<double>(b);
    const double sum = static_cast<double>(a + b);
    FRAME_MARGINS m;
    m.top = blend(start.top, end.top, da, db, sum);
    m.bottom = blend(start.bottom, end.bottom, da, db, sum);
    m.left = blend(start.left, end.left, da, db, sum);
    m.right = blend(start.right, end.right, da, db, sum);
    return m;
}
