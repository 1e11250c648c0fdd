// Windows-1252 (the game's 8-bit "ANSI" text) to and from Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The Unicode code point of a CP1252 byte. The five bytes CP1252 leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) map to the control code points of the same value, as Windows maps them.
char16_t cp1252ToUnicode(uint8_t byte);
// The CP1252 byte of a code point, or -1 when CP1252 has none.
int unicodeToCp1252(char32_t codePoint);

// UTF-8 source text to CP1252 bytes; characters CP1252 lacks and malformed sequences become '?'.
std::string utf8ToCp1252(std::string_view utf8);
// CP1252 bytes to UTF-8.
std::string cp1252ToUtf8(std::string_view bytes);

} // namespace platform
