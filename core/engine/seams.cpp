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

// The players' side of the session: their creation and removal, and the receivers of the records that
// belong to the game rules and effects.
void Engine::onPlayerJoined(const char*, uint32_t) {}
int Engine::onPlayerLeft(const char*, uint32_t) { return 0; }
void Engine::onRemoteShot(uint32_t, const netmsg::EffectRecord&) {}
void Engine::onHitReceived(uint32_t, const netmsg::HitRecord&) {}
void Engine::onDeathNotice(uint32_t, const netmsg::DeathRecord&) {}
void Engine::onGrenadeThrow(uint32_t, const netmsg::EffectRecord&) {}
void Engine::onFlagEvent(uint32_t, int32_t) {}
void Engine::onFlagState(uint32_t, const netmsg::FlagSyncRecord&) {}
void Engine::onRadioCall(uint32_t, int32_t) {}
uint32_t Engine::flagCarrier(int) { return 0; }

// Chat and downloads.
void Engine::sendPresence() {}
void Engine::downloadStep() {}



// User interface: hot keys, menus, HUD and the overlay.
void Engine::handleHotkeys(float) {}
void Engine::updateMenu(float) {}
void Engine::hudTick(float) {}
void Engine::showGrade(int) {}

// World rendering: the viewport is the whole window until the world renderer sets its projection.
void Engine::setWorldViewport(int w, int h) { glViewport(0, 0, w, h); }
