// The main thread's side of the session: the snapshot the host's connect reply answers from, and the game
// registration the local player's join starts on a request thread.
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
    s.mapName = mapName;
    s.downloadHost = downloadHost;
    sessionSnapshot->publish(std::move(s));
}

bool Engine::registersGames() const { return profile && profile->name[0] && !lanMode && web; }

void Engine::registerJoinedGame() { startGameRegistration(hosting != 0, privateGame, true); }

void Engine::startGameRegistration(bool describeGame, bool isPrivate, bool join)
{
    if (!registersGames())
        return;
    // The request thread gets copies of the account and the form as they are now; the client joins its threads
    // before the Engine's fields go (OnlineData is destroyed first).
    std::shared_ptr<const PlayerProfile> who = accountCopy(*profile);
    WebClient* client = web.get();
    const int32_t knownKey = serverKey;
    const std::string map = mapName, md5 = mapWadMd5, rules = inputBoxText(menuwidget::kRulesBox), mask = weaponMask;
    const uint16_t modeBits = uint16_t((ctfMode ? 1 : 0) | (teamMode ? 2 : 0) | (sniperMode ? 4 : 0));
    const int32_t players = maxPlayers;
    const bool third = optionTicked(menuwidget::kThirdPersonOption);
    const bool falling = optionTicked(menuwidget::kFallingDamageOption);
    const bool antiLag = optionTicked(menuwidget::kAntiLagOption);
    client->startRequest([=, this] {
        int32_t key = knownKey;
        if (describeGame)
            key = client->set_server(*who, map.c_str(), modeBits, players, md5.c_str(), rules.c_str(), isPrivate ? 1 : 0,
                                     mask.c_str(), third, falling, antiLag);
        const int32_t game = join ? client->joinserver(*who, key) : 0;
        frameTasks.post([this, describeGame, join, key, game] {
            if (describeGame)
                serverKey = key;
            if (join)
                gameId = game;
        });
    });
}
