// A sheet of a path's keys, drawn before anything is rendered: for each key
// (twelve at most, evenly chosen when there are more) the source frame at
// the key with the key's rectangle outlined, labelled with the frame number
// and the rectangle as WxH+X+Y.
#pragma once

#include <cstddef>
#include <vector>

#include "cli/clip_source.h"
#include "cli/options.h"

// Which of `count` keys a sheet shows, in order: all, or twelve spread
// evenly with the first and the last among them.
std::vector<size_t> keys_on_sheet(size_t count);

// Reads the source up to its last key and writes the sheet to o.key_sheet,
// whose path check_output_paths has checked. Throws CliError; nothing is
// left at the path then.
void write_key_sheet(const Options &o, ClipSource *source);
