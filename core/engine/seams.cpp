// Seams: the frame's calls into subsystems that are not built yet (players and rules, the session's game
// messages, chat, downloader, menus and HUD). Each does nothing until its subsystem replaces it here;
// none pretends to do the work.
#include "core/engine.h"

#include "ui/score_board.h"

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

// Game messages, chat and downloads.
void Engine::sendPlayerState() {}
void Engine::sendPresence() {}
void Engine::downloadStep() {}
void Engine::sendFlagEvent(int) {}
int Engine::sendTextMessage(const std::string&) { return 0; }



// User interface: hot keys, menus, HUD and the overlay.
void Engine::handleHotkeys(float) {}
void Engine::updateMenu(float) {}

// World rendering: the viewport is the whole window until the world renderer sets its projection.
void Engine::setWorldViewport(int w, int h) { glViewport(0, 0, w, h); }

// Players: the local player's values the HUD and crosshair show, until players exist.
Engine::LocalHudValues Engine::localHudValues() { return {}; }
std::vector<ScoreRow> Engine::scoreRows() { return {}; }
// World rendering: faces drawn in the last frame.
int Engine::drawnFaceCount() { return 0; }
