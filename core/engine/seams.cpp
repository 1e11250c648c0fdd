// Seams: the frame's calls into subsystems that are not built yet (players and rules, the session's game
// messages, chat, downloader, HUD and scoreboard). Each is named after the function that
// replaces it and does nothing until its subsystem removes its line here; none pretends to do the work.
#include "core/engine.h"

// Players and game rules.
void Engine::markLocalPlayerDead() {}
void Engine::onLocalPlayerKilled(int) {}
void Engine::updateViewPunch(float) {}

// The players' side of the session: their creation and removal, and the receivers of the records that
// belong to the game rules and effects.
void Engine::onHitReceived(uint32_t, const netmsg::HitRecord&) {}
void Engine::onDeathNotice(uint32_t, const netmsg::DeathRecord&) {}
void Engine::onRadioCall(uint32_t, int32_t) {}
