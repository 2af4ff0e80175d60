#include "hostkit/windows_error.h"

#include <windows.h>

#include "hostkit/wide_text.h"

std::string windows_error_text(unsigned long code) {
    // The wide text, in whatever language the system speaks, made UTF-8 as
    // every message is; it goes inside a sentence, so without its full stop.
    wchar_t text[512] = {};
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                   0, text, sizeof text / sizeof text[0], nullptr);
    std::string s = utf8_of_wide(text, n < sizeof text / sizeof text[0] ? n : 0);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    return s.empty() ? "error " + std::to_string(code) : s;
}
