/*
 * Reads unsigned decimal numbers, alone or in pairs, and detects the minus signs that such reading
 * refuses.
 */
#include "cli/typed_number.h"

#include <algorithm>
#include <cstring>

bool parse_int(const std::string &s, int64_t cap, int64_t *value) {
    if (s.empty()) return false;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        // With cap 99, "1234" runs 1, 12, 100, 100: v stays at cap + 1 while the remaining
        // characters are still checked.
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

bool has_negative(const std::string &s) {
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == '-' && (i == 0 || std::strchr("x:,", s[i - 1])) && s[i + 1] >= '0' && s[i + 1] <= '9')
            return true;
    return false;
}
