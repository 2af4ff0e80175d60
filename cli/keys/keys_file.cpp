#include "cli/keys/keys_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/cli_error.h"
#include "cli/shown_text.h"
#include "cli/system_files.h"

namespace {

// A few characters that look like a space or a digit, named in messages.
struct LookAlike {
    unsigned code;
    const char *name;
};
const LookAlike kLookAlikes[] = {{0x00a0, "a no-break space"},      {0x202f, "a narrow no-break space"},
                                 {0x200b, "a zero-width space"},    {0x3000, "an ideographic space"},
                                 {0xfeff, "a byte-order mark"},     {0xff0c, "a full-width comma"},
                                 {0xff0e, "a full-width full stop"}};

// A character outside ASCII, quoted with its code point and, for one that
// looks like a space or a digit, what it is.
std::string character_named(const std::string &character, unsigned code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", code);
    // Built by appending: GCC 12 at -O3 takes "\"" + a string for an
    // overlapping copy (-Wrestrict).
    std::string what(1, '"');
    what += shown(character) + "\" (" + hex;
    for (const LookAlike &l : kLookAlikes)
        if (l.code == code) what += std::string(", ") + l.name;
    if (code >= 0xff10 && code <= 0xff19) what += ", a full-width digit";
    return what + ")";
}

// What no key holds, in the part of a line before its comment: anything but
// printable ASCII, spaces and tabs. Names the first such character, or is
// empty when there is none.
std::string stray_character(const std::string &part) {
    for (size_t at = 0; at < part.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(part[at]);
        if ((c >= 0x20 && c < 0x7f) || c == '\t') continue;
        std::string what;
        unsigned code = 0;
        const size_t n = c >= 0x80 ? utf8_character(part, at, &code) : 0;
        if (c == '\r') {
            what = "a carriage return (\\r) inside the line (a line ends in LF or CR LF)";
        } else if (c < 0x80) {
            what = "the control character " + shown(part.substr(at, 1));
        } else if (n == 0) {
            what = "the byte " + shown(part.substr(at, 1)) + ", which is not UTF-8 text,";
        } else {
            what = character_named(part.substr(at, n), code);
        }
        return what + " at column " + std::to_string(at + 1) +
               ": before a # comment, a line holds printable ASCII alone: a frame, a key and its curve, "
               "with spaces or tabs between them";
    }
    return "";
}

// Closes the keys file however reading it ends.
struct FileCloser {
    std::FILE *file;
    ~FileCloser() { std::fclose(file); }
};

}  // namespace

// One line of a keys file, "FRAME T,B,L,R" or "FRAME WxH+X+Y", then the
// curve of the move that leaves the key if it names one; # starts a
// comment, spaces and tabs part the words, and a CR ending the line is the
// CR LF of a file saved on Windows.
bool key_of_line(const std::string &where, std::string line, PathKey *key) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string part = line.substr(0, line.find('#'));
    const std::string stray = stray_character(part);
    if (!stray.empty()) {
        const size_t first = part.find_first_not_of(" \t"), last = part.find_last_not_of(" \t");
        usage_error(where + ": " + shown(part.substr(first, last - first + 1)) + ": " + stray);
    }
    std::vector<std::string> words;
    std::string word;
    for (char c : part + " ") {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (words.empty()) return false;
    if (words.size() != 2 && words.size() != 3)
        usage_error(where +
                    ": \"FRAME T,B,L,R\" expected, or \"FRAME WxH+X+Y\", such as \"24 10,10,20,20\": " +
                    (words.size() == 1 ? std::string("the line holds one word")
                                       : "the line holds " + std::to_string(words.size()) +
                                             " words, and a key has no spaces in it"));
    parse_key_frame(where + ": ", words[0], key);
    parse_margins(where + ": " + shown(words[1]) + ": ", words[1], &key->margins);
    if (words.size() == 3) {
        key->curve = parse_curve(where + ": " + shown(words[2]) + ": ", words[2]);
        key->curve_given = true;
    }
    key->where = where;
    return true;
}

std::vector<PathKey> read_keys_file(const std::string &path, const std::string &named) {
    std::vector<PathKey> keys;
    std::FILE *file = open_file(path, "rb");
    if (!file) fail(named + ": cannot open: " + std::strerror(errno));
    FileCloser closer{file};
    std::string line;
    size_t total = 0;
    for (int line_no = 1;; ++line_no) {
        const std::string where = shown(path) + ":" + std::to_string(line_no);
        line.clear();
        int c;
        while ((c = std::getc(file)) != EOF && c != '\n') {
            if (line.size() == kKeyLineMost)
                usage_error(where + ": the line is longer than " + std::to_string(kKeyLineMost) +
                            " bytes, more than any keys file has: is this a keys file?");
            line.push_back(static_cast<char>(c));
        }
        if (c == EOF && std::ferror(file)) fail(named + ": cannot read: " + std::strerror(errno));
        total += line.size() + (c == '\n');
        if (total > kKeyFileMost)
            usage_error(where + ": the file goes on past " + std::to_string(kKeyFileMost) +
                        " bytes (32 MiB), more than any keys file has: is this a keys file?");
        if (line_no == 1 && line.compare(0, 3, "\xef\xbb\xbf") == 0) line.erase(0, 3);
        PathKey key;
        if (key_of_line(where, line, &key)) keys.push_back(key);
        if (c == EOF) break;
    }
    if (keys.empty()) usage_error(named + ": the file holds no keys");
    return keys;
}
