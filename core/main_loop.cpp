// Main loop.
#include "core/main_loop.h"

#include "core/menu_state.h"

void runMainLoop(const std::atomic<int32_t>& state, const std::function<bool()>& pumpOne, const std::function<void()>& frame)
{
    while (state != stateValue(MenuState::Quit)) {
        if (!pumpOne())
            frame();
    }
}
