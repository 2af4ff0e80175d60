// The system's text for a Windows error code, for the messages of every
// program that loads or writes files on Windows.
#pragma once

#ifdef _WIN32
#include <string>

// FormatMessage's text for `code` in UTF-8, without its line break and full
// stop, or "error N" when the system has none.
std::string windows_error_text(unsigned long code);
#endif
