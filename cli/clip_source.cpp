#include "cli/clip_source.h"

std::string frame_count_said(const ClipSource &source) {
    const std::string n = std::to_string(source.frame_count);
    return source.count_given ? "--frames said " + n : "it held " + n + " when quenfel started";
}

std::string frame_count_named(const ClipSource &source) {
    const std::string n = std::to_string(source.frame_count);
    return source.count_given ? "--frames " + n : "the " + n + " it held when quenfel started";
}
