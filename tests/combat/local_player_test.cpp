// What the rest of the game reads of the local player: nothing before it joins, then its own values (not the
// first player's), the scoreboard's rows in list order, and the running speed with the sprint.
#include "combat/aplayer.h"
#include "combat/energy_meter.h"
#include "core/engine.h"
#include "ui/score_board.h"

#include <gtest/gtest.h>

namespace {

Aplayer& add(Engine& e, uint32_t id, bool local)
{
    auto p = std::make_unique<Aplayer>();
    p->id = id;
    p->isLocal = local;
    std::snprintf(p->name, sizeof p->name, "p%u", id);
    Aplayer& r = *p;
    e.players->items.push_back(std::move(p));
    if (local)
        e.localPlayer = int32_t(e.players->count() - 1);
    return r;
}

} // namespace

TEST(LocalPlayer, NothingBeforeTheJoinThenTheLocalOnesValues)
{
    Engine e;
    EXPECT_TRUE(e.localPlayerIsSpectator());
    EXPECT_EQ(e.localPlayerSkin(), -1);
    EXPECT_EQ(e.localPlayerHealth(), 100);
    EXPECT_TRUE(e.localHudValues().dead);
    EXPECT_TRUE(e.scoreRows().empty());

    Aplayer& first = add(e, 5, false);
    first.team = 1;
    first.kills = 3;
    Aplayer& me = add(e, 9, true);
    me.skin = 4;
    me.health = 42;
    me.position = Vec3f(1, 2, 3);
    me.dead = false;
    me.weaponModel.ammo = 7;
    me.weaponModel.tirs = 30;
    me.sprintEnergy = 0.5f; // the fraction the last sprint frame saw, not what the HUD shows
    e.energy = std::make_unique<EnergyMeter>();
    e.energy->setValue(37.9);
    EXPECT_TRUE(e.localPlayerIsSpectator()); // joined, never seen alive
    me.spectator = false;
    EXPECT_FALSE(e.localPlayerIsSpectator());
    EXPECT_EQ(e.localPlayerSkin(), 4);
    EXPECT_EQ(e.localPlayerHealth(), 42);
    EXPECT_EQ(e.localPlayerPosition(), Vec3f(1, 2, 3));
    EXPECT_EQ(e.firstPlayerTeam(), 1);
    const Engine::LocalHudValues v = e.localHudValues();
    EXPECT_FALSE(v.dead);
    EXPECT_EQ(v.ammo, 7);
    EXPECT_EQ(v.tirs, 30);
    EXPECT_EQ(v.health, 42);
    EXPECT_EQ(v.energy, 37); // the meter, truncated

    const auto rows = e.scoreRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].playerId, 5u);
    EXPECT_EQ(rows[0].kills, 3);
    EXPECT_EQ(rows[1].name, "p9");

    // An index that no longer names the local player (it left) reads as no local player.
    e.localPlayer = 0;
    EXPECT_EQ(e.localPlayerSkin(), -1);
}

TEST(LocalPlayer, RunningSpeedFollowsTheWeaponAndTheSprintInGameOnly)
{
    Engine e;
    Aplayer& me = add(e, 1, true);
    me.weaponModel.vitesse = 4;
    e.updateMoveSpeed();
    EXPECT_EQ(e.moveSpeed, 0.f); // in the menus nothing changes
    e.state = MenuState::Joined;
    e.updateMoveSpeed();
    EXPECT_FLOAT_EQ(e.moveSpeed, 160.f);
    me.sprinting = true;
    me.sprintEnergy = 1.f;
    e.updateMoveSpeed();
    EXPECT_FLOAT_EQ(e.moveSpeed, 280.f);
}

TEST(LocalPlayer, RespawnPutsTheLocalPlayerBackWholeAndParksARemoteSpectator)
{
    Engine e; // no map: every spawn point of either side is the origin
    e.energy = std::make_unique<EnergyMeter>();
    e.energy->setValue(12);
    for (int w = 0; w < 3; ++w) {
        e.weaponModels.push_back(std::make_unique<Model_MDL>());
        e.weaponModels.back()->tirs = 10 + w;
    }
    Aplayer& waiting = add(e, 4, false); // a remote player not yet seen alive
    Aplayer& other = add(e, 5, false);
    other.spectator = false;
    other.position = Vec3f(7, 7, 7);
    Aplayer& me = add(e, 9, true);
    me.dead = true;
    me.health = 0;
    me.actionPending = true;
    me.velocity = Vec3f(1, 2, 3);
    me.position = Vec3f(500, 500, 500);
    me.weaponModel.tirs = 30;
    e.moveCamera.setPosition(me.position);

    for (int i = 0; i < 3; ++i)
        e.respawnPlayer(i);
    e.respawnPlayer(-1); // no such player: nothing happens
    e.respawnPlayer(3);

    EXPECT_EQ(waiting.position, Vec3f(4096, 4096, 4096));
    EXPECT_TRUE(waiting.spectator);
    EXPECT_EQ(other.position, Vec3f());
    EXPECT_FALSE(other.dead);
    EXPECT_FALSE(me.dead);
    EXPECT_FALSE(me.spectator);
    EXPECT_EQ(me.health, 100);
    EXPECT_FALSE(me.actionPending);
    EXPECT_EQ(me.velocity, Vec3f());
    EXPECT_EQ(me.position, Vec3f());
    EXPECT_EQ(e.moveCamera.pos, me.position);
    EXPECT_EQ(me.upperAction, "aim");
    EXPECT_EQ(me.lowerSequence, "idle1");
    EXPECT_DOUBLE_EQ(e.energy->value(), 100.0);
    EXPECT_EQ(me.weaponModel.ammo, 30);
    for (const auto& w : e.weaponModels)
        EXPECT_EQ(w->ammo, w->tirs);
    EXPECT_FALSE(e.localPlayerIsSpectator());
}
