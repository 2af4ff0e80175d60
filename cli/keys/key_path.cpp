#include "cli/keys/key_path.h"

#include <algorithm>
#include <cmath>

double ease_position(Ease ease, double t) {
    switch (ease) {
        case Ease::in:
            return t * t;
        case Ease::out:
            return 1.0 - (1.0 - t) * (1.0 - t);
        case Ease::in_out:
            return t * t * (3.0 - 2.0 * t);
        case Ease::linear:
            break;
    }
    return t;
}

namespace {
// The cubic Bezier from 0 to 1 with control values a and b, at parameter s.
double bezier_at(double a, double b, double s) {
    const double r = 1.0 - s;
    return 3.0 * r * r * s * a + 3.0 * r * s * s * b + s * s * s;
}
}  // namespace

double curve_position(const MoveCurve &curve, double t) {
    if (!curve.bezier) return ease_position(curve.ease, t);
    if (t <= 0.0 || t >= 1.0) return t <= 0.0 ? 0.0 : 1.0;  // at the keys themselves, exactly
    double low = 0.0, high = 1.0;
    for (int k = 0; k < 60; ++k) {
        const double mid = (low + high) / 2.0;
        if (bezier_at(curve.x1, curve.x2, mid) < t)
            low = mid;
        else
            high = mid;
    }
    return bezier_at(curve.y1, curve.y2, (low + high) / 2.0);
}

PathPlace place_on_path(const std::vector<PathKey> &keys, Ease ease, int64_t n, int64_t total) {
    PathPlace p;
    const int frame = static_cast<int>(n);
    p.frame = frame;
    p.frame_n = total > 0 ? static_cast<int>(total) : 0;
    const size_t last = keys.size() - 1;
    // The stretch from key i to key i + 1 takes frames f_i up to f_{i+1} - 1,
    // and the last one its end frame too.
    size_t i = 0;
    while (i + 1 < last && n >= keys[i + 1].frame) ++i;
    const bool held = keys.size() == 1 || n < keys.front().frame || n > keys.back().frame;
    if (held) {
        p.start_key = n < keys.front().frame ? 0 : static_cast<int>(last);
        p.select_s = p.select_e = frame;
        return p;
    }
    p.start_key = static_cast<int>(i);
    p.end_key = static_cast<int>(i + 1);
    const int f0 = keys[i].frame, f1 = keys[i + 1].frame;
    MoveCurve curve;
    curve.ease = ease;
    if (keys[i].curve_given) curve = keys[i].curve;
    if (!curve.bezier && curve.ease == Ease::linear) {
        p.select_s = f0;
        p.select_e = f1;
        return p;
    }
    const double t = static_cast<double>(n - f0) / (f1 - f0);
    // A curve that goes past a key stops there.
    const double v = std::round(curve_position(curve, t) * kVirtualFrames);
    p.select_s = 0;
    p.select_e = kVirtualFrames;
    p.frame = static_cast<int>(std::clamp(v, 0.0, static_cast<double>(kVirtualFrames)));
    p.frame_n = kVirtualFrames + 1;
    return p;
}
