// Thread-safe queue of user messages (in place of WM_USER posts): worker threads post, the main loop drains.
#pragma once

#include <cstdint>

namespace platform {

// Any thread. The main loop hands each message to the window's onUserMessage.
void postUserMessage(uint32_t code);
// Main thread: takes the oldest message; false when the queue is empty.
bool takeUserMessage(uint32_t& code);

// The code music streams post at end of stream and on errors.
constexpr uint32_t kUserMessageMedia = 0x400;

} // namespace platform
