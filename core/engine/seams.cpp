// Seams: the frame's calls into subsystems that are not built yet (players and rules, the session's game
// messages, chat, downloader, menus and HUD). Each does nothing until its subsystem replaces it here;
// none pretends to do the work.
#include "core/engine.h"

#include <SFML/OpenGL.hpp>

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
// The local player, as the chat's disarm push and the presence record read it: none yet.
int32_t Engine::localPlayerSkin() { return -1; }
void Engine::selectLocalPlayerSkin(int32_t) {}
Vec3f Engine::localPlayerPosition() { return Vec3f(); }
int32_t Engine::localPlayerHealth() { return 100; }
int32_t Engine::firstPlayerTeam() { return 0; }

// Game messages, chat and downloads.
void Engine::sendPlayerState() {}
void Engine::sendFlagEvent(int) {}
int Engine::sendTextMessage(const std::string&) { return 0; }



// User interface: hot keys, menus, HUD and the overlay.
void Engine::handleHotkeys(float) {}
void Engine::updateMenu(float) {}
void Engine::hudTick(float) {}
void Engine::showGrade(int) {}

// World rendering: the viewport is the whole window until the world renderer sets its projection.
void Engine::setWorldViewport(int w, int h) { glViewport(0, 0, w, h); }
