// A flag carrier who dies, on Engines joined through the session layer on 127.0.0.1 with the game's own rules:
// the suicide key (K) and the side change (F6) send no death notice, yet every peer sends the flag home, and
// neither death counts otherwise than on the scoreboard's usual terms (K none, F6 one, on every peer). A flag
// state the host sent before the carrier's death gives the flag back nowhere: not to the host, to which its
// own answer comes back after the death, nor to the carrier, nor to a window that heard of the death before
// the host did. Nor does that answer, coming back to the host after a capture its frame took, put the score
// before the capture back there. Runs under ThreadSanitizer too (label threads).
#include "engine_session_fixture.h"

#include "combat/aflag.h"
#include "combat/key_bindings.h"
#include "combat/round_rules.h"
#include "online/game_events.h"
#include "ui/score_board.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace enginetest;

namespace {

// A player's deaths on a peer's scoreboard.
int deathsOn(Engine& e, uint32_t id)
{
    for (const ScoreRow& r : e.scoreRows())
        if (r.playerId == id)
            return r.deaths;
    return -1;
}

// Sends the peer's own state from where its player stands, a few times a second as its frame does, until
// `done` holds (each poll runs every peer's frame start).
::testing::AssertionResult sendStatesUntil(Node& from, const std::function<bool()>& done)
{
    auto sentAt = std::chrono::steady_clock::now() - std::chrono::hours(1);
    return waitUntil([&] {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() - sentAt > std::chrono::milliseconds(200)) {
            from.e->sendPlayerState();
            sentAt = std::chrono::steady_clock::now();
        }
        return false;
    });
}

// Whether peer `on` holds a newest state of player `id` that says dead.
bool holdsDeadState(const Node& on, uint32_t id)
{
    const Aplayer* p = on.listedPlayer(id);
    return p && !p->snapshots.empty() && p->snapshots.back().dead;
}

// The host ("hote", GIGN) and Bob (TERRO), with Carol (GIGN) when asked for, in a capture-the-flag game of
// de_test: everybody alive, the flags at home and a round running on every machine.
struct CtfGame {
    Node host{"hote"}, b{"bob"};
    std::unique_ptr<Node> c;
    std::vector<Node*> all{&host, &b};
    uint32_t hId = 0, bId = 0, cId = 0;

    ::testing::AssertionResult start(bool withCarol = false)
    {
        if (withCarol) {
            c = std::make_unique<Node>("carol");
            all.push_back(c.get());
        }
        for (Node* n : all)
            n->e->realPlayers = n->e->realRules = true;
        host.e->ctfMode = true;
        if (!hostGame(host, "de_test", 4))
            return ::testing::AssertionFailure() << "no game hosted";
        for (Node* n : all)
            if (n != &host && !searchAndJoin(*n, host))
                return ::testing::AssertionFailure() << "no game joined";
        if (auto joined = waitUntil([&] {
                for (Node* n : all)
                    if (n->e->playerCount != int(all.size()))
                        return false;
                return true;
            });
            !joined)
            return joined;
        hId = uint32_t(host.e->localPlayerId);
        bId = uint32_t(b.e->localPlayerId);
        cId = c ? uint32_t(c->e->localPlayerId) : 0;
        for (Node* n : all) {
            n->frameStart();
            if (!n->e->ctfMode)
                return ::testing::AssertionFailure() << "a joiner took another mode";
            for (auto& p : n->e->players->items) {
                p->team = p->id == bId ? 1 : 0;
                p->dead = p->spectator = p->deathAnnounced = false; // as their states showing them alive make it
            }
            n->e->placeFlags();
            n->e->roundState = kRoundRunning;
        }
        return ::testing::AssertionSuccess();
    }
};

// Runs the frame starts of these peers only until cond holds: the others' sessions keep what they received
// queued, as a frame held up keeps it.
::testing::AssertionResult framesOf(const std::vector<Node*>& peers, const std::function<bool()>& cond)
{
    return testsupport::waitUntil([&] {
        for (Node* n : peers)
            n->frameStart();
        return cond();
    });
}

// Waits, running no frame, until a peer's session has queued at least `count` events for its frame.
::testing::AssertionResult queued(const Node& n, size_t count)
{
    return testsupport::waitUntil([&] { return n.e->gameEvents->pending() >= count; });
}

using Taken = std::vector<std::pair<std::string, uint32_t>>;

// The records a peer's receivers were handed from its `from`th on, by type ("record7") and sender.
Taken takenSince(const Node& n, size_t from)
{
    std::lock_guard lk(n.e->mu);
    Taken out;
    for (size_t i = from; i < n.e->calls.size(); ++i)
        out.emplace_back(n.e->calls[i].what, n.e->calls[i].sender);
    return out;
}

size_t takenSoFar(const Node& n)
{
    std::lock_guard lk(n.e->mu);
    return n.e->calls.size();
}

// Bob, carrying GIGN's flag on every machine, is killed by the host's headshot on his own machine, which sends
// the flag home and tells his death.
::testing::AssertionResult bobDiesCarrying(CtfGame& game)
{
    game.host.e->sendHit(game.bId, 0, 0, 0, 1000, 0);
    return framesOf({&game.b}, [&] { return game.b.e->players->at(size_t(game.b.e->localPlayer))->dead; });
}

} // namespace

TEST(FlagCarrierDeath, EveryPeerSendsTheFlagHomeWhenItsCarrierDiesByItsOwnKey)
{
    CtfGame game;
    ASSERT_TRUE(game.start());
    Node &host = game.host, &b = game.b;

    struct Case {
        const char* key;
        Node &carrier, &other;
        int flag;                // the flag object the carrier takes: the other side's
        std::function<void()> die;
        int deaths;              // the carrier's deaths on both boards after it
    } cases[] = {
        // K: the frame's call once the 5 s after the press have run; a client carries, the host must mend.
        {"K", b, host, kFlagGign, [&] { b.e->markLocalPlayerDead(); }, 0},
        // F6 pressed on the host, who carries; the client must mend.
        {"F6", host, b, kFlagTerro, [&] {
             host.e->keys[host.e->config.keys[KeyChangeTeam]] = true;
             host.e->handleHotkeys(0.f);
             host.e->keys[host.e->config.keys[KeyChangeTeam]] = false;
         }, 1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.key);
        Engine &mine = *c.carrier.e, &theirs = *c.other.e;
        const auto id = uint32_t(mine.localPlayerId);
        const int team = c.flag == kFlagGign ? 0 : 1;
        // The carrier stands at the flag and says so; its take then counts on both machines.
        mine.players->at(size_t(mine.localPlayer))->position = mine.flags[size_t(c.flag)]->home;
        ASSERT_TRUE(sendStatesUntil(c.carrier, [&] {
            const Aplayer* p = c.other.listedPlayer(id);
            return p && !p->snapshots.empty() && p->snapshots.back().position == mine.flags[size_t(c.flag)]->home;
        }));
        mine.sendFlagEvent(kFlagTaken);
        ASSERT_TRUE(waitUntil([&] { return mine.flagCarrier(team) == id && theirs.flagCarrier(team) == id; }));

        c.die();
        EXPECT_EQ(mine.flagCarrier(team), 0u) << "the carrier's own machine";
        // Its frame's states now say dead; once the other machine holds one, the flag is home there too.
        ASSERT_TRUE(sendStatesUntil(c.carrier, [&] { return holdsDeadState(c.other, id); }));
        EXPECT_EQ(theirs.flagCarrier(team), 0u) << "the other machine still names the dead carrier";
        EXPECT_TRUE(c.other.panelHas(team == 0 ? "-->Le Flag des COUNTER est replace" : "-->Le Flag des TERRO est replace"));
        EXPECT_EQ(deathsOn(mine, id), c.deaths);
        EXPECT_EQ(deathsOn(theirs, id), c.deaths);
    }
}

// Bob asks the host for the flag state, then dies carrying GIGN's flag: the host's frame takes his ask and his
// death together, answering (Bob carries) before it sends the flag home. That answer comes back to the host,
// and reaches Bob, after the death each has taken.
TEST(FlagCarrierDeath, TheHostsOwnAnswerSentBeforeItsCarriersDeathGivesHimNoFlag)
{
    CtfGame game;
    ASSERT_TRUE(game.start());
    Node &host = game.host, &b = game.b;
    for (Node* n : game.all) {
        n->e->flags[kFlagGign]->carrier = game.bId;
        n->e->messagePanel->clear();
    }
    const size_t hostTook = takenSoFar(host);
    b.e->sendFlagEvent(kFlagAskState);
    ASSERT_TRUE(bobDiesCarrying(game));
    ASSERT_EQ(b.e->flagCarrier(0), 0u);
    ASSERT_TRUE(queued(host, 2));
    host.frameStart();
    // One frame of the host took the ask, then the death; its answer is still on its way back.
    ASSERT_EQ(takenSince(host, hostTook), (Taken{{"record7", game.bId}, {"record5", game.bId}}));
    ASSERT_EQ(host.e->flagCarrier(0), 0u);

    for (Node* n : game.all) {
        SCOPED_TRACE(n->e->profile->name);
        ASSERT_TRUE(framesOf({n}, [&] { return !n->e->callsOf("record8").empty(); }));
        EXPECT_EQ(n->e->flagCarrier(0), 0u);
        EXPECT_FALSE(n->panelHas("a capture le flag des COUNTER"));
    }
}

// Carol asks the host for the flag state; Bob dies carrying GIGN's flag, and his death reaches Carol's frame
// before the host's, which answers her (Bob carries) and then takes the death. Carol sent the flag home at his
// death; the answer arriving after it leaves it there.
TEST(FlagCarrierDeath, AWindowThatHeardTheCarriersDeathFirstKeepsTheFlagHomeFromTheHostsOlderAnswer)
{
    CtfGame game;
    ASSERT_TRUE(game.start(true));
    Node &host = game.host, &c = *game.c;
    for (Node* n : game.all)
        n->e->flags[kFlagGign]->carrier = game.bId;
    const size_t hostTook = takenSoFar(host);
    c.e->sendFlagEvent(kFlagAskState);
    ASSERT_TRUE(queued(host, 1));
    ASSERT_TRUE(bobDiesCarrying(game));
    ASSERT_TRUE(framesOf({&c}, [&] { return c.e->flagCarrier(0) == 0; }));
    EXPECT_TRUE(c.panelHas("-->Le Flag des COUNTER est replace"));
    c.e->messagePanel->clear();
    ASSERT_TRUE(queued(host, 2));
    host.frameStart();
    // One frame of the host took Carol's ask, then the death.
    ASSERT_EQ(takenSince(host, hostTook), (Taken{{"record7", game.cId}, {"record5", game.bId}}));

    ASSERT_TRUE(framesOf({&c}, [&] { return !c.e->callsOf("record8").empty(); }));
    EXPECT_EQ(c.e->flagCarrier(0), 0u);
    EXPECT_FALSE(c.panelHas("a capture le flag des COUNTER"));
}

// Bob asks the host for the flag state while the host, carrying TERRO's flag, brings it home: the host's frame
// takes his ask and then its own capture, which comes back to it as every flag event does. Its answer, sent
// between the two, comes back older than the host's state and must not put the score before the capture, nor
// the carrier, back on the host, whose answers would then tell everybody so.
TEST(FlagStateEcho, TheHostsOwnAnswerComingBackAfterItsCaptureLeavesTheCapturesState)
{
    CtfGame game;
    ASSERT_TRUE(game.start());
    Node &host = game.host, &b = game.b;
    for (Node* n : game.all)
        n->e->flags[kFlagTerro]->carrier = game.hId;
    const size_t hostTook = takenSoFar(host);
    b.e->sendFlagEvent(kFlagAskState);
    ASSERT_TRUE(queued(host, 1));
    // The host's game pass: at its base with the flag, it sends its capture, which scores once it comes back.
    host.e->players->at(size_t(host.e->localPlayer))->position = host.e->flags[kBaseGign]->home;
    host.e->updateFlags();
    ASSERT_EQ(host.e->roundState, kRoundDue);
    ASSERT_TRUE(queued(host, 2));
    host.frameStart();
    ASSERT_EQ(takenSince(host, hostTook), (Taken{{"record7", game.bId}, {"record7", game.hId}}));
    ASSERT_EQ(host.e->scoreGign, 1); // one TERRO player
    ASSERT_EQ(host.e->flagCarrier(1), 0u);

    ASSERT_TRUE(framesOf({&host}, [&] { return !host.e->callsOf("record8").empty(); }));
    const Call echo = host.e->callsOf("record8")[0];
    const auto answer = netmsg::decodeFlagSync(echo.bytes.data(), echo.bytes.size());
    ASSERT_TRUE(answer && answer->carrier1 == game.hId && answer->scoreGign == 0) << "not the answer before the capture";
    EXPECT_EQ(host.e->scoreGign, 1);
    EXPECT_EQ(host.e->scoreTerro, 0);
    EXPECT_EQ(host.e->flagCarrier(0), 0u);
    EXPECT_EQ(host.e->flagCarrier(1), 0u);
}
