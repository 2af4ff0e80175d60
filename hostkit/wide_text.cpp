/*
 * Converts text between UTF-8 and 16-bit units in both directions, keeping no state between calls.
 * Towards wide text, each_unit decodes one sequence at a time with utf8_sequence and hands the
 * units to a callback, which either grows a string or fills a fixed array. Back to UTF-8,
 * utf8_of_wide joins surrogate pairs and append_code writes the bytes. Lone surrogates pass both
 * ways, so the strictness about pairs sits in each_unit, not in the decoder.
 */
#include "hostkit/wide_text.h"

#include <cstdint>
#include <cstring>

namespace {

bool is_high_surrogate(uint32_t code) { return code >= 0xd800 && code <= 0xdbff; }
bool is_low_surrogate(uint32_t code) { return code >= 0xdc00 && code <= 0xdfff; }

// Calls put(unit) for each UTF-16 unit of the text; false when the text is
// not one put() took whole.
template <class Put>
bool each_unit(const char *s, size_t size, Put put) {
    bool after_high = false;
    for (size_t at = 0; at < size;) {
        uint32_t code;
        const size_t n = utf8_sequence(s, size, at, &code);
        if (n == 0) return false;
        at += n;
        // A pair of surrogates stands for one character, written as such.
        if (after_high && is_low_surrogate(code)) return false;
        // Remembered for one character only: accepting a low surrogate right after a high one
        // would give two UTF-8 spellings the same wide text.
        after_high = is_high_surrogate(code);
        if (code < 0x10000) {
            if (!put(static_cast<WideChar>(code))) return false;
        } else {
            // U+1F600 leaves 0xf600 here: its top ten bits, 0x3d, give 0xd83d and its low ten,
            // 0x200, give 0xde00.
            code -= 0x10000;
            if (!put(static_cast<WideChar>(0xd800 + (code >> 10))) ||
                !put(static_cast<WideChar>(0xdc00 + (code & 0x3ff))))
                return false;
        }
    }
    return true;
}

// No range check: callers pass a 16-bit unit or a joined pair, so at most 0x10ffff. 0x20ac becomes
// e2 82 ac.
void append_code(uint32_t code, std::string *out) {
    if (code < 0x80) {
        out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out->push_back(static_cast<char>(0xc0 | code >> 6));
        out->push_back(static_cast<char>(0x80 | (code & 0x3f)));
    } else if (code < 0x10000) {
        out->push_back(static_cast<char>(0xe0 | code >> 12));
        out->push_back(static_cast<char>(0x80 | (code >> 6 & 0x3f)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3f)));
    } else {
        out->push_back(static_cast<char>(0xf0 | code >> 18));
        out->push_back(static_cast<char>(0x80 | (code >> 12 & 0x3f)));
        out->push_back(static_cast<char>(0x80 | (code >> 6 & 0x3f)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3f)));
    }
}

}  // namespace

bool wide_of_utf8(const std::string &utf8, WideString *wide) {
    WideString text;
    // Enough for any input, as no sequence yields more units than it has bytes.
    text.reserve(utf8.size());
    const bool whole = each_unit(utf8.data(), utf8.size(), [&text](WideChar unit) {
        text.push_back(unit);
        return true;
    });
    if (whole) *wide = std::move(text);
    return whole;
}

bool wide_of_utf8_into(const char *utf8, WideChar *wide, size_t capacity) {
    size_t used = 0;
    const bool whole = capacity > 0 && each_unit(utf8, std::strlen(utf8), [&](WideChar unit) {
                           // Keeps one place for the null: a capacity of 4 takes three units.
                           if (used + 1 >= capacity) return false;
                           wide[used++] = unit;
                           return true;
                       });
    // On failure the array reads as an empty string, not a cut name; with capacity 0 nothing is
    // written.
    if (capacity > 0) wide[whole ? used : 0] = 0;
    return whole;
}

std::string utf8_of_wide(const WideChar *wide, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t k = 0; k < length; ++k) {
        uint32_t code = static_cast<uint16_t>(wide[k]);
        // An unpaired surrogate skips this and is written as three bytes.
        if (is_high_surrogate(code) && k + 1 < length &&
            is_low_surrogate(static_cast<uint16_t>(wide[k + 1]))) {
            code = 0x10000 + ((code - 0xd800) << 10) + (static_cast<uint16_t>(wide[k + 1]) - 0xdc00);
            ++k;
        }
        append_code(code, &out);
    }
    return out;
}

std::string utf8_of_wide(const WideString &wide) { return utf8_of_wide(wide.data(), wide.size()); }

// `at` must be below size, since the lead byte is read before any length check.
size_t utf8_sequence(const char *text, size_t size, size_t at, uint32_t *code) {
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    const unsigned char lead = s[at];
    size_t n = 0;
    uint32_t least = 0;
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    // Leads c0 and c1 could only start overlong forms.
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
    if (size - at < n) return 0;
    // Keeps the lead's payload bits: mask 0x1f, 0x0f or 0x07 for n of 2, 3 or 4.
    uint32_t c = lead & (0x7f >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((s[at + k] & 0xc0) != 0x80) return 0;
        c = c << 6 | (s[at + k] & 0x3f);
    }
    // e0 80 80 decodes to 0, below 0x800; f4 90 80 80 to 0x110000.
    if (c < least || c > 0x10ffff) return 0;
    *code = c;
    return n;
}
