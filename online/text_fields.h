// Helpers for the fixed-size text fields that service replies fill.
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
