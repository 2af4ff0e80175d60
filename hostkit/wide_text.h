// Names between the UTF-8 that every program here keeps them in and the
// UTF-16 that Windows' wide-character calls take. A Windows name is a run of
// 16-bit units that need not be valid UTF-16: a lone surrogate is carried as
// the three bytes its code would take in UTF-8, so that a name read from the
// system and given back names the same file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#ifdef _WIN32
static_assert(sizeof(wchar_t) == 2);
using WideChar = wchar_t;  // what the W calls take
#else
using WideChar = char16_t;
#endif
using WideString = std::basic_string<WideChar>;

// False, and *wide untouched, for bytes that are not such text: a stray or
// cut sequence, an overlong form, a code past U+10FFFF, or a surrogate pair
// written as two surrogates.
bool wide_of_utf8(const std::string &utf8, WideString *wide);
// The same into fixed storage, null-ended, for where nothing may be
// allocated (a signal handler); false too when it does not fit.
bool wide_of_utf8_into(const char *utf8, WideChar *wide, size_t capacity);
std::string utf8_of_wide(const WideChar *wide, size_t length);
std::string utf8_of_wide(const WideString &wide);

// The UTF-8 character at s[at], a surrogate's code included: its length in
// bytes, with *code, or 0 for bytes that are none (a stray or cut sequence,
// an overlong form, a code past U+10FFFF).
size_t utf8_sequence(const char *s, size_t size, size_t at, uint32_t *code);
