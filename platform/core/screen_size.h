// The window sizes both settings readers accept: anything outside cannot be drawn (0, wrapped or huge
// values crash the GL driver or are refused by the X server), so both fall back to the default size.
#pragma once

namespace platform {

inline constexpr int kMinWindowWidth = 320;
inline constexpr int kMinWindowHeight = 200;
inline constexpr int kMaxWindowWidth = 7680;
inline constexpr int kMaxWindowHeight = 4320;
inline constexpr int kDefaultWindowWidth = 640;
inline constexpr int kDefaultWindowHeight = 480;

constexpr bool usableWindowSize(long long width, long long height)
{
    return width >= kMinWindowWidth && width <= kMaxWindowWidth && height >= kMinWindowHeight &&
           height <= kMaxWindowHeight;
}

} // namespace platform
