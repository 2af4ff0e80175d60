// The command line of quenfel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/y4m/y4m.h"

// One key's four margins (top, bottom, left, right): whole pixels and
// hundredths. A key given as a rectangle, WxH+X+Y, has its margins only once
// the frame's size is known (margins_of_rectangle).
struct KeyMargins {
    int whole[4] = {};
    int frac[4] = {};
    std::string given[4];  // each margin as typed, for messages
    std::string text;      // the key as given, for messages
    bool rectangle = false;
    int64_t rect[4] = {};  // width, height, x, y of the rectangle, in hundredths of a pixel
};

// How a move between two neighbouring keys runs: at an even pace, or
// starting slowly (in), ending slowly (out) or both (in_out).
enum class Ease { linear, in, out, in_out };

// The curve's name as --ease takes it ("in-out").
const char *ease_name(Ease ease);

// The curve of one move: a named one, or the cubic Bezier from (0,0) to
// (1,1) through the control points (x1, y1) and (x2, y2), as CSS writes it
// ("cubic-bezier(0.25,0.1,0.25,1)"): x is the time, y the way gone.
struct MoveCurve {
    Ease ease = Ease::linear;
    bool bezier = false;
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;
    std::string text;  // as written: "in-out", "cubic-bezier(0.25,0.1,0.25,1)"
};

// One key of a path: the frame it is on and its margins.
struct PathKey {
    int frame = 0;
    KeyMargins margins;
    std::string where;  // "--key 5:1,2,3,4" or "keys.txt:3", for messages
    // The curve of the move that leaves this key; without one, --ease's.
    bool curve_given = false;
    MoveCurve curve = {};
};

// "linear", "in-out" or "cubic-bezier(X1,Y1,X2,Y2)", with X1 and X2 in 0..1
// and Y1 and Y2 in -kCurveYMost..kCurveYMost, each with up to four
// decimals; throws a usage error behind `given` otherwise.
const int kCurveYMost = 10;
MoveCurve parse_curve(const std::string &given, const std::string &value);

struct Options {
    bool help = false;
    bool version = false;
    bool quiet = false;
    std::string demo_dir;  // --demo: no input, a built-in clip
    std::string input;
    std::string output;
    bool size_given = false;
    int out_w = 0, out_h = 0;
    KeyMargins start, end;
    bool select_given = false;
    int select_s = 0, select_e = 0;
    std::vector<PathKey> path;  // --key or --keys, frames rising; empty: --start and --end
    bool keys_file = false;     // the path came from --keys
    std::string keys_path;      // --keys FILE, a file the run reads
    Ease ease = Ease::linear;
    bool ease_given = false;
    int64_t frames = -1;  // --frames, -1 when not given
    bool range_given = false;
    int64_t range_first = 0, range_last = 0;  // --range A:B, the output frames written
    bool limits_given = false;
    int max_w = 0, max_h = 0;
    std::string plugin;  // empty: the plug-in beside the command
    std::string contact_sheet;
    std::string key_sheet;   // --key-sheet: draw the keys, render nothing
    std::string key_editor;  // --key-editor DIR: write the page for choosing keys, render nothing
    bool output_format_given = false;
    Chroma output_format = Chroma::c420jpeg;
    int threads = 0;      // --threads; 0: as default_threads() says
    std::string kernels;  // --kernels: scalar, sse2 or avx2; empty: the fastest here
};

// "T,B,L,R", or the rectangle "WxH+X+Y" (its size and top-left corner in
// source pixels), each number up to two decimals, into *key; a bad value is
// a usage error whose message starts with `given` ("--start 1,2,3,x: ").
void parse_margins(const std::string &given, const std::string &value, KeyMargins *key);

// A rectangle key's margins in a frame of frame_w x frame_h: exactly those
// of the same rectangle given as margins. A rectangle that leaves the frame
// is a usage error naming `where`, the key. Margin keys are left as they are.
void margins_of_rectangle(const std::string &where, int frame_w, int frame_h, KeyMargins *key);

// A length in hundredths of a pixel as a user types it: "1600", "160.25".
std::string hundredths_text(int64_t hundredths);
// A key's margin e (0 top, 1 bottom, 2 left, 3 right) in hundredths.
inline int64_t margin_hundredths(const KeyMargins &key, int e) {
    return int64_t{key.whole[e]} * 100 + key.frac[e];
}

// A keys file holds a line a key, some tens of bytes each. These bounds are
// far past any real one (a key on every frame of a two-hour clip at 60 fps
// takes about 13 MB) and stop a device or a wrong file before it fills memory.
const size_t kKeyLineMost = 4096;
const size_t kKeyFileMost = size_t{32} << 20;

// Parses argv, reading a --keys file; throws CliError naming the option at
// fault (usage for a bad value, failure for a file that cannot be read).
Options parse_options(int argc, char **argv);

const char *usage_text();
