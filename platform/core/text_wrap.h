// Long messages broken into lines that fit a width counted in characters, for windows that cannot scroll.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// Splits UTF-8 text into lines of at most `columns` characters (a character is a code point; a
// multi-byte one is never split). Lines break at blanks, which are dropped at the break; a word longer
// than a line is cut. A line break in the text starts a new line. Empty text gives no lines; columns
// below 1 count as 1.
std::vector<std::string> wrapText(const std::string& text, std::size_t columns);

} // namespace platform
