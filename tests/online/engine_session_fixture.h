// Engines in one test process, each with its own peer session on 127.0.0.1: the players' seams make fake
// players and record what the rules' receivers are handed.
#pragma once

#include "combat/aplayer.h"
#include "core/engine.h"
#include "core/menu_widgets.h"
#include "online/game_messages.h"
#include "online/player_profile.h"
#include "online/session_list.h"
#include "platform/core/clock.h"
#include "platform/session/peer_session.h"
#include "support/wait_until.h"
#include "ui/bouton.h"
#include "ui/cchat.h"
#include "ui/input_box.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace enginetest {

// A test's session: any free port, searches that ask again every 100 ms, and a link that gives a silent peer up
// only after the generous deadline of waits between threads. A loaded machine holds a thread for seconds (a 10 ms
// sleep woke 2.1 s late at load 160; a member flooding from a test's loop holds its own session threads back
// while each send flushes an ENet queue thousands of records deep), and a host must not read a held member as
// gone. Only a test about a peer's silence shortens a time-out: that of the one link it judges, to the game's own
// (kGameTimeoutMs, given by PeerSession::setLinkTimeout), while the peer's other links keep this one.
inline session::Options fastOptions()
{
    session::Options o;
    o.port = 0;
    o.enumRetryMs = 100;
    o.timeoutMs = testsupport::kGenerousWaitMs;
    o.pingIntervalMs = 100;
    return o;
}

// The game's own link time-out, for a test about a peer that falls silent (a host that dies without a word), which
// such a test waits out (afterLeaveMs).
inline const uint32_t kGameTimeoutMs = session::Options{}.timeoutMs;

// The longest wait for what follows a peer's leave or death, on links of time-out `timeoutMs`: a leaver's goodbye
// goes out at once, but a busy machine can lose it (a receiver's socket overflowing while its threads are held),
// and then, as after a death, only the link's time-out tells.
inline int afterLeaveMs(uint32_t timeoutMs = fastOptions().timeoutMs)
{
    return testsupport::kGenerousWaitMs + int(timeoutMs);
}

// The game's clock (platform::clockMs) for one test, from where the real one stood, put ahead on demand: a test
// skips a game delay without waiting it out. Standing, it moves only when the test moves it, so that how long a
// game delay has run is the test's to say however slowly a loaded machine runs (a respawn delay, the spacing of
// answers, a state's age). Running, it also goes on with the real clock, for a test that only ever needs more
// time to have passed and tells its own sends apart by their ticks. The session layer keeps its own clock.
struct GameClock {
    enum Pace { Standing, Running };
    explicit GameClock(Pace pace = Standing)
    {
        const uint64_t base = platform::clockMs64();
        const auto start = std::chrono::steady_clock::now();
        platform::setFakeClock([this, base, start, pace] {
            const auto ran = pace == Running ? std::chrono::steady_clock::now() - start : std::chrono::nanoseconds(0);
            return base + uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(ran).count()) + aheadMs.load();
        });
    }
    ~GameClock() { platform::clearFakeClock(); }
    GameClock(const GameClock&) = delete;
    GameClock& operator=(const GameClock&) = delete;
    void skip(uint32_t ms) { aheadMs += ms; }

private:
    std::atomic<uint64_t> aheadMs{0};
};

struct FakePlayer : Aplayer {
    int smoke = 0;
    void emitSmoke() override { ++smoke; }
};

// What a seam was called with: its name, the sender and the record's bytes as they are sent.
struct Call {
    std::string what;
    uint32_t sender = 0;
    std::vector<uint8_t> bytes;
};

class RecordingEngine : public Engine {
public:
    mutable std::mutex mu;
    std::vector<Call> calls;

    // Set: the game's own join and leave handlers make and end the players (and are recorded too).
    bool realPlayers = false;
    // Set: the game's own rules take the flag events and states, hits, deaths and radio calls (recorded too)
    // and answer the carriers.
    bool realRules = false;

    void onPlayerJoined(const char* name, uint32_t id) override
    {
        if (realPlayers) {
            Engine::onPlayerJoined(name, id);
            note({"joined", id, std::vector<uint8_t>(name, name + std::strlen(name))});
            return;
        }
        auto p = std::make_unique<FakePlayer>();
        p->id = id;
        std::strncpy(p->name, name, sizeof p->name - 1);
        p->present = true;
        p->isLocal = id == uint32_t(localPlayerId);
        if (p->isLocal)
            localPlayer = int32_t(players->count());
        players->items.push_back(std::move(p));
        note({"joined", id, std::vector<uint8_t>(name, name + std::strlen(name))});
    }
    int onPlayerLeft(const char* name, uint32_t id) override
    {
        if (realPlayers) {
            Engine::onPlayerLeft(name, id);
            note({"left", id, std::vector<uint8_t>(name, name + std::strlen(name))});
            return 0;
        }
        std::erase_if(players->items, [&](auto& p) { return p->id == id; });
        note({"left", id, std::vector<uint8_t>(name, name + std::strlen(name))});
        return 0;
    }
    // Set: other players' shots and throws are shown as the game shows them (recorded too).
    bool realEffects = false;

    void onRemoteShot(uint32_t s, const netmsg::EffectRecord& r) override
    {
        note(s, netmsg::encodeEffect(netmsg::Shot, r));
        if (realEffects)
            Engine::onRemoteShot(s, r);
    }
    void onHitReceived(uint32_t s, const netmsg::HitRecord& r) override
    {
        note(s, netmsg::encode(r));
        if (realRules)
            Engine::onHitReceived(s, r);
    }
    void onDeathNotice(uint32_t s, const netmsg::DeathRecord& r) override
    {
        note(s, netmsg::encode(r));
        if (realRules)
            Engine::onDeathNotice(s, r);
    }
    void onGrenadeThrow(uint32_t s, const netmsg::EffectRecord& r) override
    {
        note(s, netmsg::encodeEffect(netmsg::Throw, r));
        if (realEffects)
            Engine::onGrenadeThrow(s, r);
    }
    void onFlagEvent(uint32_t s, int32_t code) override
    {
        if (realRules)
            Engine::onFlagEvent(s, code);
        note(s, netmsg::encodeValue(netmsg::FlagEvent, code));
    }
    void onFlagState(uint32_t s, const netmsg::FlagSyncRecord& r) override
    {
        if (realRules)
            Engine::onFlagState(s, r);
        note(s, netmsg::encode(r));
    }
    void onRadioCall(uint32_t s, int32_t slot) override
    {
        note(s, netmsg::encodeValue(netmsg::Radio, slot));
        if (realRules)
            Engine::onRadioCall(s, slot);
    }
    uint32_t flagCarrier(int team) override { return realRules ? Engine::flagCarrier(team) : team == 0 ? carrier0 : 0; }
    uint32_t carrier0 = 0;

    std::vector<Call> callsOf(const std::string& what) const
    {
        std::lock_guard lk(mu);
        std::vector<Call> out;
        for (auto& c : calls)
            if (c.what == what)
                out.push_back(c);
        return out;
    }

private:
    template <size_t N> void note(uint32_t s, const std::array<uint8_t, N>& bytes)
    {
        note({"record" + std::to_string(bytes[0]), s, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    }
    void note(Call c)
    {
        std::lock_guard lk(mu);
        calls.push_back(std::move(c));
    }
};

// The part of the menu's widget set the session reads and fills: input boxes I0 to I10 and buttons B0 to B52,
// the three game-creation options ticked as the menu makes them (B49 and B51 ticked, B50 not).
inline void makeSessionWidgets(Engine& e)
{
    for (size_t i = 0; i <= menuwidget::kJoinPasswordBox; ++i)
        e.inputBoxes.push_back(std::make_unique<input_box>());
    for (size_t i = 0; i <= menuwidget::kSessionLink; ++i) {
        if (i < menuwidget::kThirdPersonOption || i > menuwidget::kAntiLagOption) {
            e.buttons.push_back(std::make_unique<bouton>());
            continue;
        }
        auto option = std::make_unique<option_bouton>(i == menuwidget::kThirdPersonOption);
        if (i == menuwidget::kFallingDamageOption) {
            option->firstBox.visible = false;
            option->secondBox.visible = true;
        }
        e.buttons.push_back(std::move(option));
    }
}

struct Node;
// The Nodes made on this thread, which is their main thread: waitUntil runs their frames' start.
inline std::vector<Node*>& nodesOfThisThread()
{
    thread_local std::vector<Node*> nodes;
    return nodes;
}

// One player: an Engine and its peer session, registered as the game registers it.
struct Node {
    std::unique_ptr<session::PeerSession> peer;
    std::unique_ptr<RecordingEngine> e;

    explicit Node(const char* profileName = nullptr, session::Options o = fastOptions())
    {
        peer = std::make_unique<session::PeerSession>(o);
        e = std::make_unique<RecordingEngine>();
        e->dpPeer = peer.get();
        e->applicationGuid = std::make_unique<session::Guid>(*session::Guid::parse("{69FB063E-7655-220B-0115-276C968EA977}"));
        e->lanMode = true;
        e->messagePanel = std::make_unique<Cchat>(0.f, 0.f, 100.f, nullptr);
        makeSessionWidgets(*e);
        e->profile = std::make_shared<PlayerProfile>();
        if (profileName)
            std::strncpy(e->profile->name, profileName, sizeof e->profile->name - 1);
        e->initializeSession();
        nodesOfThisThread().push_back(this);
    }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node()
    {
        std::erase(nodesOfThisThread(), this);
        // The session goes first, so no handler can reach the Engine being freed.
        peer->close();
        e->releaseOnlineServices();
        e.reset();
    }
    std::string at() const { return "127.0.0.1:" + std::to_string(peer->listenPort()); }
    // A frame's start (the tests run no whole frames): what the session and the request threads handed over.
    void frameStart() const { e->applyHandedOverWork(); }
    MenuState state() const { return e->state; }

    std::vector<std::string> panel() const
    {
        std::vector<std::string> out;
        for (auto& l : e->messagePanel->snapshot())
            out.push_back(l.text);
        return out;
    }
    bool panelHas(const std::string& text) const
    {
        for (auto& l : panel())
            if (l == text)
                return true;
        return false;
    }
    std::vector<uint32_t> playerIds() const
    {
        std::vector<uint32_t> ids;
        for (auto& p : e->players->items)
            ids.push_back(p->id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // A player of the list as the game made it (the game's own player code makes Aplayers, not FakePlayers).
    Aplayer* listedPlayer(uint32_t id) const
    {
        for (auto& p : e->players->items)
            if (p->id == id)
                return p.get();
        return nullptr;
    }
    FakePlayer* player(uint32_t id) const { return static_cast<FakePlayer*>(listedPlayer(id)); }
};

// Runs the frame's start of every Node of this thread.
inline void frameAll()
{
    for (Node* n : nodesOfThisThread())
        n->frameStart();
}

// Waits as testsupport::waitUntil does, each poll after a frame's start of this thread's Nodes (a received
// event takes effect at the next frame).
inline ::testing::AssertionResult waitUntil(const std::function<bool()>& cond, int ms = testsupport::kGenerousWaitMs,
                                            int stepMs = 5)
{
    return testsupport::waitUntil(
        [&] {
            frameAll();
            return cond();
        },
        ms, stepMs);
}

// Hosts on `host` with the given map and mode, the way the menu does after loading the map.
inline bool hostGame(Node& host, const char* map, int maxPlayers = 0, const std::string& password = "")
{
    std::strncpy(host.e->mapName, map, sizeof host.e->mapName - 1);
    std::strncpy(host.e->downloadHost, "dl.example", sizeof host.e->downloadHost - 1);
    host.e->maxPlayers = maxPlayers;
    host.e->privateGame = !password.empty();
    host.e->inputBoxAt(menuwidget::kHostPasswordBox)->setText(password);
    if (host.e->prepareSessionSearch() != 0 || host.e->hostSession() != 0)
        return false;
    return bool(waitUntil([&] { return host.e->playerCount == 1; }));
}

// Searches "host:port" and joins the session it finds by clicking the session link, with `password` typed
// in the join box; waits for the connect result (the state leaves JoinConnecting).
inline bool searchAndJoinAt(Node& joiner, const std::string& where, const std::string& password = "")
{
    auto& e = *joiner.e;
    e.searchHost = where;
    e.inputBoxAt(menuwidget::kJoinPasswordBox)->setText(password);
    if (e.prepareSessionSearch() != 0 || e.enumSessions() != 0)
        return false;
    e.setState(MenuState::SessionSearch);
    bouton& link = *e.buttonAt(menuwidget::kSessionLink);
    link.visible = false;  // until this search finds a session
    if (!waitUntil([&] {
            e.joinSelectedSession();
            return link.visible;
        }))
        return false;
    link.clicked = true;  // the click its own update reports for one frame
    e.joinSelectedSession();
    link.clicked = false;
    return bool(waitUntil([&] { return e.state != MenuState::JoinConnecting; }));
}

inline bool searchAndJoin(Node& joiner, const Node& host, const std::string& password = "")
{
    return searchAndJoinAt(joiner, host.at(), password);
}

inline std::string sessionLinkCaption(const Node& n) { return n.e->buttonAt(menuwidget::kSessionLink)->name; }

} // namespace enginetest
