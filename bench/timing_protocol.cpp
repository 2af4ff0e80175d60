/*
 * Writes and reads the lines of the timing protocol; both parsers return nullopt for text that
 * does not fit, so a caller can skip stray output.
 */
#include "bench/timing_protocol.h"

#include <cstdio>
#include <cstring>

std::string answer_line(const std::string &kind, const std::string &rest) {
    return std::string(kAnswerTag) + ' ' + kind + (rest.empty() ? "" : " " + rest);
}

std::optional<Answer> parse_answer(const std::string &line) {
    const size_t tag = std::strlen(kAnswerTag);
    // The size check comes before line[tag] is read and also demands something after the space.
    if (line.compare(0, tag, kAnswerTag) != 0 || line.size() <= tag + 1 || line[tag] != ' ') return {};
    const std::string body = line.substr(tag + 1);
    const size_t space = body.find(' ');
    if (space == std::string::npos) return Answer{body, ""};
    // Split at the first space only, so the rest may contain spaces, as scenario names do.
    return Answer{body.substr(0, space), body.substr(space + 1)};
}

std::string format_digests(const Digests &d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%016llx %016llx", static_cast<unsigned long long>(d.picture),
                  static_cast<unsigned long long>(d.result));
    return buf;
}

std::optional<Digests> parse_digests(const std::string &text) {
    unsigned long long picture = 0, result = 0;
    int end = 0;
    // %n is not counted in the result; it stores the length consumed, which exposes trailing text.
    if (std::sscanf(text.c_str(), "%16llx %16llx%n", &picture, &result, &end) != 2 ||
        static_cast<size_t>(end) != text.size())
        return {};
    return Digests{picture, result};
}
