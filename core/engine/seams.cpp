// Seams: the frame's calls into subsystems that are not built yet (players and rules, the session's game
// messages, chat, downloader, menus and HUD). Each does nothing until its subsystem replaces it here;
// none pretends to do the work.
#include "core/engine.h"


// Players and game rules.
void Engine::markLocalPlayerDead() {}
void Engine::respawnLocalPlayer() {}
void Engine::clearEffects() {}
void Engine::updateViewPunch(float) {}
bool Engine::localPlayerIsSpectator() { return true; }
void Engine::updateMoveSpeed() {}
void Engine::clearFlagCarriers() {}
void Engine::countTeams(int& a0, int& a1, int& t0, int& t1) { a0 = a1 = t0 = t1 = 0; }
void Engine::tournamentStep(uint32_t) {}
void Engine::inGamePass(float) {}

// Game messages, chat and downloads.
void Engine::sendPlayerState() {}
void Engine::sendPresence() {}
void Engine::downloadStep() {}
void Engine::sendFlagEvent(int) {}
int Engine::sendTextMessage(const std::string&) { return 0; }



// User interface: hot keys, menus, HUD and the overlay.
void Engine::handleHotkeys(float) {}
void Engine::updateMenu(float) {}
void Engine::hudTick(float) {}
void Engine::showGrade(int) {}
