// UTF-16 <-> CP1252 on the platform's code-page table; surrogate pairs count as one character.
#include "core/text_convert.h"

#include "platform/core/cp1252.h"

namespace {

// Decodes one code point at src[i], advancing i; a lone surrogate stays itself (and maps to '?').
char32_t nextCodePoint(std::u16string_view s, std::size_t& i)
{
    const char16_t u = s[i++];
    // A high surrogate followed by a low one makes one code point. For example, D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate at the end, or before anything
    // else, is returned alone.
    if (u >= 0xD800 && u < 0xDC00 && i < s.size() && s[i] >= 0xDC00 && s[i] < 0xE000)
        return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(s[i++]) - 0xDC00);
    return u;
}

char ansiOf(char32_t c)
{
    const int b = platform::unicodeToCp1252(c);
    // A negative result from the table means CP1252 has no byte for c.
    return b < 0 ? '?' : char(b);
}

} // namespace

std::size_t wideToAnsi(char* dst, std::size_t dstCapacity, const char16_t* src)
{
    if (!dst || !src || dstCapacity == 0)
        return 0;
    std::u16string_view s(src);
    std::size_t i = 0, n = 0;
    // Keeping n + 1 below the capacity leaves room for the NUL, so a capacity of 1 writes only the
    // NUL. A surrogate pair is consumed whole, so output never stops inside one.
    while (i < s.size() && n + 1 < dstCapacity)
        dst[n++] = ansiOf(nextCodePoint(s, i));
    dst[n] = '\0';
    return n;
}

std::size_t ansiToWide(char16_t* dst, std::size_t dstCapacity, const char* src)
{
    if (!dst || !src || dstCapacity == 0)
        return 0;
    std::size_t n = 0;
    for (; src[n] && n + 1 < dstCapacity; ++n)
        dst[n] = platform::cp1252ToUnicode(uint8_t(src[n]));
    dst[n] = u'\0';
    return n;
}

std::string wideToAnsi(std::u16string_view src)
{
    std::string out;
    // Each code point takes at least one UTF-16 unit and yields one byte, so the output is never
    // longer than src.
    out.reserve(src.size());
    for (std::size_t i = 0; i < src.size();)
        out += ansiOf(nextCodePoint(src, i));
    return out;
}

std::u16string ansiToWide(std::string_view src)
{
    std::u16string out;
    out.reserve(src.size());
    // One CP1252 byte always becomes exactly one UTF-16 unit.
    for (char c : src)
        out += platform::cp1252ToUnicode(uint8_t(c));
    return out;
}
