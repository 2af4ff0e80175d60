// The system's text for a Windows error code, for the messages of every
// program that loads or writes files on Windows.
#pragma once

#ifdef _WIN32
#include <string>

// FormatMessage's text for `code` in UTF-8, without its line break and full
// stop, or "error N" when the system has none. Some texts stand for what
// the call was given ("%1 is not a valid Win32 application"): `subject`,
// the file, takes its place, or "the file" when it is empty.
std::string windows_error_text(unsigned long code, const std::string &subject = {});
#endif
