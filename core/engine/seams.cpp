// Seams: the frame's calls into subsystems that are not built yet (players and rules, the session's game
// messages, chat, downloader, HUD and scoreboard). Each is named after the function that
// replaces it and does nothing until its subsystem removes its line here; none pretends to do the work.
#include "core/engine.h"

#include "ui/score_board.h"

// Players and game rules.
void Engine::handleHotkeys(float) {}
void Engine::markLocalPlayerDead() {}
void Engine::respawnPlayer(int) {}
void Engine::updateViewPunch(float) {}
bool Engine::localPlayerIsSpectator() { return true; }
void Engine::updateMoveSpeed() {}
// The local player, as the chat's disarm push and the presence record read it: none yet.
int32_t Engine::localPlayerSkin() { return -1; }
void Engine::selectLocalPlayerSkin(int32_t) {}
Vec3f Engine::localPlayerPosition() { return Vec3f(); }
int32_t Engine::localPlayerHealth() { return 100; }
int32_t Engine::firstPlayerTeam() { return 0; }

// The players' side of the session: their creation and removal, and the receivers of the records that
// belong to the game rules and effects.
void Engine::onPlayerJoined(const char*, uint32_t) {}
int Engine::onPlayerLeft(const char*, uint32_t) { return 0; }
void Engine::onHitReceived(uint32_t, const netmsg::HitRecord&) {}
void Engine::onDeathNotice(uint32_t, const netmsg::DeathRecord&) {}
void Engine::onRadioCall(uint32_t, int32_t) {}

// Players: the local player's values the HUD and crosshair show, until players exist.
Engine::LocalHudValues Engine::localHudValues() { return {}; }
std::vector<ScoreRow> Engine::scoreRows() { return {}; }
// World rendering: faces drawn in the last frame.
int Engine::drawnFaceCount() { return 0; }
