/*
 * Turns the text of a key into numbers and back: margins or a rectangle, the frame a key sits on,
 * and the curve of the move leaving it. Pixel sizes are read as integer hundredths, so the
 * arithmetic on them is exact. Two things wait for the clip: a rectangle becomes margins in
 * margins_of_rectangle once the frame size is known, and `end` or a time becomes a frame in
 * place_key_frames. Until then KeyMargins and PathKey carry the typed form beside the fields still
 * to be filled. Bad input ends in usage_error, with a message that starts with the caller's
 * `given` or `where`.
 */
#include "cli/keys/key.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "cli/cli_error.h"
#include "cli/shown_text.h"
#include "cli/typed_number.h"
#include "cli/y4m/y4m.h"

namespace {

// The curves by the names --ease takes.
struct EaseName {
    const char *name;
    Ease ease;
};
// Read in both directions, by ease_name and ease_named. An Ease without a row here would be shown
// as "linear" and could not be typed.
const EaseName kEaseNames[] = {
    {"linear", Ease::linear}, {"in", Ease::in}, {"out", Ease::out}, {"in-out", Ease::in_out}};

// What may be wrong with a number of pixels.
enum class PixelsFault { none, not_a_number, negative, too_large };

// "12", "12.5" or "12.05": whole pixels and hundredths, no sign, no
// exponent, at most kMaxSide (no frame is larger).
PixelsFault parse_pixels(const std::string &s, int64_t *hundredths) {
    const size_t dot = s.find('.');
    int64_t whole = 0;
    if (!parse_int(s.substr(0, dot), kMaxSide, &whole))
        return has_negative(s) ? PixelsFault::negative : PixelsFault::not_a_number;
    int64_t frac = 0;
    if (dot != std::string::npos) {
        const std::string digits = s.substr(dot + 1);
        if (digits.empty() || digits.size() > 2) return PixelsFault::not_a_number;
        for (char c : digits)
            if (c < '0' || c > '9') return PixelsFault::not_a_number;
        // One digit counts tenths and two count hundredths: "12.5" gives 50 and "12.05" gives 5.
        frac = (digits[0] - '0') * 10 + (digits.size() > 1 ? digits[1] - '0' : 0);
    }
    *hundredths = whole * 100 + frac;
    // Checked again with the fraction added, since kMaxSide itself passes as a whole part but
    // kMaxSide and .01 is past the limit.
    return *hundredths > int64_t{kMaxSide} * 100 ? PixelsFault::too_large : PixelsFault::none;
}

// The message for a number that parse_pixels refused, `what` naming it;
// `negative` says why it cannot be and `expected` what is.
std::string pixels_fault_text(PixelsFault fault, const std::string &what, const std::string &typed,
                              const char *negative, const char *expected) {
    // Callers test for PixelsFault::none first; it has no wording here and would come out as "is
    // not a number".
    if (fault == PixelsFault::too_large)
        return what + " " + shown(typed) + " is outside the range 0 to " + std::to_string(kMaxSide) +
               ", the largest frame side quenfel reads";
    const std::string quoted = what + " \"" + shown(typed) + "\"";
    if (fault == PixelsFault::negative) return quoted + " is negative: " + negative;
    return quoted + " is not a number of pixels with up to two decimals" + expected;
}

// "WxH+X+Y" in hundredths; false unless the value has that shape.
bool parse_rectangle(const std::string &given, const std::string &value, KeyMargins *key) {
    const size_t x = value.find('x'), plus = value.find('+');
    // Returning false hands the value to the margins reader. Past this point the value counts as a
    // rectangle, so a bad number raises a rectangle's error instead of a complaint about margins.
    if (x == std::string::npos || plus == std::string::npos || plus < x) return false;
    const size_t plus2 = value.find('+', plus + 1);
    // "1280x720+320+180" splits at 4, 8 and 12 into 1280, 720, 320 and 180. Without a second plus,
    // the third part takes the rest and the fourth stays empty for parse_pixels to judge; a
    // further plus stays inside the fourth part.
    const std::string parts[4] = {
        value.substr(0, x), value.substr(x + 1, plus - x - 1),
        value.substr(plus + 1, plus2 == std::string::npos ? plus2 : plus2 - plus - 1),
        plus2 == std::string::npos ? "" : value.substr(plus2 + 1)};
    const char *names[4] = {"width", "height", "x", "y"};
    for (int k = 0; k < 4; ++k) {
        const PixelsFault fault = parse_pixels(parts[k], &key->rect[k]);
        if (fault != PixelsFault::none)
            usage_error(given +
                        pixels_fault_text(fault, std::string("the rectangle's ") + names[k], parts[k],
                                          "the rectangle lies inside the frame, measured from its top left",
                                          ": WxH+X+Y expected, such as 1280x720+320+180"));
        // Only width and height must be above 0; an x or y of 0 is the frame's own edge.
        if (k < 2 && key->rect[k] == 0) usage_error(given + "the rectangle's " + names[k] + " is 0");
    }
    // Set only after all four numbers pass. `whole`, `frac` and `given` are still unfilled for
    // such a key until margins_of_rectangle runs.
    key->rectangle = true;
    key->text = value;
    return true;
}

}  // namespace

void parse_margins(const std::string &given, const std::string &value, KeyMargins *key) {
    if (parse_rectangle(given, value, key)) return;
    std::vector<std::string> parts;
    size_t pos = 0;
    // Empty pieces are kept, so "1,,3,4" still counts four values and the error names the bottom
    // margin, while a trailing comma adds a fifth value.
    for (;;) {
        const size_t comma = value.find(',', pos);
        parts.push_back(value.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    const char *names[4] = {"top", "bottom", "left", "right"};
    if (parts.size() != 4)
        usage_error(given + "four margins T,B,L,R or a rectangle WxH+X+Y expected, got " +
                    std::to_string(parts.size()) + " values");
    for (int k = 0; k < 4; ++k) {
        key->given[k] = parts[k];
        int64_t hundredths = 0;
        const PixelsFault fault = parse_pixels(parts[k], &hundredths);
        if (fault != PixelsFault::none)
            usage_error(given + pixels_fault_text(
                                    fault, std::string("the ") + names[k] + " margin", parts[k],
                                    "margins are measured inwards from each edge and cannot be negative",
                                    " (such as 12 or 12.25)"));
        // 12.25 arrives as 1225 and is stored as 12 and 25; margin_hundredths joins them again.
        key->whole[k] = static_cast<int>(hundredths / 100);
        key->frac[k] = static_cast<int>(hundredths % 100);
    }
    key->text = value;
}

std::string hundredths_text(int64_t hundredths) {
    // The sign is printed separately, because dividing -50 by 100 gives 0 and would lose it; -50
    // comes out as "-0.5". Trailing zeros are dropped: 16000 is "160", 16050 is "160.5", 16025 is
    // "160.25".
    const int64_t v = hundredths < 0 ? -hundredths : hundredths;
    char text[32];
    if (v % 100 == 0)
        std::snprintf(text, sizeof text, "%s%lld", hundredths < 0 ? "-" : "",
                      static_cast<long long>(v / 100));
    else if (v % 10 == 0)
        std::snprintf(text, sizeof text, "%s%lld.%lld", hundredths < 0 ? "-" : "",
                      static_cast<long long>(v / 100), static_cast<long long>(v % 100 / 10));
    else
        std::snprintf(text, sizeof text, "%s%lld.%02lld", hundredths < 0 ? "-" : "",
                      static_cast<long long>(v / 100), static_cast<long long>(v % 100));
    return text;
}

// In a 1920x1080 frame, 1280x720+320+180 gives 180 top and bottom (1080 - 180 - 720) and 320 left
// and right (1920 - 320 - 1280). `rect` is left untouched, so a later call with another frame size
// works the margins out afresh.
void margins_of_rectangle(const std::string &where, int frame_w, int frame_h, KeyMargins *key) {
    if (!key->rectangle) return;
    const int64_t w = key->rect[0], h = key->rect[1], x = key->rect[2], y = key->rect[3];
    // Top, bottom, left, right, in hundredths.
    const int64_t margins[4] = {y, int64_t{frame_h} * 100 - y - h, x, int64_t{frame_w} * 100 - x - w};
    // Only bottom and right can be negative, since x and y were read without a sign. When both
    // are, the message reports the x overrun.
    if (margins[1] < 0 || margins[3] < 0)
        usage_error(where + ": the rectangle " + shown(key->text) + " leaves the " + std::to_string(frame_w) +
                    "x" + std::to_string(frame_h) + " frame: it reaches " +
                    (margins[3] < 0 ? "x " + hundredths_text(x + w) : "y " + hundredths_text(y + h)));
    for (int e = 0; e < 4; ++e) {
        key->whole[e] = static_cast<int>(margins[e] / 100);
        key->frac[e] = static_cast<int>(margins[e] % 100);
        key->given[e] = hundredths_text(margins[e]);
    }
}

void parse_key_frame(const std::string &given, const std::string &text, PathKey *key) {
    int64_t number = 0;
    parse_frame_text(given, text, &number, &key->frame_word);
    // An empty word is the sign that a plain number was typed. Otherwise `frame` is not yet
    // meaningful and must not be used before place_key_frames.
    if (key->frame_word.text.empty()) key->frame = static_cast<int>(number);
}

void place_key_frames(std::vector<PathKey> *keys, const ClipTiming &clip) {
    for (PathKey &k : *keys) {
        if (k.frame_word.text.empty()) continue;
        const int64_t frame = frame_of_word(k.frame_word, k.where, clip);
        k.frame = static_cast<int>(frame);
        // Added after frame_of_word has used the plain name, so later messages show both forms,
        // such as "2.5s" and frame 60 at 24 frames a second.
        k.where += " (frame " + std::to_string(frame) + ")";
        // Clearing the word marks the key as placed: the check below now compares it, and a second
        // call passes over it.
        k.frame_word = {};
    }
    check_key_frames_rise(*keys);
}

// A pair with a frame still unknown is skipped, so this can run before the clip is known and again
// from place_key_frames. Equal frames are refused too; place_on_path divides by the distance
// between neighbouring keys and relies on it not being 0.
void check_key_frames_rise(const std::vector<PathKey> &keys) {
    for (size_t i = 1; i < keys.size(); ++i) {
        if (!keys[i].frame_word.text.empty() || !keys[i - 1].frame_word.text.empty()) continue;
        if (keys[i].frame <= keys[i - 1].frame)
            usage_error(keys[i].where + ": frame " + std::to_string(keys[i].frame) +
                        " does not come after the key before it, at frame " +
                        std::to_string(keys[i - 1].frame) + " (" + keys[i - 1].where +
                        "): key frames must rise");
    }
}

const char *ease_name(Ease ease) {
    for (const EaseName &n : kEaseNames)
        if (n.ease == ease) return n.name;
    return "linear";
}

// `*ease` is written only on a match, so a caller's default survives a miss.
bool ease_named(const std::string &name, Ease *ease) {
    for (const EaseName &n : kEaseNames)
        if (name == n.name) {
            *ease = n.ease;
            return true;
        }
    return false;
}

namespace {

// "0.25", "-0.5" or "1": a number with up to four decimals, within
// -most..most (0..most when `signed_ok` is false); throws behind `given`.
double parse_curve_number(const std::string &given, const std::string &name, const std::string &text,
                          bool signed_ok, int most) {
    const bool minus = !text.empty() && text[0] == '-';
    const std::string digits = minus ? text.substr(1) : text;
    const size_t dot = digits.find('.');
    const std::string whole = digits.substr(0, dot),
                      frac = dot == std::string::npos ? "" : digits.substr(dot + 1);
    const auto all_digits = [](const std::string &s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
    };
    const std::string range = signed_ok ? std::to_string(-most) + " to " + std::to_string(most) : "0 to 1";
    // Digits are needed on both sides of a point, so ".5" and "1." are refused, as are a plus
    // sign, spaces and exponents.
    if (!all_digits(whole) || (dot != std::string::npos && (!all_digits(frac) || frac.size() > 4)))
        usage_error(given + "the curve's " + name + " \"" + shown(text) +
                    "\" is not a number with up to four decimals, from " + range);
    // Drops leading zeros so they don't count towards the length below: "007" becomes "7". The min
    // keeps the last digit of an all-zero number, so stoll never gets an empty string.
    const std::string significant = whole.substr(std::min(whole.find_first_not_of('0'), whole.size() - 1));
    int64_t scaled = 0, scale = 1;
    // Six digits and four decimals fit easily in 64 bits. A longer number skips the conversion and
    // takes 1e9, which the range check below refuses. "0.25" becomes 25 over 100.
    if (significant.size() <= 6) {
        scaled = std::stoll(significant);
        for (char c : frac) {
            scaled = scaled * 10 + (c - '0');
            scale *= 10;
        }
    }
    // The exact decimal, rounded once to a double, as the page reads it.
    const double v = significant.size() > 6 ? 1e9 : static_cast<double>(scaled) / static_cast<double>(scale);
    // "-0" is let through for a time, as its value is still 0.
    if (minus && !signed_ok && v != 0)
        usage_error(given + "the curve's " + name + " " + shown(text) + " is negative: " + name +
                    " is the move's time, from 0 to 1");
    // `v` is the size without its sign, so one comparison covers both ends: -10.5 is refused as
    // 10.5 is. A time is held to 1 whatever `most` is.
    if (v > (signed_ok ? most : 1))
        usage_error(given + "the curve's " + name + " " + shown(text) + " is outside the range " + range +
                    (signed_ok ? "" : ": " + name + " is the move's time"));
    return minus ? -v : v;
}

}  // namespace

MoveCurve parse_curve(const std::string &given, const std::string &value) {
    MoveCurve c;
    c.text = value;
    if (ease_named(value, &c.ease)) return c;
    const std::string open = "cubic-bezier(";
    const std::string expected =
        "a move's curve expected after the key: linear, in, out, in-out or cubic-bezier(X1,Y1,X2,Y2), such "
        "as cubic-bezier(0.25,0.1,0.25,1)";
    // The closing parenthesis must come after the whole opening text, which keeps the length of
    // `inner` below from wrapping under zero.
    if (value.compare(0, open.size(), open) != 0 || value.size() < open.size() + 1 || value.back() != ')')
        usage_error(given + expected);
    std::vector<std::string> parts;
    const std::string inner = value.substr(open.size(), value.size() - open.size() - 1);
    for (size_t at = 0;;) {
        const size_t comma = inner.find(',', at);
        // With no comma left, the count is far larger than the text and substr stops at the end.
        // Spaces are not trimmed, so one after a comma is refused as part of the number.
        parts.push_back(inner.substr(at, comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    if (parts.size() != 4)
        usage_error(given + "cubic-bezier(X1,Y1,X2,Y2) takes four numbers, got " +
                    std::to_string(parts.size()));
    const char *names[] = {"x1", "y1", "x2", "y2"};
    double v[4];
    // Odd places are y1 and y2, which may be negative or pass 1. x1 and x2 stay within 0 to 1,
    // which curve_position needs to find the time by halving.
    for (int k = 0; k < 4; ++k) v[k] = parse_curve_number(given, names[k], parts[k], k % 2 == 1, kCurveYMost);
    c.bezier = true;
    c.x1 = v[0];
    c.y1 = v[1];
    c.x2 = v[2];
    c.y2 = v[3];
    return c;
}

// The reverse of margins_of_rectangle: margins 180,180,320,320 in 1920x1080 read 1280x720+320+180.
// A rectangle key must have been through that method first, or its zero margins would describe the
// whole frame.
std::string rectangle_text(const KeyMargins &m, int w, int h) {
    const int64_t left = margin_hundredths(m, 2), top = margin_hundredths(m, 0);
    const int64_t width = int64_t{w} * 100 - left - margin_hundredths(m, 3);
    const int64_t height = int64_t{h} * 100 - top - margin_hundredths(m, 1);
    return hundredths_text(width) + "x" + hundredths_text(height) + "+" + hundredths_text(left) + "+" +
           hundredths_text(top);
}
