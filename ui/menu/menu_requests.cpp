// The menu screens' account-service requests on the web client's request threads.
#include "ui/menu/menu_requests.h"

#include "core/engine.h"
#include "online/download_list.h"
#include "online/player_profile.h"
#include "online/server_list.h"
#include "online/web_client.h"
#include "world/phys_env.h"

namespace {

// What a request gives when the service does not answer.
void answerUnanswered(MenuRequest& r)
{
    // A server-list request that is never answered gives 1, every other kind gives 0 (for an
    // account id, 0 reads as an unknown account); the release store publishes the result before
    // done, pairing with menuRequestDone's acquire load.
    r.result = r.kind == MenuRequestKind::ServerList ? 1 : 0;
    r.done.store(true, std::memory_order_release);
}

} // namespace

namespace {

MenuRequest* startRequest(Engine& e, MenuRequestKind kind, const std::string& mapName, const std::string& login,
                          const std::string& password)
{
    // A request is tied to the screen that asked and to all its arguments: a screen that calls
    // this in every frame with the same ones gets its running request back, and any change drops
    // it and starts a new one.
    const MenuState screen = e.state;
    if (MenuRequest* r = e.menuRequest.get(); r && r->kind == kind && r->screen == screen && r->mapName == mapName &&
                                              r->login == login && r->password == password)
        return r;
    // The old request is dropped even when no new one can start, so the caller gets nullptr and
    // holds no stale answer.
    e.menuRequest.reset();
    if (!e.web || !e.profile)
        return nullptr;
    // Each thread's lambda holds its own shared pointer to the request, so its writes land in a
    // live object even after endMenuRequest or dropLeftMenuRequest has reset the engine's pointer.
    auto r = std::make_shared<MenuRequest>();
    r->kind = kind;
    r->screen = screen;
    r->mapName = mapName;
    r->login = login;
    r->password = password;
    std::shared_ptr<WebClient> web = e.web;
    // The request threads read this account and never e.profile itself.
    std::shared_ptr<const PlayerProfile> who = accountCopy(*e.profile);
    bool started = false;
    switch (kind) {
    case MenuRequestKind::AccountId:
        started = web->startRequest([r, web] {
            r->result = web->get_id(r->login.c_str(), r->password.c_str());
            r->done.store(true, std::memory_order_release);
        });
        break;
    case MenuRequestKind::MusicList:
    case MenuRequestKind::MapList:
        r->maps = std::make_shared<DownloadList>();
        started = web->startRequest([r, web, who] {
            r->result = r->kind == MenuRequestKind::MapList ? web->get_map(*r->maps, *who) : web->get_mp3(*r->maps, *who);
            r->done.store(true, std::memory_order_release);
        });
        break;
    case MenuRequestKind::ServerList:
        r->servers = std::make_shared<ServerList>();
        started = web->startRequest([r, web, who] {
            r->result = web->get_server(*r->servers, *who);
            r->done.store(true, std::memory_order_release);
        });
        break;
    case MenuRequestKind::MapObjects:
        started = web->startRequest([r, web, who] {
            r->result = web->get_objet(r->objects, who.get(), r->mapName.c_str());
            r->done.store(true, std::memory_order_release);
        });
        break;
    }
    // A thread that did not start leaves the request finished at once, so the waiting screen moves
    // on at its next check instead of waiting for ever.
    if (!started)
        answerUnanswered(*r);
    e.menuRequest = std::move(r);
    return e.menuRequest.get();
}

} // namespace

MenuRequest* menuRequest(Engine& e, MenuRequestKind kind, const std::string& mapName)
{
    return startRequest(e, kind, mapName, {}, {});
}

MenuRequest* menuAccountRequest(Engine& e, const std::string& login, const std::string& password)
{
    return startRequest(e, MenuRequestKind::AccountId, {}, login, password);
}

bool menuRequestDone(const MenuRequest& r) { return r.done.load(std::memory_order_acquire); }

void endMenuRequest(Engine& e) { e.menuRequest.reset(); }

// Run each frame before the screens: a request whose screen is no longer the state is let go, and
// its thread finishes into an object no screen reads.
void dropLeftMenuRequest(Engine& e)
{
    if (e.menuRequest && e.menuRequest->screen != e.state)
        e.menuRequest.reset();
}
