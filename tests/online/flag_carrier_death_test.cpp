// A flag carrier who dies by a key of its own, on two Engines joined through the session layer on 127.0.0.1
// with the game's own rules: the suicide key (K) and the side change (F6) send no death notice, yet every peer
// sends the flag home, and neither death counts otherwise than on the scoreboard's usual terms (K none, F6
// one, on every peer). Runs under ThreadSanitizer too (label threads).
#include "engine_session_fixture.h"

#include "combat/aflag.h"
#include "combat/key_bindings.h"
#include "combat/round_rules.h"
#include "ui/score_board.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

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

} // namespace

TEST(FlagCarrierDeath, EveryPeerSendsTheFlagHomeWhenItsCarrierDiesByItsOwnKey)
{
    Node host("hote"), b("bob");
    for (Node* n : {&host, &b})
        n->e->realPlayers = n->e->realRules = true;
    host.e->ctfMode = true;
    ASSERT_TRUE(hostGame(host, "de_test", 4));
    ASSERT_TRUE(searchAndJoin(b, host));
    ASSERT_TRUE(waitUntil([&] { return host.e->playerCount == 2 && b.e->playerCount == 2; }));
    const auto hId = uint32_t(host.e->localPlayerId);
    // The host plays GIGN, Bob TERRO, both alive, the flags at home and a round running on both machines.
    for (Node* n : {&host, &b}) {
        n->frameStart();
        ASSERT_TRUE(n->e->ctfMode);
        for (auto& p : n->e->players->items) {
            p->team = p->id == hId ? 0 : 1;
            p->dead = p->spectator = false;
        }
        n->e->placeFlags();
        n->e->roundState = kRoundRunning;
    }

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
