#include "cli/keys/frame_word.h"

#include <limits>
#include <vector>

#include "cli/cli_error.h"
#include "cli/shown_text.h"
#include "cli/typed_number.h"

namespace {

const int64_t kMostFrame = std::numeric_limits<int>::max();

// Times are below this many seconds (277 hours), which keeps a time's frame
// within 64 bits at any y4m rate.
const int64_t kMostTimeSeconds = 1000000;

// Digits of a time's part, at most `most` of them; -1 when not all digits.
int64_t time_part(const std::string &s, size_t most) {
    if (s.empty() || s.size() > most || s.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoll(s);
}

// "2.5s", "62.5s", "1:02.5", "1:00:02.5" in thousandths of a second; -1
// when the text is no such time.
int64_t time_thousandths(const std::string &text) {
    std::string t = text;
    const bool seconds_only = !t.empty() && t.back() == 's';
    if (seconds_only) t.pop_back();
    if (t.empty() || (!seconds_only && t.find(':') == std::string::npos)) return -1;
    int64_t fraction = 0;
    const size_t dot = t.find('.');
    if (dot != std::string::npos) {
        const std::string digits = t.substr(dot + 1);
        const int64_t f = time_part(digits, 3);
        if (f < 0) return -1;
        fraction = f * (digits.size() == 1 ? 100 : digits.size() == 2 ? 10 : 1);
        t = t.substr(0, dot);
    }
    std::vector<std::string> parts;
    for (size_t at = 0;;) {
        const size_t colon = t.find(':', at);
        parts.push_back(t.substr(at, colon == std::string::npos ? std::string::npos : colon - at));
        if (colon == std::string::npos) break;
        at = colon + 1;
    }
    if ((seconds_only && parts.size() != 1) || parts.size() > 3) return -1;
    // The first part any length; those after it two digits, below 60.
    int64_t seconds = time_part(parts[0], 9);
    if (seconds < 0) return -1;
    for (size_t i = 1; i < parts.size(); ++i) {
        const int64_t p = parts[i].size() == 2 ? time_part(parts[i], 2) : -1;
        if (p < 0 || p >= 60) return -1;
        seconds = seconds * 60 + p;
    }
    return seconds < kMostTimeSeconds ? seconds * 1000 + fraction : -1;
}

}  // namespace

bool is_frame_text(const std::string &text) {
    int64_t n = 0;
    return text == "end" || time_thousandths(text) >= 0 || parse_int(text, kMostFrame, &n);
}

void parse_frame_text(const std::string &given, const std::string &text, int64_t *number, FrameWord *word) {
    *word = {};
    const int64_t ms = text == "end" ? -1 : time_thousandths(text);
    if (text == "end" || ms >= 0) {
        *word = {text, ms};
        return;
    }
    const bool timelike = !text.empty() && (text.back() == 's' || text.find(':') != std::string::npos) &&
                          text.find_first_not_of("0123456789.:s") == std::string::npos;
    if (timelike)
        usage_error(
            given + "\"" + shown(text) +
            "\" is no time quenfel takes: seconds (2.5s) or minutes and seconds (1:02.5, 1:00:02.5), "
            "each part but the first of two digits below 60, with up to three decimals, below 1000000 s");
    if (!parse_int(text, kMostFrame, number))
        usage_error(given +
                    (has_negative(text) ? "frame numbers cannot be negative (the first frame is 0); " : "") +
                    "a frame number expected, got \"" + shown(text) +
                    "\" (or end, the clip's last frame, or a time such as 2.5s or 1:02.5)");
    if (*number > kMostFrame)
        usage_error(given + "frame " + shown(text) +
                    " is past the last there can be: frame numbers go up to " + std::to_string(kMostFrame));
}

int64_t frame_at_time(int64_t ms, int64_t num, int64_t den) {
    // ms * num / (1000 den), to the nearest, halves up: in 64 bits for a
    // time below kMostTimeSeconds and a rate of ints, as a y4m rate is.
    return (ms * num * 2 + den * 1000) / (den * 2000);
}

int64_t frame_of_word(const FrameWord &word, const std::string &where, const ClipTiming &clip,
                      bool on_a_frame) {
    if (word.ms < 0) {
        if (clip.frame_count < 0)
            usage_error(
                where + ": end is the clip's last frame, and " + clip.name +
                " is a pipe whose number of frames is unknown: give --frames N, or the frame's number");
        if (clip.frame_count == 0)
            usage_error(where + ": end is the clip's last frame, and " + clip.name + " has none");
        return clip.frame_count - 1;
    }
    if (clip.num <= 0 || clip.den <= 0)
        usage_error(where + ": a time needs the clip's frame rate, and " + clip.name +
                    " does not give one: give the frame's number");
    int64_t frame = frame_at_time(word.ms, clip.num, clip.den);
    // In the last frame's later half the nearest start is the clip's end;
    // the frame shown then is the last.
    const bool before_the_end =
        clip.frame_count >= 0 && word.ms * clip.num < clip.frame_count * clip.den * 1000;
    if (on_a_frame && frame == clip.frame_count && before_the_end) frame = clip.frame_count - 1;
    if (frame > kMostFrame)
        usage_error(where + ": " + shown(word.text) + " is frame " + std::to_string(frame) +
                    ", past the last there can be: frame numbers go up to " + std::to_string(kMostFrame));
    return frame;
}
