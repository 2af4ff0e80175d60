// A keys file: a key a line, "FRAME T,B,L,R" or "FRAME WxH+X+Y", # starting
// a comment (the grammar of docs/keys-files.md).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/keys/key.h"

// A keys file holds a line a key, some tens of bytes each. These bounds are
// far past any real one (a key on every frame of a two-hour clip at 60 fps
// takes about 13 MB) and stop a device or a wrong file before it fills memory.
const size_t kKeyLineMost = 4096;
const size_t kKeyFileMost = size_t{32} << 20;

// One line of a keys file, `where` naming it ("keys.txt:3") in messages:
// false for a line that holds no key (blank, or a comment alone); a line
// that is no key is a usage error.
bool key_of_line(const std::string &where, std::string line, PathKey *key);

// The keys of the file at `path`, in its order, read a line at a time within
// kKeyLineMost and kKeyFileMost; a UTF-8 byte-order mark, which some editors
// put first, is skipped. Throws CliError starting with `named` ("--keys
// k.txt") or naming the line at fault: a usage error for what is no key, a
// failure for a file that cannot be read.
std::vector<PathKey> read_keys_file(const std::string &path, const std::string &named);
