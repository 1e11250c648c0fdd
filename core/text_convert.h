// Conversions between the game's 8-bit ANSI text (CP1252) and UTF-16, bounded by the destination.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Converts src (NUL-terminated UTF-16) into dst, which holds dstCapacity chars: at most
// dstCapacity - 1 characters and a NUL. Characters CP1252 lacks become '?'. Does nothing when dst or
// src is null or dstCapacity is 0. Returns the number of characters written before the NUL.
std::size_t wideToAnsi(char* dst, std::size_t dstCapacity, const char16_t* src);
// The same from NUL-terminated CP1252 bytes into UTF-16 units.
std::size_t ansiToWide(char16_t* dst, std::size_t dstCapacity, const char* src);

// Array forms take the capacity from the array, in place of "the length of src plus one".
template <std::size_t N>
std::size_t wideToAnsi(char (&dst)[N], const char16_t* src)
{
    return wideToAnsi(dst, N, src);
}
template <std::size_t N>
std::size_t ansiToWide(char16_t (&dst)[N], const char* src)
{
    return ansiToWide(dst, N, src);
}

// Whole-string forms.
std::string wideToAnsi(std::u16string_view src);
std::u16string ansiToWide(std::string_view src);
