#include "hostkit/windows_error.h"

#include <windows.h>

#include "hostkit/wide_text.h"

std::string windows_error_text(unsigned long code, const std::string &subject) {
    // The wide text, in whatever language the system speaks, made UTF-8 as
    // every message is; it goes inside a sentence, so without its full stop.
    wchar_t text[512] = {};
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                   0, text, sizeof text / sizeof text[0], nullptr);
    std::string s = utf8_of_wide(text, n < sizeof text / sizeof text[0] ? n : 0);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    if (s.empty()) return "error " + std::to_string(code);
    // Inserts %1 to %9, left as they are by FORMAT_MESSAGE_IGNORE_INSERTS.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 1 < s.size() && s[i + 1] >= '1' && s[i + 1] <= '9') {
            out += subject.empty() ? "the file" : subject;
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}
