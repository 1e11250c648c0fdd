// Main loop.
#include "core/main_loop.h"

void runMainLoop(const std::atomic<int32_t>& state, const std::function<bool()>& pumpOne, const std::function<void()>& frame)
{
    while (state != -1) {
        if (!pumpOne())
            frame();
    }
}
