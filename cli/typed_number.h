// Numbers as a user types them on the command line or in a keys file.
#pragma once

#include <cstdint>
#include <string>

// Digits alone. A value past `cap` comes out as cap + 1, so that a huge
// number is reported as out of range rather than as not a number.
bool parse_int(const std::string &s, int64_t cap, int64_t *value);

// Two numbers parted by `sep`, each as parse_int takes it.
bool parse_pair(const std::string &s, char sep, int64_t cap, int64_t *a, int64_t *b);

// Whether one of the numbers in a value such as "-5", "4x-2" or "1,-3,0,0"
// has a minus sign.
bool has_negative(const std::string &s);
