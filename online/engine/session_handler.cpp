// The session message handler: players created and destroyed, host migration, received records and the
// connect result queued for the frame, which applies them at its start; the search's events and the host's
// connect reply answered on the dispatch thread.
#include "core/engine.h"

#include "combat/aplayer.h"
#include "online/game_events.h"
#include "online/game_messages.h"
#include "online/peer_context.h"
#include "online/session_threads.h"
#include "online/text_fields.h"
#include "platform/core/data_path.h"
#include "platform/session/peer_session.h"
#include "ui/cchat.h"

#include <chrono>
#include <cstring>
#include <utility>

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

uint64_t nowMs()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

void queue(Engine& e, GameEvent ev)
{
    if (e.gameEvents)
        e.gameEvents->push(std::move(ev), nowMs());
}

// The session keeps the context and hands it back with every later event about the player.
void createPlayer(Engine& e, session::SessionEvent& ev)
{
    auto* ctx = new PeerContext;
    ctx->dpnid = ev.player;
    copyField(ctx->name, 14, ev.name);
    ev.playerContext = ctx;
    GameEvent join;
    join.kind = GameEvent::Kind::Join;
    join.player = ev.player;
    join.name = ctx->name;
    join.isLocal = ev.isLocal;
    queue(e, std::move(join));
}

void destroyPlayer(Engine& e, session::SessionEvent& ev)
{
    auto* ctx = static_cast<PeerContext*>(ev.playerContext);
    GameEvent leave;
    leave.kind = GameEvent::Kind::Leave;
    leave.player = ev.player;
    leave.name = ctx ? std::string(ctx->name) : ev.name;
    delete ctx;
    ev.playerContext = nullptr;
    queue(e, std::move(leave));
}

// What this machine, when it hosts, relays of a member's records: the types the game reads, and no more of
// them than each receiver's queue takes from one sender (each kind on its own budget, as `events` counts
// them), so that a member's flood costs the other members (and the host) no more than their own budget lets
// through.
session::RelayFilter recordRelayFilter(const GameEventQueue& events)
{
    session::RelayFilter filter;
    filter.kindOf = [effects = events.effectsBudgeted()](uint8_t type) {
        return netmsg::recordSize(type) == 0 ? -1 : int(GameEventQueue::budgetOf(type, effects));
    };
    filter.bounds = events.rates();
    return filter;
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
    case EventKind::HostMigrate: {
        GameEvent host;
        host.kind = GameEvent::Kind::HostChange;
        host.player = ev.player;
        queue(e, std::move(host));
        break;
    }
    case EventKind::Receive:
        // Records without a context (a player the session never made) are ignored.
        if (auto* ctx = static_cast<PeerContext*>(ev.playerContext); ctx && !ev.data.empty()) {
            GameEvent record;
            record.kind = GameEvent::Kind::Record;
            record.player = ctx->dpnid;
            record.name = ctx->name;
            record.reliable = ev.reliable;
            record.data = std::move(ev.data);
            queue(e, std::move(record));
        }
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
    return dpPeer->initialize([this](session::SessionEvent& ev) { directPlayMessageHandler(*this, ev); },
                              gameEvents ? recordRelayFilter(*gameEvents) : session::RelayFilter{});
}

void Engine::onSessionEvent(session::SessionEvent& ev)
{
    switch (ev.kind) {
    case EventKind::AsyncOpComplete:
        onSessionSearchEnded(ev.handle);
        break;
    case EventKind::ConnectComplete: {
        GameEvent done;
        done.kind = GameEvent::Kind::ConnectResult;
        done.result = ev.result;
        if (ev.result >= 0) {
            // The map name becomes a file path and a download path: a name that could leave the map folder,
            // or a reply without one, fails the join like a refused connect.
            const netmsg::ConnectReply reply = netmsg::parseConnectReply(ev.data.data(), ev.data.size());
            if (!platform::isSafeResourceName(reply.mapName)) {
                done.result = result::HostRejected;
                ev.result = done.result;  // the layer leaves the session again
            }
            done.mapName = reply.mapName;
            done.downloadHost = reply.downloadHost;
        }
        queue(*this, std::move(done));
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

// Main thread, at the frame's start: the session's events since the last frame, in their order.
void Engine::applySessionEvents()
{
    if (!gameEvents)
        return;
    for (GameEvent& ev : gameEvents->take()) {
        switch (ev.kind) {
        case GameEvent::Kind::Join:
            if (ev.isLocal)
                localPlayerId = int32_t(ev.player);
            onPlayerJoined(ev.name.c_str(), ev.player);
            ++playerCount;
            restartHudPlayerTimer();
            if (ev.isLocal)
                registerJoinedGame();
            break;
        case GameEvent::Kind::Leave:
            onPlayerLeft(ev.name.c_str(), ev.player);
            if (playerCount > 0)
                --playerCount;
            restartHudPlayerTimer();
            break;
        case GameEvent::Kind::HostChange:
            if (ev.player == uint32_t(localPlayerId))
                onBecomeHost();
            break;
        case GameEvent::Kind::Record:
            dispatchGameMessage(ev.player, ev.name.c_str(), ev.data.data(), ev.data.size());
            break;
        case GameEvent::Kind::ConnectResult:
            applyConnectResult(ev.result, ev.mapName, ev.downloadHost);
            break;
        }
    }
}

void Engine::applyConnectResult(int32_t code, const std::string& map, const std::string& host)
{
    if (const char* text = connectText(code))
        say(*this, text);
    if (code < 0) {
        cancelSessionSearch();
        setState(lanMode ? MenuState::LanMenu : MenuState::FetchServerList);
    } else {
        copyField(mapName, map);
        copyField(downloadHost, host);
        setState(MenuState::JoinMapCheck);
    }
}
