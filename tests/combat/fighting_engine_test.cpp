// The Engine's weapon keys and shot hit test over its own player list, weapon models and rules fields.
#include "core/engine.h"
#include "core/sn_sound.h"
#include "tests/combat/player_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

class FightingEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = std::make_unique<Engine>();
        engine->weaponModels = playertest::weaponModels();
        me = &add({-500, 0, 0}, 0);
        engine->localPlayer = 0;
        me->selectWeapon(engine->weaponModels, 1, kWeaponCount); // Deagle: 50 down to 5 from 120 units
    }

    Aplayer& add(const Vec3f& at, int team)
    {
        auto p = playertest::standingPlayer(at, team);
        p->id = uint32_t(0x101 + engine->players->count());
        engine->players->items.push_back(std::move(p));
        engine->playerCount = int32_t(engine->players->count());
        return *engine->players->items.back();
    }

    std::unique_ptr<Engine> engine;
    Aplayer* me = nullptr;
};

} // namespace

TEST_F(FightingEngine, CategoryKeysAndCyclingFollowLevelMaskAndLanMode)
{
    engine->weaponLevel = 2;
    std::fill(std::begin(engine->config.weaponChoice), std::end(engine->config.weaponChoice), 3);
    engine->selectWeaponCategory(8); // above 6: category 0
    EXPECT_EQ(engine->currentCategory, 0);
    EXPECT_EQ(me->weapon, 1);
    EXPECT_TRUE(me->weaponChanged);
    EXPECT_EQ(me->shotSound, &engine->sounds[69]);
    EXPECT_EQ(engine->categoryLevel[4], 2);

    engine->cycleWeapon(true);
    EXPECT_EQ(engine->currentCategory, 1);
    EXPECT_EQ(me->weapon, 5);

    // A peer's mask shorter than the weapon count changes nothing; every weapon forbidden neither.
    std::strcpy(engine->weaponMask, "********");
    engine->selectWeaponCategory(3);
    engine->cycleWeapon(false);
    EXPECT_EQ(me->weapon, 5);
    std::memset(engine->weaponMask, '-', 29);
    engine->cycleWeapon(true);
    EXPECT_EQ(me->weapon, 5);
    EXPECT_EQ(engine->currentCategory, 3);

    // On a LAN every level is open for a category key, then the level drops back to 1; cycling ignores
    // the mask and wraps.
    engine->lanMode = true;
    engine->selectWeaponCategory(5);
    EXPECT_EQ(me->weapon, 5); // the mask still forbids every category weapon
    EXPECT_EQ(engine->weaponLevel, 1);
    std::memset(engine->weaponMask, '*', 29);
    engine->selectWeaponCategory(5);
    EXPECT_EQ(me->weapon, 23);
    me->selectWeapon(engine->weaponModels, 0, kWeaponCount);
    engine->cycleWeapon(false);
    EXPECT_EQ(me->weapon, 27);
}

TEST_F(FightingEngine, HitTestShotAppliesDamageModesToTeamMates)
{
    Aplayer& enemy = add({0, 0, 0}, 1);
    Aplayer& mate = add({1000, 0, 100}, 0);
    (void)enemy;
    const Vec3f far(100000, 0, 0);
    EXPECT_EQ(engine->hitTestShot({-400, 0, 30}, {14000, 0, 30}, far), 1);
    EXPECT_EQ(engine->hitTestShot({-400, 0, 30}, {14000, 0, 30}, {-300, 0, 30}), -1); // wall first
    EXPECT_EQ(engine->hitTestShot({-400, 0, 30}, {-14000, 0, 30}, far), -1);           // shooting away

    const Vec3f eye(500, 0, 130), end(14000, 0, 130);
    const struct {
        int mode, expected;
    } modes[] = {{0, 2}, {1, -1}, {2, 0}};
    for (const auto& k : modes) {
        SCOPED_TRACE(k.mode);
        engine->damageMode = k.mode;
        me->skinModel.hitPoint = Vec3f();
        EXPECT_EQ(engine->hitTestShot(eye, end, far), k.expected);
        // A self-hit takes the team-mate's hit point on the shooter's own outfit.
        EXPECT_EQ(me->skinModel.hitPoint == mate.skinModel.hitPoint, k.mode == 2);
    }
    // Without a local player there is no shooter.
    engine->localPlayer = 9;
    EXPECT_EQ(engine->hitTestShot({-400, 0, 30}, {14000, 0, 30}, far), -1);
}

TEST_F(FightingEngine, ShotEndKicksTheCamerasWithTheInjectedSourceAndTheUndoTakesItBack)
{
    me->selectWeapon(engine->weaponModels, 7, kWeaponCount); // SPAS: spread 5
    engine->shotRandom = [](float a, float b) { return b + 0 * a; }; // angle 2 pi, radius 1
    const Vec3f before = engine->aimCamera.angles;
    Vec3f end;
    engine->computeShotEnd(end, {-500, 0, 60}, false);
    EXPECT_NEAR(engine->aimTurn.z, 5.f / std::cos(engine->aimTurn.x * 3.f * 3.14159265f / 180.f), 1e-3f);
    EXPECT_NEAR((end - Vec3f(-500, 0, 60)).length(), 14188.96f, 0.01f);
    engine->computeShotEnd(end, {-500, 0, 60}, true);
    EXPECT_NEAR((engine->aimCamera.angles - before).length(), 0.f, 1e-5f);
}
