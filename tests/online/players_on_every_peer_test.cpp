// Two Engines joined through the session layer on 127.0.0.1 with the game's own join and leave handlers: each
// peer holds both players (its own one local), A walks and sends its state, B sees A's position and animation
// sequences; a player who leaves is gone from the other peer. Runs under ThreadSanitizer too (label threads).
#include "engine_session_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace enginetest;

namespace {

// The local player of a peer (read under the player lock by the caller).
Aplayer* localOf(Engine& e)
{
    for (auto& p : e.players->items)
        if (p->isLocal)
            return p.get();
    return nullptr;
}

std::vector<std::string> namesOf(Engine& e)
{
    std::lock_guard lk(e.playerLock);
    std::vector<std::string> out;
    for (auto& p : e.players->items)
        out.push_back(p->name);
    return out;
}

} // namespace

TEST(PlayersOnEveryPeer, JoinMovesAndLeaveReachTheOtherPeer)
{
    Node host("hote"), joiner("invite");
    host.e->realPlayers = joiner.e->realPlayers = true;
    ASSERT_TRUE(hostGame(host, "de_test", 4));
    ASSERT_TRUE(searchAndJoin(joiner, host));
    ASSERT_TRUE(waitUntil([&] { return host.e->playerCount == 2 && joiner.e->playerCount == 2; }));
    // The main thread's share of each join runs at the next frame's start.
    host.frameStart();
    joiner.frameStart();

    // Both peers hold both players, each with its own as the local one; the panel announced the entry.
    EXPECT_EQ(host.playerIds(), joiner.playerIds());
    for (Node* n : {&host, &joiner}) {
        std::lock_guard lk(n->e->playerLock);
        ASSERT_EQ(n->e->players->count(), 2u);
        Aplayer* me = localOf(*n->e);
        ASSERT_NE(me, nullptr);
        EXPECT_EQ(me->id, uint32_t(n->e->localPlayerId));
        EXPECT_EQ(n->e->players->at(size_t(n->e->localPlayer)), me);
        // The join respawned everybody: the local player is in the game, the other waits as a spectator
        // until its first state arrives.
        for (auto& p : n->e->players->items) {
            EXPECT_TRUE(p->present);
            EXPECT_FALSE(p->dead);
            EXPECT_EQ(p->spectator, p.get() != me);
        }
    }
    EXPECT_TRUE(host.panelHas(namesOf(*host.e)[1] + " entre dans le jeu"));
    EXPECT_FALSE(host.e->localPlayerIsSpectator());

    // A (the host) comes alive as the respawn makes it, walks 20 frames along +x, and poses.
    Engine& a = *host.e;
    const uint32_t aId = uint32_t(a.localPlayerId);
    {
        std::lock_guard lk(a.playerLock);
        Aplayer* me = localOf(a);
        me->dead = false;
        me->spectator = false;
        me->position = Vec3f(100, 200, 40);
        a.moveCamera.setPosition(me->position);
    }
    a.state = MenuState::Hosting;
    uint32_t now = 5000;
    for (int i = 0; i < 20; ++i) {
        a.moveVector = Vec3f(5, 0, 0);
        now += 20;
        a.moveOnFoot(0.02f, now);
    }
    Vec3f aAt;
    {
        std::lock_guard lk(a.playerLock);
        Aplayer* me = localOf(a);
        aAt = me->position;
        me->skinModel.layerSequence[0] = 4;
        me->skinModel.layerSequence[1] = 9;
    }
    EXPECT_NEAR(aAt.x, 200, 0.5f); // no map: nothing stops the walk
    EXPECT_LT(aAt.z, 40);          // and it falls
    EXPECT_FALSE(a.localPlayerIsSpectator());
    EXPECT_EQ(a.localPlayerPosition(), aAt);
    a.sendPlayerState();

    // B sees A's state: its position and both sequences, from A's id.
    Engine& b = *joiner.e;
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lk(b.playerLock);
        for (auto& p : b.players->items)
            if (p->id == aId && !p->snapshots.empty())
                return true;
        return false;
    }));
    {
        std::lock_guard lk(b.playerLock);
        for (auto& p : b.players->items) {
            if (p->id != aId)
                continue;
            EXPECT_FALSE(p->isLocal);
            EXPECT_FALSE(p->spectator);
            const PlayerSnapshot& s = p->snapshots.back();
            EXPECT_EQ(s.position, aAt);
            EXPECT_EQ(s.lowerSequence, 4);
            EXPECT_EQ(s.upperSequence, 9);
            EXPECT_FALSE(s.dead);
        }
    }

    // B leaves: A's list keeps only A, and its panel says who left.
    std::string bName;
    {
        std::lock_guard lk(b.playerLock);
        bName = localOf(b)->name;
    }
    joiner.peer->close();
    ASSERT_TRUE(waitUntil([&] { return a.playerCount == 1; }));
    host.frameStart();
    {
        std::lock_guard lk(a.playerLock);
        ASSERT_EQ(a.players->count(), 1u);
        EXPECT_EQ(a.players->at(0)->id, aId);
        EXPECT_EQ(a.localPlayer, 0);
    }
    EXPECT_TRUE(host.panelHas(bName + " quitte le jeu"));
}
