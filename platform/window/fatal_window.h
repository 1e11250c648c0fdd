// The last word of a program that must stop: its fatal error in a small window of its own, so a player
// who started it from a menu, not a terminal, reads why.
#pragma once

#include <string>

namespace platform {

// Shows caption and text (UTF-8, wrapped to the window) until the player closes the window, presses a
// key or clicks. VT_FATAL_WINDOW_SECONDS, when set, caps how long it stays (unattended runs). False when
// no window could be shown (no display, no font): the terminal's copy is then all there is.
bool showFatalErrorWindow(const std::string& caption, const std::string& text);

// The system face the window writes with (fonts-dejavu-core), found without data/.
inline constexpr const char* kFatalWindowFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

} // namespace platform
