// The account-service requests of the menu screens (account id, music list, server list, map list, map
// objects), each on a request
// thread of the web client: the frame goes on drawing while the service answers, is silent or is gone,
// and the screen takes the answer in the first frame after it has come.
#pragma once

#include "core/menu_state.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CPhysEnv;
class Engine;
struct DownloadList;
struct ServerList;

enum class MenuRequestKind { AccountId, MusicList, ServerList, MapList, MapObjects };

// One request and its answer. The thread writes only here and publishes `done` last (release order); the
// main thread reads the answer after it has seen `done` (acquire).
struct MenuRequest {
    MenuRequestKind kind = MenuRequestKind::ServerList;
    MenuState screen = MenuState::Quit; // the screen that waits for it
    std::string mapName;                 // the map of a map-objects request
    std::string login, password;         // the form's texts an account-id request sends
    std::atomic<bool> done{false};
    int result = 0;
    std::shared_ptr<ServerList> servers;
    std::shared_ptr<DownloadList> maps; // the map or music list
    std::vector<std::unique_ptr<CPhysEnv>> objects;
};

// The request of kind this screen (the current state) made, started now when there is none: null when
// the Engine has no web client or profile. A request that another screen made is forgotten (its thread
// ends on its own and its answer is dropped). Without a thread the request is answered as a service
// that did not answer.
MenuRequest* menuRequest(Engine& e, MenuRequestKind kind, const std::string& mapName = {});
// The account id for the typed login and password, asked the same way (result: the id, 0 for none).
MenuRequest* menuAccountRequest(Engine& e, const std::string& login, const std::string& password);
// Whether the request has its answer.
bool menuRequestDone(const MenuRequest& r);
// Forgets the current request once its answer has been taken.
void endMenuRequest(Engine& e);
// Forgets a request whose screen is no longer the current state; the menu machine calls it each frame.
void dropLeftMenuRequest(Engine& e);
