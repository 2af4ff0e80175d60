// Where a run's frames come from: a y4m stream or a clip made in code.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cli/y4m/y4m.h"

struct VideoInput;

struct ClipSource {
    std::string name;  // for messages
    Y4mHeader header;
    int64_t frame_count = -1;  // -1 when unknown
    bool count_given = false;  // frame_count is the user's --frames
    // The next frame; false at the end of the clip.
    std::function<bool(Y4mFrame *)> next;
    // Moves past the next `count` frames; how many there were, fewer at the
    // end of the clip. Empty: the frames are read with `next` and dropped.
    std::function<int64_t(int64_t count)> skip;
    // A video file's probe and decoder, which end with the source; null for y4m.
    std::shared_ptr<VideoInput> video;
};

// Moves past the next `count` frames, by `skip` where the source has it and
// else by reading and dropping them; how many there were.
int64_t pass_frames(ClipSource *source, int64_t count);

// Reads frame n into *frame, passing the frames from *at, the frame the
// source is at (n >= *at), to it; *at is then n + 1. False when the clip
// ends first; *at is then the number of frames it held.
bool read_frame_at(ClipSource *source, int64_t n, int64_t *at, Y4mFrame *frame);

// For a source whose count is the user's --frames (a pipe), at frame `at`:
// passes the frames left and throws unless the clip ends at that count, as a
// render that reads every frame would. A file's count is its own: nothing to do.
void check_clip_ends_at_count(ClipSource *source, int64_t at);

// The failures of a clip that did not hold its frame_count frames: it ended
// after `frames` frames, or it brought frame `n` past them.
[[noreturn]] void fail_clip_ended(const ClipSource &source, int64_t frames);
[[noreturn]] void fail_clip_goes_on(const ClipSource &source, int64_t n);

// For messages about a clip that did not hold its frame_count frames: where
// the count came from ("--frames said 5", "more frames than --frames 5"),
// naming --frames only when the user gave it.
std::string frame_count_said(const ClipSource &source);
std::string frame_count_named(const ClipSource &source);

// The clip's frames for a message about a frame number past them: "in.y4m
// has 30 frames, numbered 0 to 29", or "--frames 30 gives ..." for a count
// the user gave.
std::string clip_frames_text(const ClipSource &source);

// "in.y4m: frame 12: ", which starts a message about that frame.
std::string frame_where(const ClipSource &source, int64_t n);

// A y4m input, "-" for stdin, read through *reader. The frame count comes
// from a seekable file, or else from `frames` (--frames, -1 when not given),
// which a file's own count must match.
void open_y4m_clip(const std::string &input, int64_t frames, Y4mReader *reader, ClipSource *source);
