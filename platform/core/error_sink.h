// In place of message boxes: errors go to stderr and to a hook tests can read; never blocks.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Reports an error the way the game showed a message box (caption and text).
void messageBox(const std::string& caption, const std::string& text);

// Test hook: receives every report (caption, text). Pass nullptr to remove.
void setErrorHook(std::function<void(const std::string&, const std::string&)> hook);

} // namespace platform
