// The one place the menu state changes: every screen, the session handler and the start-up go through it.
#include "core/engine.h"

void Engine::setState(MenuState next) { state.store(next); }
