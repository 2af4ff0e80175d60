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
    if (ease == Ease::linear) {
        p.select_s = f0;
        p.select_e = f1;
        return p;
    }
    const double t = static_cast<double>(n - f0) / (f1 - f0);
    const double v = std::round(ease_position(ease, t) * kVirtualFrames);
    p.select_s = 0;
    p.select_e = kVirtualFrames;
    p.frame = static_cast<int>(std::clamp(v, 0.0, static_cast<double>(kVirtualFrames)));
    p.frame_n = kVirtualFrames + 1;
    return p;
}
