// The main thread's side of the session handlers: the snapshot it publishes for them, and the game
// registration the handler makes with it once the local player exists.
#include "core/engine.h"

#include "core/menu_widgets.h"
#include "online/player_profile.h"
#include "online/session_threads.h"
#include "online/web_client.h"

void Engine::publishSessionSnapshot()
{
    if (!sessionSnapshot)
        return;
    SessionSnapshot s;
    s.registers = profile && profile->name[0] && !lanMode && web;
    s.web = web;
    s.profile = profile;
    // While a connect is in flight its reply writes the map and download host on the dispatch thread: the
    // previous values stand until the state leaves JoinConnecting.
    if (state == MenuState::JoinConnecting) {
        const SessionSnapshot previous = sessionSnapshot->read();
        s.mapName = previous.mapName;
        s.downloadHost = previous.downloadHost;
    } else {
        s.mapName = mapName;
        s.downloadHost = downloadHost;
    }
    s.mapWadMd5 = mapWadMd5;
    s.weaponMask = weaponMask;
    s.rules = inputBoxText(menuwidget::kRulesBox);
    s.joinPassword = !inputBoxText(menuwidget::kJoinPasswordBox).empty();
    s.privateGame = privateGame;
    s.modeBits = uint16_t((ctfMode ? 1 : 0) | (teamMode ? 2 : 0) | (sniperMode ? 4 : 0));
    s.maxPlayers = maxPlayers;
    s.serverKey = serverKey;
    s.thirdPerson = optionTicked(menuwidget::kThirdPersonOption);
    s.fallingDamage = optionTicked(menuwidget::kFallingDamageOption);
    s.antiLag = optionTicked(menuwidget::kAntiLagOption);
    s.operatorMode = operatorMode;
    s.lanMode = lanMode;
    s.ctfWarmUp = ctfMode && roundState == 1;
    s.gameId = gameId;
    sessionSnapshot->publish(std::move(s));
}

// Dispatch thread, no lock held: the requests wait for the service; their results reach the frame as tasks.
void Engine::registerJoinedGame()
{
    if (!sessionSnapshot)
        return;
    const SessionSnapshot s = sessionSnapshot->read();
    if (!s.registers || !s.web || !s.profile)
        return;
    int32_t key = s.serverKey;
    if (hosting) {
        key = s.web->set_server(*s.profile, s.mapName.c_str(), s.modeBits, s.maxPlayers, s.mapWadMd5.c_str(),
                                s.rules.c_str(), s.privateGame ? 1 : 0, s.weaponMask.c_str(), s.thirdPerson,
                                s.fallingDamage, s.antiLag);
    }
    const int32_t game = s.web->joinserver(*s.profile, key);
    const bool host = hosting != 0;
    frameTasks.post([this, host, key, game] {
        if (host)
            serverKey = key;
        gameId = game;
    });
}
