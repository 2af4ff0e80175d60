#include "cli/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "cli/cli_error.h"
#include "cli/shown_text.h"
#include "cli/system_files.h"

namespace {

// The curves by the names --ease takes.
struct EaseName {
    const char *name;
    Ease ease;
};
const EaseName kEaseNames[] = {
    {"linear", Ease::linear}, {"in", Ease::in}, {"out", Ease::out}, {"in-out", Ease::in_out}};

// Digits alone. A value past `cap` comes out as cap + 1, so that a huge
// number is reported as out of range rather than as not a number.
bool parse_int(const std::string &s, int64_t cap, int64_t *value) {
    if (s.empty()) return false;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = std::min(v * 10 + (c - '0'), cap + 1);
    }
    *value = v;
    return true;
}

bool parse_pair(const std::string &s, char sep, int64_t cap, int64_t *a, int64_t *b) {
    const size_t at = s.find(sep);
    return at != std::string::npos && parse_int(s.substr(0, at), cap, a) &&
           parse_int(s.substr(at + 1), cap, b);
}

// Whether one of the numbers in a value such as "-5", "4x-2" or "1,-3,0,0"
// has a minus sign.
bool has_negative(const std::string &s) {
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == '-' && (i == 0 || std::strchr("x:,", s[i - 1])) && s[i + 1] >= '0' && s[i + 1] <= '9')
            return true;
    return false;
}

bool ends_in_png(const std::string &name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char &c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".png";
}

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
        frac = (digits[0] - '0') * 10 + (digits.size() > 1 ? digits[1] - '0' : 0);
    }
    *hundredths = whole * 100 + frac;
    return *hundredths > int64_t{kMaxSide} * 100 ? PixelsFault::too_large : PixelsFault::none;
}

// The message for a number that parse_pixels refused, `what` naming it;
// `negative` says why it cannot be and `expected` what is.
std::string pixels_fault_text(PixelsFault fault, const std::string &what, const std::string &typed,
                              const char *negative, const char *expected) {
    if (fault == PixelsFault::too_large)
        return what + " " + shown(typed) + " is outside the range 0 to " + std::to_string(kMaxSide) +
               ", the largest frame side quenfel reads";
    const std::string quoted = what + " \"" + shown(typed) + "\"";
    if (fault == PixelsFault::negative) return quoted + " is negative: " + negative;
    return quoted + " is not a number of pixels with up to two decimals" + expected;
}

}  // namespace

// "WxH+X+Y" in hundredths; false unless the value has that shape.
bool parse_rectangle(const std::string &given, const std::string &value, KeyMargins *key) {
    const size_t x = value.find('x'), plus = value.find('+');
    if (x == std::string::npos || plus == std::string::npos || plus < x) return false;
    const size_t plus2 = value.find('+', plus + 1);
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
        if (k < 2 && key->rect[k] == 0) usage_error(given + "the rectangle's " + names[k] + " is 0");
    }
    key->rectangle = true;
    key->text = value;
    return true;
}

void parse_margins(const std::string &given, const std::string &value, KeyMargins *key) {
    if (parse_rectangle(given, value, key)) return;
    std::vector<std::string> parts;
    size_t pos = 0;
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
        key->whole[k] = static_cast<int>(hundredths / 100);
        key->frac[k] = static_cast<int>(hundredths % 100);
    }
    key->text = value;
}

std::string hundredths_text(int64_t hundredths) {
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

void margins_of_rectangle(const std::string &where, int frame_w, int frame_h, KeyMargins *key) {
    if (!key->rectangle) return;
    const int64_t w = key->rect[0], h = key->rect[1], x = key->rect[2], y = key->rect[3];
    // Top, bottom, left, right, in hundredths.
    const int64_t margins[4] = {y, int64_t{frame_h} * 100 - y - h, x, int64_t{frame_w} * 100 - x - w};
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

namespace {

void parse_key(const std::string &option, const std::string &value, KeyMargins *key) {
    parse_margins(option + " " + shown(value) + ": ", value, key);
}

// A key's frame: digits, from 0.
int parse_key_frame(const std::string &given, const std::string &text) {
    int64_t f = 0;
    const int64_t most = std::numeric_limits<int>::max();
    if (!parse_int(text, most, &f))
        usage_error(given +
                    (has_negative(text) ? "frame numbers cannot be negative (the first frame is 0); " : "") +
                    "a frame number expected, got \"" + shown(text) + "\"");
    if (f > most)
        usage_error(given + "frame " + shown(text) +
                    " is past the last there can be: frame numbers go up to " + std::to_string(most));
    return static_cast<int>(f);
}

// --key FRAME:T,B,L,R
void add_path_key(Options *o, const std::string &value) {
    const std::string where = "--key " + shown(value);
    const size_t colon = value.find(':');
    if (colon == std::string::npos) usage_error(where + ": FRAME:T,B,L,R expected, such as 24:10,10,20,20");
    PathKey key;
    key.frame = parse_key_frame(where + ": ", value.substr(0, colon));
    parse_margins(where + ": ", value.substr(colon + 1), &key.margins);
    key.where = where;
    o->path.push_back(key);
}

// A few characters that look like a space or a digit, named in messages.
struct LookAlike {
    unsigned code;
    const char *name;
};
const LookAlike kLookAlikes[] = {{0x00a0, "a no-break space"},      {0x202f, "a narrow no-break space"},
                                 {0x200b, "a zero-width space"},    {0x3000, "an ideographic space"},
                                 {0xfeff, "a byte-order mark"},     {0xff0c, "a full-width comma"},
                                 {0xff0e, "a full-width full stop"}};

// What no key holds, in the part of a line before its comment: anything but
// printable ASCII, spaces and tabs. Names the first such character, or is
// empty when there is none.
std::string stray_character(const std::string &part) {
    for (size_t at = 0; at < part.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(part[at]);
        if ((c >= 0x20 && c < 0x7f) || c == '\t') continue;
        std::string what;
        unsigned code = 0;
        const size_t n = c >= 0x80 ? utf8_character(part, at, &code) : 0;
        if (c == '\r') {
            what = "a carriage return (\\r) inside the line (a line ends in LF or CR LF)";
        } else if (c < 0x80) {
            what = "the control character " + shown(part.substr(at, 1));
        } else if (n == 0) {
            what = "the byte " + shown(part.substr(at, 1)) + ", which is not UTF-8 text,";
        } else {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", code);
            what = "\"" + shown(part.substr(at, n)) + "\" (" + hex;
            for (const LookAlike &l : kLookAlikes)
                if (l.code == code) what += std::string(", ") + l.name;
            if (code >= 0xff10 && code <= 0xff19) what += ", a full-width digit";
            what += ")";
        }
        return what + " at column " + std::to_string(at + 1) +
               ": before a # comment, a line holds a frame and a key in ASCII digits and . , x +, with "
               "spaces or tabs between them";
    }
    return "";
}

// One line of a keys file, "FRAME T,B,L,R" or "FRAME WxH+X+Y"; # starts a
// comment, spaces and tabs part the words, and a CR ending the line is the
// CR LF of a file saved on Windows.
void add_key_line(Options *o, const std::string &where, std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string part = line.substr(0, line.find('#'));
    const std::string stray = stray_character(part);
    if (!stray.empty()) {
        const size_t first = part.find_first_not_of(" \t"), last = part.find_last_not_of(" \t");
        usage_error(where + ": " + shown(part.substr(first, last - first + 1)) + ": " + stray);
    }
    std::vector<std::string> words;
    std::string word;
    for (char c : part + " ") {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (words.empty()) return;
    if (words.size() != 2 && words.size() != 3)
        usage_error(where +
                    ": \"FRAME T,B,L,R\" expected, or \"FRAME WxH+X+Y\", such as \"24 10,10,20,20\": " +
                    (words.size() == 1 ? std::string("the line holds one word")
                                       : "the line holds " + std::to_string(words.size()) +
                                             " words, and a key has no spaces in it"));
    PathKey key;
    key.frame = parse_key_frame(where + ": ", words[0]);
    parse_margins(where + ": " + shown(words[1]) + ": ", words[1], &key.margins);
    if (words.size() == 3) {
        key.curve = parse_curve(where + ": " + shown(words[2]) + ": ", words[2]);
        key.curve_given = true;
    }
    key.where = where;
    o->path.push_back(key);
}

// Closes the keys file however reading it ends.
struct FileCloser {
    std::FILE *file;
    ~FileCloser() { std::fclose(file); }
};

// --keys FILE, read a line at a time within kKeyLineMost and kKeyFileMost.
// A UTF-8 byte-order mark, which some editors put first, is skipped; the
// grammar is that of docs/keys-files.md.
void read_keys_file(Options *o, const std::string &path) {
    const std::string named = "--keys " + shown(path);
    std::FILE *file = open_file(path, "rb");
    if (!file) fail(named + ": cannot open: " + std::strerror(errno));
    FileCloser closer{file};
    std::string line;
    size_t total = 0;
    for (int line_no = 1;; ++line_no) {
        const std::string where = shown(path) + ":" + std::to_string(line_no);
        line.clear();
        int c;
        while ((c = std::getc(file)) != EOF && c != '\n') {
            if (line.size() == kKeyLineMost)
                usage_error(where + ": the line is longer than " + std::to_string(kKeyLineMost) +
                            " bytes, more than any keys file has: is this a keys file?");
            line.push_back(static_cast<char>(c));
        }
        if (c == EOF && std::ferror(file)) fail(named + ": cannot read: " + std::strerror(errno));
        total += line.size() + (c == '\n');
        if (total > kKeyFileMost)
            usage_error(where + ": the file goes on past " + std::to_string(kKeyFileMost) +
                        " bytes (32 MiB), more than any keys file has: is this a keys file?");
        if (line_no == 1 && line.compare(0, 3, "\xef\xbb\xbf") == 0) line.erase(0, 3);
        add_key_line(o, where, line);
        if (c == EOF) break;
    }
    if (o->path.empty()) usage_error(named + ": the file holds no keys");
    o->keys_path = path;
}

// FIRST:LAST frame numbers, the first no later than the last.
void parse_frame_span(const std::string &option, const std::string &value, const char *example,
                      int64_t *first, int64_t *last) {
    const std::string given = option + " " + shown(value) + ": ";
    const int64_t most = std::numeric_limits<int>::max();
    if (!parse_pair(value, ':', most, first, last))
        usage_error(given +
                    (has_negative(value) ? "frame numbers cannot be negative (the first frame is 0); " : "") +
                    "FIRST:LAST frame numbers expected, such as " + example);
    if (*last > most) usage_error(given + "frame numbers go up to " + std::to_string(most));
    if (*first > *last) usage_error(given + "the first frame comes after the last");
}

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
    if (!all_digits(whole) || (dot != std::string::npos && (!all_digits(frac) || frac.size() > 4)))
        usage_error(given + "the curve's " + name + " \"" + shown(text) +
                    "\" is not a number with up to four decimals, from " + range);
    const std::string significant = whole.substr(std::min(whole.find_first_not_of('0'), whole.size() - 1));
    int64_t scaled = 0, scale = 1;
    if (significant.size() <= 6) {
        scaled = std::stoll(significant);
        for (char c : frac) {
            scaled = scaled * 10 + (c - '0');
            scale *= 10;
        }
    }
    // The exact decimal, rounded once to a double, as the page reads it.
    const double v = significant.size() > 6 ? 1e9 : static_cast<double>(scaled) / static_cast<double>(scale);
    if (minus && !signed_ok && v != 0)
        usage_error(given + "the curve's " + name + " " + shown(text) + " is negative: " + name +
                    " is the move's time, from 0 to 1");
    if (v > (signed_ok ? most : 1))
        usage_error(given + "the curve's " + name + " " + shown(text) + " is outside the range " + range +
                    (signed_ok ? "" : ": " + name + " is the move's time"));
    return minus ? -v : v;
}

}  // namespace

MoveCurve parse_curve(const std::string &given, const std::string &value) {
    MoveCurve c;
    c.text = value;
    for (const EaseName &n : kEaseNames)
        if (value == n.name) {
            c.ease = n.ease;
            return c;
        }
    const std::string open = "cubic-bezier(";
    const std::string expected =
        "a move's curve expected after the key: linear, in, out, in-out or cubic-bezier(X1,Y1,X2,Y2), such "
        "as cubic-bezier(0.25,0.1,0.25,1)";
    if (value.compare(0, open.size(), open) != 0 || value.size() < open.size() + 1 || value.back() != ')')
        usage_error(given + expected);
    std::vector<std::string> parts;
    const std::string inner = value.substr(open.size(), value.size() - open.size() - 1);
    for (size_t at = 0;;) {
        const size_t comma = inner.find(',', at);
        parts.push_back(inner.substr(at, comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    if (parts.size() != 4)
        usage_error(given + "cubic-bezier(X1,Y1,X2,Y2) takes four numbers, got " +
                    std::to_string(parts.size()));
    const char *names[] = {"x1", "y1", "x2", "y2"};
    double v[4];
    for (int k = 0; k < 4; ++k) v[k] = parse_curve_number(given, names[k], parts[k], k % 2 == 1, kCurveYMost);
    c.bezier = true;
    c.x1 = v[0];
    c.y1 = v[1];
    c.x2 = v[2];
    c.y2 = v[3];
    return c;
}

namespace {

void parse_ease(Options *o, const std::string &value) {
    for (const EaseName &n : kEaseNames)
        if (value == n.name) {
            o->ease = n.ease;
            o->ease_given = true;
            return;
        }
    usage_error("--ease " + shown(value) + ": linear, in, out or in-out expected");
}

// A frame size: each side 1 to kMaxSide, the most the reader takes.
void parse_size(const std::string &option, const std::string &value, int *w, int *h) {
    const std::string given = option + " " + shown(value) + ": ";
    const size_t x = value.find('x');
    const std::string texts[2] = {value.substr(0, x), x == std::string::npos ? "" : value.substr(x + 1)};
    int64_t sides[2] = {0, 0};
    for (int k = 0; k < 2; ++k)
        if (!parse_int(texts[k], kMaxSide, &sides[k]) || sides[k] < 1)
            usage_error(given + (has_negative(value) ? "a width or height cannot be negative; " : "") +
                        "WIDTHxHEIGHT expected, such as 1280x720");
    for (int k = 0; k < 2; ++k)
        if (sides[k] > kMaxSide)
            usage_error(given + "the " + (k ? "height " : "width ") + shown(texts[k]) +
                        " is outside the range 1 to " + std::to_string(kMaxSide) +
                        ", the largest frame side quenfel reads and writes");
    *w = static_cast<int>(sides[0]);
    *h = static_cast<int>(sides[1]);
}

// Options that take a value, in "--name value" or "--name=value" form.
const char *const kValueOptions[] = {
    "--size",    "--start",         "--end",       "--select", "--frames",        "--limits",
    "--plugin",  "--contact-sheet", "--key-sheet", "--demo",   "--output-format", "--threads",
    "--kernels", "--key",           "--keys",      "--ease",   "--range",         "--key-editor"};

bool takes_value(const std::string &name) {
    for (const char *o : kValueOptions)
        if (name == o) return true;
    return false;
}

void apply_option(Options *o, const std::string &name, const std::string &value) {
    if (name == "--size") {
        parse_size(name, value, &o->out_w, &o->out_h);
        o->size_given = true;
    } else if (name == "--start") {
        parse_key(name, value, &o->start);
    } else if (name == "--key") {
        if (o->keys_file)
            usage_error("--key " + shown(value) + ": give the keys with --key or with --keys, not both");
        add_path_key(o, value);
    } else if (name == "--keys") {
        if (o->keys_file)
            usage_error("--keys " + shown(value) + ": --keys given twice, first as --keys " +
                        shown(o->keys_path) + ": give one keys file");
        if (!o->path.empty())
            usage_error("--keys " + shown(value) + ": give the keys with --key or with --keys, not both");
        o->keys_file = true;
        read_keys_file(o, value);
    } else if (name == "--ease") {
        parse_ease(o, value);
    } else if (name == "--end") {
        parse_key(name, value, &o->end);
    } else if (name == "--select") {
        int64_t s = 0, e = 0;
        parse_frame_span(name, value, "0:249", &s, &e);
        o->select_s = static_cast<int>(s);
        o->select_e = static_cast<int>(e);
        o->select_given = true;
    } else if (name == "--frames") {
        const int64_t most = std::numeric_limits<int>::max();
        if (!parse_int(value, most, &o->frames) || o->frames < 1 || o->frames > most)
            usage_error("--frames " + shown(value) + ": " +
                        (has_negative(value) ? "a frame count cannot be negative; " : "") +
                        "a frame count of 1 to " + std::to_string(most) + " expected");
    } else if (name == "--range") {
        parse_frame_span(name, value, "0:99", &o->range_first, &o->range_last);
        o->range_given = true;
    } else if (name == "--limits") {
        parse_size(name, value, &o->max_w, &o->max_h);
        o->limits_given = true;
    } else if (name == "--plugin") {
        o->plugin = value;
    } else if (name == "--contact-sheet" || name == "--key-sheet") {
        // A sheet is a PNG whatever its name; a name that says otherwise is
        // most likely another file given in the wrong place.
        if (!ends_in_png(value))
            usage_error(name + " " + shown(value) + ": the " + (name == "--key-sheet" ? "key" : "contact") +
                        " sheet is a PNG picture: a name ending in .png expected");
        (name == "--key-sheet" ? o->key_sheet : o->contact_sheet) = value;
    } else if (name == "--demo") {
        o->demo_dir = value;
    } else if (name == "--key-editor") {
        if (value.empty())
            usage_error("--key-editor needs a folder for the page, such as --key-editor keys-page");
        o->key_editor = value;
    } else if (name == "--threads") {
        int64_t n = 0;
        if (!parse_int(value, 64, &n) || n < 1 || n > 64)
            usage_error("--threads " + shown(value) + ": " +
                        (has_negative(value) ? "a count cannot be negative; " : "") +
                        "1 to 64 threads expected");
        o->threads = static_cast<int>(n);
    } else if (name == "--kernels") {
        // Whether this processor runs the set is asked where the conversions
        // choose their kernels, as the run starts (yc_kernels_named).
        if (value != "scalar" && value != "sse2" && value != "avx2")
            usage_error("--kernels " + shown(value) + ": scalar, sse2 or avx2 expected");
        o->kernels = value;
    } else if (name == "--output-format") {
        if (!parse_chroma_tag(value, &o->output_format))
            usage_error("--output-format " + shown(value) + ": one of " + supported_chroma_tags() +
                        " expected");
        o->output_format_given = true;
    }
}

// A path is an alternative to --start, --end and --select; its frames rise.
void check_path(const Options &o) {
    if (o.path.empty()) {
        if (o.ease_given && o.demo_dir.empty() && o.key_editor.empty())
            usage_error("--ease applies to a path of keys: give them with --key or --keys");
        return;
    }
    const char *other = !o.start.text.empty() ? "--start"
                        : !o.end.text.empty() ? "--end"
                        : o.select_given      ? "--select"
                                              : nullptr;
    if (other)
        usage_error(std::string(other) + " and " + (o.keys_file ? "--keys" : "--key") +
                    ": a path of keys replaces --start, --end and --select; give one or the other");
    for (size_t i = 1; i < o.path.size(); ++i)
        if (o.path[i].frame <= o.path[i - 1].frame)
            usage_error(o.path[i].where + ": frame " + std::to_string(o.path[i].frame) +
                        " does not come after the key before it, at frame " +
                        std::to_string(o.path[i - 1].frame) + " (" + o.path[i - 1].where +
                        "): key frames must rise");
}

// The key editor and the key sheet render nothing: what shapes a render
// (or the other of the two) would go unheard beside them, so it is refused.
void refuse_render_options(const Options &o, const std::string &mode, const std::string &does) {
    const char *other = mode != "--key-sheet" && !o.key_sheet.empty() ? "--key-sheet"
                        : !o.contact_sheet.empty()                    ? "--contact-sheet"
                        : o.range_given                               ? "--range"
                        : o.output_format_given                       ? "--output-format"
                                                                      : nullptr;
    if (other)
        usage_error(mode + " and " + other + ": " + does + "; give " + other + " in a run without " + mode);
}

}  // namespace

const char *ease_name(Ease ease) {
    for (const EaseName &n : kEaseNames)
        if (n.ease == ease) return n.name;
    return "linear";
}

Options parse_options(int argc, char **argv) {
    Options o;
    std::vector<std::string> positional;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options_end || arg == "-" || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        const size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const bool flag =
            name == "--help" || name == "-h" || name == "--version" || name == "--quiet" || name == "-q";
        if (flag && eq != std::string::npos)
            usage_error(shown(arg) + ": " + name + " takes no value; give " + name +
                        " alone or leave it out");
        if (name == "--help" || name == "-h") {
            o.help = true;
        } else if (name == "--version") {
            o.version = true;
        } else if (name == "--quiet" || name == "-q") {
            o.quiet = true;
        } else if (takes_value(name)) {
            std::string value;
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
            } else {
                if (i + 1 >= argc) usage_error(shown(name) + " needs a value");
                value = argv[++i];
            }
            apply_option(&o, name, value);
        } else {
            usage_error("unknown option " + shown(arg) + " (see quenfel --help)");
        }
    }
    if (o.help || o.version) return o;
    check_path(o);
    if (!o.demo_dir.empty()) {
        if (!positional.empty()) usage_error("--demo takes no INPUT or OUTPUT");
        // Both render nothing, and the demo renders: one of them would go unheard.
        if (!o.key_editor.empty() || !o.key_sheet.empty())
            usage_error(std::string("--demo and ") + (o.key_editor.empty() ? "--key-sheet" : "--key-editor") +
                        ": the demo renders its own clip; run it on its own");
        return o;
    }
    if (!o.key_editor.empty()) {
        refuse_render_options(o, "--key-editor", "the page chooses keys and renders nothing");
        if (positional.size() != 1)
            usage_error(
                "--key-editor writes a page for choosing keys and renders nothing: INPUT alone "
                "expected, got " +
                std::to_string(positional.size()) + " file names");
        o.input = positional[0];
        return o;
    }
    if (!o.key_sheet.empty()) {
        refuse_render_options(o, "--key-sheet", "the sheet draws the keys and renders nothing");
        if (positional.size() != 1)
            usage_error("--key-sheet draws the keys and renders nothing: INPUT alone expected, got " +
                        std::to_string(positional.size()) + " file names");
        o.input = positional[0];
        return o;
    }
    if (positional.size() != 2)
        usage_error("INPUT and OUTPUT expected (a .y4m file or - for each), got " +
                    std::to_string(positional.size()) + " file names (see quenfel --help)");
    o.input = positional[0];
    o.output = positional[1];
    return o;
}

// The usage text states the limits in words.
static_assert(kMaxSide == 32768 && kMaxFramePixels == 33554432);

const char *usage_text() {
    return "Usage: quenfel [options] INPUT OUTPUT\n"
           "       quenfel [options] --key-sheet FILE.png INPUT\n"
           "       quenfel [options] --key-editor DIR INPUT\n"
           "       quenfel --demo DIR\n"
           "\n"
           "Crops and scales YUV4MPEG2 video with the Quenfel plug-in: a pan or zoom from a\n"
           "start key to an end key across the selected frames. INPUT and OUTPUT are .y4m\n"
           "files, or - for standard input and output. Frames are numbered from 0.\n"
           "\n"
           "  --size WxH            output size (default: the input's size)\n"
           "  --start T,B,L,R       start key: top, bottom, left, right margins in pixels,\n"
           "                        up to two decimals, none negative (default 0,0,0,0)\n"
           "  --end T,B,L,R         end key (default 0,0,0,0)\n"
           "                        Any key may be a rectangle WxH+X+Y instead: the crop's\n"
           "                        width and height and its top-left corner in source\n"
           "                        pixels, up to two decimals, such as 1280x720+320+180\n"
           "  --select S:E          the first and last frame of the move; frames outside are\n"
           "                        scaled whole (default: every frame of the input)\n"
           "  --key F:T,B,L,R       a key of a path at frame F; give it for each key, frames\n"
           "                        rising. Between two keys the move runs from one to the\n"
           "                        next; before the first key and after the last, it holds.\n"
           "                        Replaces --start, --end and --select\n"
           "  --keys FILE           the path's keys, one \"F T,B,L,R\" or \"F WxH+X+Y\" a line\n"
           "                        (# starts a comment)\n"
           "  --ease CURVE          each move of a path: linear (default), in (t^2, starting\n"
           "                        slowly), out (1-(1-t)^2, ending slowly) or in-out\n"
           "                        (3t^2-2t^3, both, at rest at every key)\n"
           "  --range A:B           write only output frames A to B of the whole move (a file\n"
           "                        input seeks to A); parts joined are the whole render\n"
           "  --frames N            how many frames a piped input has (needed for the default\n"
           "                        --select, the progress total and --contact-sheet)\n"
           "  --limits WxH          the host's largest frame, which bounds the margin and size\n"
           "                        sliders (default: the input's size, at least 8192x8192)\n"
           "  --plugin PATH         the plug-in file (default: the one beside this command)\n"
           "  --output-format TAG   output format: 8-bit 420jpeg, 420paldv, 420mpeg2, 420,\n"
           "                        422, 444, mono or 10-bit 420p10, 422p10, 444p10\n"
           "                        (default: the input's)\n"
           "  --contact-sheet FILE.png  also write a 4x3 PNG grid of evenly spaced output frames\n"
           "  --key-sheet FILE.png  instead of rendering, draw each key (twelve at most) on its\n"
           "                        source frame, outlined and labelled WxH+X+Y; INPUT alone\n"
           "  --key-editor DIR      instead of rendering, write DIR/index.html, a page for\n"
           "                        choosing the keys on frames of INPUT, which saves the\n"
           "                        keys file and gives the command that renders it\n"
           "  --demo DIR            render a built-in clip to DIR/demo.y4m and DIR/demo.png\n"
           "  --threads N           threads for the plug-in and the conversions (default: one\n"
           "                        per core, up to 8, and fewer for small frames)\n"
           "  --kernels SET         the conversions' kernels: scalar, sse2 or avx2 (default:\n"
           "                        the fastest this processor runs); the output is the same\n"
           "  --quiet               no progress on the terminal\n"
           "  --help, --version     this text; the version and the plug-in file it loads\n"
           "\n"
           "Example: a zoom over frames 0 to 249 of a 1920x1080 clip, from the whole frame to\n"
           "its centre two thirds, written at 1280x720:\n"
           "  quenfel --size 1280x720 --end 180,180,320,320 --select 0:249 in.y4m out.y4m\n"
           "\n"
           "A pipe cannot say how many frames it brings. A path of keys (--key, --keys) needs\n"
           "no count; otherwise count them in the file it comes from and give --frames:\n"
           "  ffprobe -v error -count_frames -select_streams v:0 -show_entries "
           "stream=nb_read_frames -of csv=p=0 in.y4m\n"
           "\n"
           "Frames are 1 to 32768 pixels a side and at most 33554432 pixels (such as\n"
           "8192x4096). The output may not be the input, nor the contact sheet either one.\n"
           "\n"
           "Exit status: 0 done, 1 bad input or a failed write, 2 bad options or values.\n";
}
