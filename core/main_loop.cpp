// Main loop.
#include "core/main_loop.h"

// Messages come first: a frame runs only once none is waiting.
void runMainLoop(const MenuState* state, const std::function<bool()>& pumpOne, const std::function<void()>& frame)
{
    while (*state != MenuState::Quit) {
        if (!pumpOne())
            frame();
    }
}
