// The main loop: one pending message or, when none waits, one frame, until the state word is -1.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

// pumpOne takes and handles one pending message and returns false when none was waiting.
// The state is tested before every pass, so a message or a frame that sets -1 ends the loop at once.
void runMainLoop(const std::atomic<int32_t>& state, const std::function<bool()>& pumpOne, const std::function<void()>& frame);
