// In place of message boxes: errors go to stderr, to a queue of lines the game window shows the player, and
// to a hook tests can read; never blocks.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Reports an error the way the game showed a message box (caption and text): on stderr at once, and as a
// line "caption : text" kept for the game window (see takePendingErrors). Any thread.
void messageBox(const std::string& caption, const std::string& text);

// The lines reported since the last call, oldest first (UTF-8, line breaks turned into blanks). At most
// kPendingErrorLimit are kept: when nobody takes them, the oldest give way.
std::vector<std::string> takePendingErrors();
inline constexpr std::size_t kPendingErrorLimit = 16;

// Test hook: receives every report (caption, text). Pass nullptr to remove.
void setErrorHook(std::function<void(const std::string&, const std::string&)> hook);

} // namespace platform
