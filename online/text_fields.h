// Helpers for the fixed-size text fields that service replies fill, and the atoi rule for numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Copies src into a fixed-size field, cut to capacity - 1 bytes, always terminated.
inline void copyField(char* dst, std::size_t capacity, std::string_view src)
{
    if (capacity == 0)
        return;
    std::size_t n = src.size() < capacity - 1 ? src.size() : capacity - 1;
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

template <std::size_t N>
inline void copyField(char (&dst)[N], std::string_view src)
{
    copyField(dst, N, src);
}

// The atoi rule: leading white space, optional sign, decimal digits; 0 without digits. Values beyond
// the 32-bit range are clamped instead of wrapping.
inline int32_t atoiRule(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > int64_t(INT32_MAX) + 1)
            v = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        return static_cast<int32_t>(-v);
    return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}
