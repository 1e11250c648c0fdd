// Engine construction, two-step teardown and the small hooks.
#include "core/engine.h"

Engine* g_engine = nullptr;

Engine::Engine() {}
Engine::~Engine() {}
void Engine::release() {}
bool Engine::onCreate() { return true; }
void Engine::onResize() {}
void Engine::onUserMessage() {}
void Engine::frame() {}
