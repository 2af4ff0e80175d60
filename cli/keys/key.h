// A key: the four margins of the picture a frame keeps, as typed (margins
// T,B,L,R or a rectangle WxH+X+Y), and the curve of a move between keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/keys/frame_word.h"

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

// The curve of that name; false for a name that is none.
bool ease_named(const std::string &name, Ease *ease);

// The curve of one move: a named one, or the cubic Bezier from (0,0) to
// (1,1) through the control points (x1, y1) and (x2, y2), as CSS writes it
// ("cubic-bezier(0.25,0.1,0.25,1)"): x is the time, y the way gone.
struct MoveCurve {
    Ease ease = Ease::linear;
    bool bezier = false;
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;
    std::string text;  // as written: "in-out", "cubic-bezier(0.25,0.1,0.25,1)"
};

// "linear", "in-out" or "cubic-bezier(X1,Y1,X2,Y2)", with X1 and X2 in 0..1
// and Y1 and Y2 in -kCurveYMost..kCurveYMost, each with up to four
// decimals; a usage error whose message starts with `given` otherwise.
const int kCurveYMost = 10;
MoveCurve parse_curve(const std::string &given, const std::string &value);

// One key of a path: the frame it is on and its margins.
struct PathKey {
    int frame = 0;
    KeyMargins margins;
    std::string where;  // "--key 5:1,2,3,4" or "keys.txt:3", for messages
    // "end" or a time ("2.5s", "1:02.5") as typed, which place_key_frames
    // turns into `frame` on the clip.
    FrameWord frame_word = {};
    // The curve of the move that leaves this key; without one, --ease's.
    bool curve_given = false;
    MoveCurve curve = {};
};

// "T,B,L,R", or the rectangle "WxH+X+Y" (its size and top-left corner in
// source pixels), each number up to two decimals, into *key; a bad value is
// a usage error whose message starts with `given` ("--start 1,2,3,x: ").
void parse_margins(const std::string &given, const std::string &value, KeyMargins *key);

// A key's frame: digits, from 0, up to the largest int; `end`, the clip's
// last frame; or a time from the clip's start, seconds ("2.5s") or minutes
// and seconds ("1:02.5", "1:00:02.5"), to a thousandth. Anything else is a
// usage error whose message starts with `given`.
void parse_key_frame(const std::string &given, const std::string &text, PathKey *key);

// Turns each key's `end` or time into its frame on the clip, then checks
// the frames rise. What the clip does not say is a usage error naming the
// key and what is missing.
void place_key_frames(std::vector<PathKey> *keys, const ClipTiming &clip);

// Key frames rise, or a usage error names the first that does not.
void check_key_frames_rise(const std::vector<PathKey> &keys);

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

// "WxH+X+Y" of the rectangle the key keeps in a frame of w x h.
std::string rectangle_text(const KeyMargins &m, int w, int h);
