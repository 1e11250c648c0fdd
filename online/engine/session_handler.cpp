// The session message handler: players created and destroyed, host migration, received records, and the
// session events (search answers and end, connect result, the host's connect reply).
#include "core/engine.h"

#include "combat/aplayer.h"
#include "online/game_messages.h"
#include "online/peer_context.h"
#include "online/session_threads.h"
#include "online/text_fields.h"
#include "platform/core/data_path.h"
#include "platform/session/peer_session.h"
#include "ui/cchat.h"

#include <cstring>

std::mutex peerContextLock;

namespace {

using session::EventKind;
namespace result = session::result;

void say(Engine& e, const char* text)
{
    if (e.messagePanel)
        e.messagePanel->add(text, 2);
}

// The text a failed (or odd) connect shows; nullptr for codes that show nothing.
const char* connectText(int32_t code)
{
    uint32_t c = uint32_t(code);
    if (c == 0x80158410u)
        return "mot de passe invalide";
    if (c == 0x80158510u)
        return "DPNERR_NORESPONSE";
    if (c == 0x80158590u)
        return "DPNERR_PLAYERNOTREACHABLE";
    bool dplayRange = c >= 0x80158040u && c <= 0x80158650u && (c & 0xFu) == 0 && ((c >> 4) & 0xFu) <= 9 &&
                      c != 0x80158150u && c != 0x80158460u;
    bool generic = c == 0x80158175u || c == 0x80004001u /*E_NOTIMPL*/ || c == 0x80004002u /*E_NOINTERFACE*/ ||
                   c == 0x80004003u /*E_POINTER*/ || c == 0x80004005u /*E_FAIL*/ || c == 0x8007000Eu /*E_OUTOFMEMORY*/ ||
                   c == 0x80070057u /*E_INVALIDARG*/;
    return dplayRange || generic ? "error dplay" : nullptr;
}

void createPlayer(Engine& e, session::SessionEvent& ev)
{
    auto* ctx = new PeerContext;
    ctx->dpnid = ev.player;
    copyField(ctx->name, 14, ev.name);
    // The session delivers the name and the local flag with the event: no information to poll for.
    if (ev.isLocal)
        e.localPlayerId = int32_t(ev.player);
    {
        std::lock_guard lk(e.playerLock);
        e.onPlayerJoined(ctx->name, ev.player);
        ++e.playerCount;
        ctx->created = true;
    }
    ev.playerContext = ctx;
    e.frameTasks.post([&e] { e.restartHudPlayerTimer(); });
    // The player lock is released: the registration may wait for the account service.
    if (ev.isLocal)
        e.registerJoinedGame();
}

void destroyPlayer(Engine& e, session::SessionEvent& ev)
{
    auto* ctx = static_cast<PeerContext*>(ev.playerContext);
    e.frameTasks.post([&e] { e.restartHudPlayerTimer(); });
    std::lock_guard lk(e.playerLock);
    e.onPlayerLeft(ctx ? ctx->name : ev.name.c_str(), ev.player);
    bool counted = false;
    if (ctx) {
        std::lock_guard pk(peerContextLock);
        counted = ctx->created;
        if (--ctx->refCount <= 0)
            delete ctx;
    }
    ev.playerContext = nullptr;
    // Only a player whose creation raised the count lowers it.
    if (counted)
        --e.playerCount;
}

} // namespace

void directPlayMessageHandler(Engine& e, session::SessionEvent& ev)
{
    switch (ev.kind) {
    case EventKind::CreatePlayer:
        createPlayer(e, ev);
        break;
    case EventKind::DestroyPlayer:
        destroyPlayer(e, ev);
        break;
    case EventKind::HostMigrate:
        if (ev.player == uint32_t(e.localPlayerId))
            e.onBecomeHost();
        break;
    case EventKind::Receive:
        if (auto* ctx = static_cast<PeerContext*>(ev.playerContext))
            e.dispatchGameMessage(ctx->dpnid, ctx->name, ev.data.data(), ev.data.size());
        break;
    default:
        break;
    }
    e.onSessionEvent(ev);
}

int32_t Engine::initializeSession()
{
    if (!dpPeer)
        return result::NotInitialized;
    return dpPeer->initialize([this](session::SessionEvent& ev) { directPlayMessageHandler(*this, ev); });
}

void Engine::onSessionEvent(session::SessionEvent& ev)
{
    switch (ev.kind) {
    case EventKind::AsyncOpComplete:
        if (ev.handle == enumHandle) {
            freeSessionList();
            enumHandle = 0;
        }
        break;
    case EventKind::ConnectComplete: {
        int32_t code = ev.result;
        netmsg::ConnectReply reply;
        if (code >= 0) {
            // The map name becomes a file path and a download path: a name that could leave the map folder,
            // or a reply without one, fails the join like a refused connect.
            reply = netmsg::parseConnectReply(ev.data.data(), ev.data.size());
            if (!platform::isSafeResourceName(reply.mapName)) {
                code = result::HostRejected;
                ev.result = code;  // the layer leaves the session again
            }
        }
        if (const char* text = connectText(code))
            say(*this, text);
        if (code < 0) {
            if (enumHandle != 0 && dpPeer)
                dpPeer->cancelAsyncOperation(enumHandle);
            const bool lan = sessionSnapshot && sessionSnapshot->read().lanMode;
            setState(lan ? MenuState::LanMenu : MenuState::FetchServerList);
        } else {
            copyField(mapName, reply.mapName);
            copyField(downloadHost, reply.downloadHost);
            setState(MenuState::JoinMapCheck);
        }
        break;
    }
    case EventKind::EnumHostsResponse:
        onEnumHostsResponse(ev);
        break;
    case EventKind::IndicateConnect: {
        const SessionSnapshot s = sessionSnapshot ? sessionSnapshot->read() : SessionSnapshot{};
        ev.replyData = netmsg::formatConnectReply(s.mapName, s.downloadHost);
        break;
    }
    default:
        break;
    }
}
