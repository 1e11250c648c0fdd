// The main loop: one pending message or, when none waits, one frame, until the state is Quit.
#pragma once

#include "core/menu_state.h"

#include <cstdint>
#include <functional>

// pumpOne takes and handles one pending message and returns false when none was waiting.
// *state is tested before every pass, so a message or a frame that sets Quit ends the loop at once.
void runMainLoop(const MenuState* state, const std::function<bool()>& pumpOne, const std::function<void()>& frame);
