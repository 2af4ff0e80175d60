#include "cli/shown_text.h"

#include <cstdint>
#include <cstdio>

#include "hostkit/wide_text.h"

size_t utf8_character(const std::string &s, size_t at, unsigned *code) {
    uint32_t c = 0;
    const size_t n = utf8_sequence(s.data(), s.size(), at, &c);
    if (n == 0 || (c >= 0xd800 && c <= 0xdfff)) return 0;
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
