// Where a run's frames come from: a y4m stream or a clip made in code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/y4m/y4m.h"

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
};

// For messages about a clip that did not hold its frame_count frames: where
// the count came from ("--frames said 5", "more frames than --frames 5"),
// naming --frames only when the user gave it.
std::string frame_count_said(const ClipSource &source);
std::string frame_count_named(const ClipSource &source);
