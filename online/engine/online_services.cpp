// The Engine's account-service objects: made with the Engine, set up with the window, released first.
#include "core/engine.h"

#include "combat/weapon_table.h"
#include "online/download_list.h"
#include "online/game_events.h"
#include "online/player_profile.h"
#include "online/server_list.h"
#include "online/session_threads.h"
#include "online/web_client.h"

void Engine::createOnlineServices()
{
    web = std::make_shared<WebClient>();
    serverList = std::make_shared<ServerList>();
    mapList = std::make_shared<DownloadList>();
    musicList = std::make_shared<DownloadList>();
    sessionSnapshot = std::make_unique<SessionSnapshotBox>();
    gameEvents = std::make_unique<GameEventQueue>(gameFirePace().shots, gameFirePace().throws);
}

void Engine::setUpAccountService(const char* accountHost, bool debug)
{
    if (!web)
        createOnlineServices();
    web->setOffline(debug);
    profile = std::make_shared<PlayerProfile>();
    web->setAccountHost(accountHost ? accountHost : "");
}

void Engine::releaseOnlineServices()
{
    if (web)
        web->shutdown();
    // The snapshot's copies of the client and profile go with them.
    if (sessionSnapshot)
        sessionSnapshot->publish({});
    if (profile)
        profile->release();
    profile.reset();
}
