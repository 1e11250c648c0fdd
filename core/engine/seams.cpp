// Seams: the frame's calls into subsystems that are not built yet (players and rules, the session's game
// messages, chat, downloader, HUD and scoreboard). Each is named after the function that
// replaces it and does nothing until its subsystem removes its line here; none pretends to do the work.
#include "core/engine.h"

// The in-game pass's steps that belong to the fighting and rules code: explosion damage to one player (and
// the blast sounds and punch), the local fire (throws and shots), the flags' drawing, pick-up and capture.
void Engine::applyExplosionDamage(int) {}
void Engine::fireLocalWeapon(const Vec3f&, const Vec3f&) {}
void Engine::drawFlags(float) {}
void Engine::updateFlags() {}
