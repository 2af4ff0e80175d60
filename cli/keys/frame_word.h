// A frame as a user names it: a number, `end` (the clip's last frame) or a
// time from the clip's start ("2.5s", "1:02.5"). A number stands as it is;
// `end` and a time become frames only on a clip whose length or rate is
// known, so they are kept as typed until then.
#pragma once

#include <cstdint>
#include <string>

// `end` or a time, as typed; `text` is empty for a frame given as a number.
struct FrameWord {
    std::string text;
    int64_t ms = -1;  // a time's thousandths of a second; -1 for end
};

// What a clip says of its frames, for turning words into frames.
struct ClipTiming {
    int64_t frame_count = -1;  // -1: unknown (a pipe without --frames)
    int64_t num = 0, den = 0;  // frames a second, num/den; num 0: unknown
    std::string name;          // "in.mp4", "stdin"
};

// Reads `text`: digits (0 to the largest int) into *number, clearing *word;
// `end` or a time into *word. Anything else is a usage error whose message
// starts with `given`.
void parse_frame_text(const std::string &given, const std::string &text, int64_t *number, FrameWord *word);

// Whether `text` is a frame as parse_frame_text takes it (of any size).
bool is_frame_text(const std::string &text);

// The frame a time falls on at num/den frames a second: the frame whose
// start is nearest, a time halfway between two starts the later frame's.
int64_t frame_at_time(int64_t ms, int64_t num, int64_t den);

// The frame `word` names on the clip; a usage error naming `where` and what
// the clip does not say (its length for end, its rate for a time), or a
// frame past the largest int. With `on_a_frame`, a time in the later half
// of the last frame is that frame, not the clip's end; without, it is the
// end (the frame a range before it ends at).
int64_t frame_of_word(const FrameWord &word, const std::string &where, const ClipTiming &clip,
                      bool on_a_frame = true);
