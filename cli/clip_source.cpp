#include "cli/clip_source.h"

// Why a pipe's count can be off, for a count the user gave.
const char *const kWhyCountsDiffer =
    " (ffmpeg duplicates or drops frames to keep a constant frame rate, so a pipe from it may bring "
    "more or fewer frames than the file holds: give ffmpeg -fps_mode passthrough, or give the path as "
    "keys with --key or --keys, which need no count)";

std::string frame_count_said(const ClipSource &source) {
    const std::string n = std::to_string(source.frame_count);
    return source.count_given ? "--frames said " + n + kWhyCountsDiffer
                              : "it held " + n + " when quenfel started";
}

std::string frame_count_named(const ClipSource &source) {
    const std::string n = std::to_string(source.frame_count);
    return source.count_given ? "--frames " + n + kWhyCountsDiffer
                              : "the " + n + " it held when quenfel started";
}
