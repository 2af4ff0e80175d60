// Values from the command line or from a file, as messages show them: a name
// or a line may hold anything, and a message must still read as one line of
// text on the user's terminal.
#pragma once

#include <cstddef>
#include <string>

// The most bytes of one value a message shows; the rest is cut with a mark.
const size_t kShownMost = 120;

// How many bytes the UTF-8 character at `s[at]` takes, its code point in
// *code; 0 when the bytes there are not one (a stray continuation byte, an
// overlong or cut sequence, a surrogate).
size_t utf8_character(const std::string &s, size_t at, unsigned *code);

// `value` with control characters escaped (\r, \n, \t, \x1b and so on), as
// are bytes that are not UTF-8 and C1 controls, so that no value can move
// the cursor or set colours; cut past kShownMost bytes with
// "...(N bytes in all)".
std::string shown(const std::string &value);

// The escaping of shown() without the cut: for a whole message as it is
// printed, so that a value that reached it unshown cannot reach the terminal.
std::string printable(const std::string &text);
