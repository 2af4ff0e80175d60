#include "cli/picture/demo_clip.h"

#include <cmath>
#include <memory>

#include "cli/cli_error.h"

namespace {

const double kPi = 3.14159265358979323846;

struct Rgb {
    double r, g, b;
};

// BT.709 studio range: the card is HD.
void rgb_to_ycbcr(const Rgb &c, uint8_t *y, uint8_t *cb, uint8_t *cr) {
    const double yl = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    auto put = [](double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); };
    *y = put(16 + 219 * yl);
    *cb = put(128 + 224 * (c.b - yl) / 1.8556);
    *cr = put(128 + 224 * (c.r - yl) / 1.5748);
}

// The card in unit coordinates u (0..w) and v (0..h), supersampled by the
// caller where edges are hard.
Rgb card_at(double u, double v, int w, int h) {
    const double s = h / 720.0;  // the layout is drawn for 1280 x 720
    const double x = u / s, y = v / s, cw = w / s;
    // Fine lines: a band of vertical then horizontal line pairs, period 2 to 8.
    if (y >= 40 && y < 160) {
        static const int periods[5] = {2, 3, 4, 6, 8};
        const int group = static_cast<int>(x / (cw / 10));
        const int period = periods[group % 5];
        const bool vertical = group < 5;
        const double t = vertical ? u : v;
        const double phase = std::fmod(t, period * s) / (period * s);
        const double ink = phase < 0.5 ? 0.9 : 0.1;
        return {ink, ink, ink};
    }
    // Zone plate: a chirp whose frequency reaches half the sampling rate at its rim.
    const double zx = x - 330, zy = y - 400, zr = 190;
    if (zx * zx + zy * zy < zr * zr) {
        const double k = kPi / (2 * zr * s);
        const double g = 0.5 + 0.4 * std::cos(k * (zx * zx + zy * zy) * s * s);
        return {g, g, g};
    }
    // Star: 36 wedges, so the edges run at every angle.
    const double sx = x - (cw - 330), sy = y - 400;
    if (sx * sx + sy * sy < 190.0 * 190.0) {
        const double a = std::atan2(sy, sx);
        const bool dark = static_cast<int>(std::floor(a / (2 * kPi) * 36 + 36)) % 2;
        return dark ? Rgb{0.08, 0.08, 0.1} : Rgb{0.92, 0.92, 0.9};
    }
    // Colour patches along the bottom.
    if (y >= 620 && y < 700) {
        static const Rgb patches[8] = {{0.75, 0.75, 0.75}, {0.75, 0.75, 0}, {0, 0.75, 0.75}, {0, 0.75, 0},
                                       {0.75, 0, 0.75},    {0.75, 0, 0},    {0, 0, 0.75},    {0.8, 0.6, 0.5}};
        const int i = static_cast<int>(x / (cw / 8));
        return patches[i < 0 ? 0 : i > 7 ? 7 : i];
    }
    // A soft diagonal gradient behind everything.
    const double g = 0.35 + 0.2 * (x / cw) * (y / 720);
    return {g, g, g + 0.05};
}

}  // namespace

void draw_test_card(int w, int h, Y4mFrame *frame) {
    frame->sizes = plane_sizes(w, h, Chroma::c444);
    frame->data.resize(frame->sizes.frame_bytes());
    const int n = 4;  // 4 x 4 samples per pixel against aliasing at the hard edges
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            Rgb sum{0, 0, 0};
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    const Rgb s = card_at(c + (i + 0.5) / n, r + (j + 0.5) / n, w, h);
                    sum.r += s.r;
                    sum.g += s.g;
                    sum.b += s.b;
                }
            }
            const double k = 1.0 / (n * n);
            const size_t at = static_cast<size_t>(r) * w + c;
            rgb_to_ycbcr({sum.r * k, sum.g * k, sum.b * k}, frame->y() + at, frame->cb() + at,
                         frame->cr() + at);
        }
    }
}

void demo_source(int w, int h, int64_t frames, ClipSource *source) {
    source->name = "the demo clip";
    source->header = Y4mHeader{};
    source->header.width = w;
    source->header.height = h;
    source->header.chroma = Chroma::c444;
    source->header.rate = "F24:1";
    source->header.interlace = "Ip";
    source->header.aspect = "A1:1";
    source->frame_count = frames;
    auto card = std::make_shared<Y4mFrame>();
    draw_test_card(w, h, card.get());
    auto sent = std::make_shared<int64_t>(0);
    source->next = [card, sent, frames](Y4mFrame *frame) {
        if (*sent >= frames) return false;
        ++*sent;
        *frame = *card;
        return true;
    };
}

void apply_demo_defaults(Options *o, const std::string &dir) {
    if (!o->size_given) {
        o->out_w = 640;
        o->out_h = 360;
        o->size_given = true;
    }
    // Unless the command line gave keys: from the whole card to a close-up of
    // the zone plate at frame 40 and on to a 3x close-up of the star at the
    // last frame, eased in and out at each key.
    const bool moves_given = !o->start.text.empty() || !o->end.text.empty() || o->select_given;
    if (o->path.empty() && !moves_given) {
        const struct {
            int frame;
            const char *margins;
        } keys[3] = {{0, "0,0,0,0"},
                     {40, "265.25,184.75,90.5,709.5"},
                     {kDemoFrames - 1, "280.25,200.75,736.83,116.84"}};
        for (const auto &k : keys) {
            PathKey key{k.frame, {}, "the demo's key at frame " + std::to_string(k.frame)};
            parse_margins(key.where + ": ", k.margins, &key.margins);
            o->path.push_back(key);
        }
        if (!o->ease_given) o->ease = Ease::in_out;
    }
    if (o->ease_given && o->path.empty())
        usage_error(
            "--ease applies to a path of keys: give them with --key or --keys, or no --start, "
            "--end or --select");
    if (o->path.empty() && o->start.text.empty())
        parse_margins("the demo's start key: ", "0,0,0,0", &o->start);
    if (o->path.empty() && o->end.text.empty())
        parse_margins("the demo's end key: ", "280.25,200.75,736.83,116.84", &o->end);
    if (!o->output_format_given) {
        o->output_format = Chroma::c420jpeg;
        o->output_format_given = true;
    }
    o->output = dir + "/demo.y4m";
    if (o->contact_sheet.empty()) o->contact_sheet = dir + "/demo.png";
}
