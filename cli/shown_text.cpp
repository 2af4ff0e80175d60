#include "cli/shown_text.h"

#include <cstdio>

size_t utf8_character(const std::string &s, size_t at, unsigned *code) {
    const unsigned char lead = static_cast<unsigned char>(s[at]);
    size_t n = 0;
    unsigned least = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        n = 2;
        least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        n = 3;
        least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        n = 4;
        least = 0x10000;
    } else {
        return 0;
    }
    if (at + n > s.size()) return 0;
    unsigned c = lead & (0x7f >> n);
    for (size_t k = 1; k < n; ++k) {
        const unsigned char next = static_cast<unsigned char>(s[at + k]);
        if ((next & 0xc0) != 0x80) return 0;
        c = c << 6 | (next & 0x3f);
    }
    if (c < least || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return 0;
    *code = c;
    return n;
}

namespace {

// How many bytes the character at `s[at]` takes as shown unescaped: 0 for
// what is not UTF-8 and for a C1 control (U+0080 to U+009F).
size_t utf8_length(const std::string &s, size_t at) {
    unsigned code = 0;
    const size_t n = utf8_character(s, at, &code);
    return n > 0 && (code < 0x80 || code > 0x9f) ? n : 0;
}

// Appends s[at...] escaped up to `most` bytes of the original; returns
// where it stopped.
size_t append_escaped(const std::string &s, size_t at, size_t most, std::string *out) {
    while (at < s.size() && at < most) {
        const unsigned char c = static_cast<unsigned char>(s[at]);
        if (c >= 0x20 && c < 0x7f) {
            out->push_back(static_cast<char>(c));
            ++at;
            continue;
        }
        const size_t n = c >= 0x80 ? utf8_length(s, at) : 0;
        if (n > 0) {
            if (at + n > most) break;  // a character is shown whole or not at all
            out->append(s, at, n);
            at += n;
            continue;
        }
        if (c == '\n') {
            out->append("\\n");
        } else if (c == '\r') {
            out->append("\\r");
        } else if (c == '\t') {
            out->append("\\t");
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out->append(hex);
        }
        ++at;
    }
    return at;
}

}  // namespace

std::string shown(const std::string &value) {
    std::string out;
    const size_t end = append_escaped(value, 0, kShownMost, &out);
    if (end < value.size()) out += "...(" + std::to_string(value.size()) + " bytes in all)";
    return out;
}

std::string printable(const std::string &text) {
    std::string out;
    append_escaped(text, 0, text.size(), &out);
    return out;
}
