// CP1252 differs from Latin-1 only in 0x80..0x9F; that row is a table, the rest maps to itself.
#include "platform/core/cp1252.h"

namespace platform {
namespace {

// Indexed by byte - 0x80 for bytes 0x80..0x9F. The reverse mapping searches it linearly.
constexpr char16_t kHighRow[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes at most three bytes, which covers every char16_t value passed in here. Example: 0xE9
// becomes 0xC3 0xA9.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

char16_t cp1252ToUnicode(uint8_t byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return kHighRow[byte - 0x80];
    return byte;
}

int unicodeToCp1252(char32_t c)
{
    // Code points below 0x80 and from 0xA0 to 0xFF are their own byte. Any other code point is
    // found only by searching the 32-entry row.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return int(c);
    for (int i = 0; i < 32; ++i)
        if (kHighRow[i] == c)
            return 0x80 + i;
    return -1;
}

std::string utf8ToCp1252(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const uint8_t b = uint8_t(s[i]);
        // Counts the continuation bytes the lead byte announces. A stray continuation byte or a
        // lead byte of 0xF8 or above gives -1.
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        // All announced continuation bytes must lie inside the string.
        bool ok = extra >= 0 && i + std::size_t(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const uint8_t cb = uint8_t(s[i + k]);
            if ((cb & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (cb & 0x3F);
        }
        // Only one byte is consumed, so the next byte is tried again as a lead. Example: "\xC3"
        // followed by "A" gives "?A".
        if (!ok) {
            out += '?';
            ++i;
            continue;
        }
        i += std::size_t(extra) + 1;
        // Code points above 0xFF that are not in the row, including every four-byte sequence,
        // become '?'.
        const int mapped = unicodeToCp1252(c);
        out += mapped < 0 ? '?' : char(mapped);
    }
    return out;
}

std::string cp1252ToUtf8(std::string_view bytes)
{
    std::string out;
    // Bytes 0x80 and above take two or three UTF-8 bytes, so the string may still grow past this
    // reservation.
    out.reserve(bytes.size() * 2);
    for (char ch : bytes)
        appendUtf8(out, cp1252ToUnicode(uint8_t(ch)));
    return out;
}

} // namespace platform
