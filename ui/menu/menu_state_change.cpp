// The one place the menu state changes: every screen, the session handler and the start-up go through it.
#include "core/engine.h"
#include "platform/core/event_trace.h"

#include <string>

void Engine::setState(MenuState next)
{
    const MenuState was = state;
    state = next;
    if (was != next) {
        ++stateEntries;
        platform::traceEvent("state", std::to_string(int(next)));
    }
}
