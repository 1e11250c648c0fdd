// Main loop.
#include "core/main_loop.h"

void runMainLoop(const int32_t& state, const std::function<bool()>& pumpOne, const std::function<void()>& frame)
{
    while (state != -1) {
        if (!pumpOne())
            frame();
    }
}
