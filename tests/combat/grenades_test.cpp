// Projectile systems on a fake clock with a scripted world: fuses, bounces, rest, mines, explosion records.
#include "combat/grenades.h"
#include "combat/particles.h"

#include "platform/core/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// Each test runs on its own fake millisecond clock read from `now`, so fuse ends are computed from
// `now` at the throw and `step` alone moves time; `frame` points at the fixture's vectors, so
// every explosion the manager records lands in blastPositions and blastOwners.
struct Grenades : ::testing::Test {
    uint64_t now = 100000;
    pParticleManager_t particles;
    pGrenadeManager_t grenades;
    std::vector<Vec3f> blastPositions;
    std::vector<int> blastOwners;
    GrenadeFrame frame;

    void SetUp() override
    {
        // Fixes the C random sequence, so any rand() drawn by the code under test repeats from run
        // to run.
        std::srand(3);
        // The lambda reads `now` on every call, so changing `now` moves the game's clock; TearDown
        // removes it before the fixture is destroyed.
        platform::setFakeClock([this] { return now; });
        grenades.explosions = &particles;
        grenades.inWorld = [](const Vec3f&) { return true; };
        frame.explosionPositions = &blastPositions;
        frame.explosionOwners = &blastOwners;
    }
    void TearDown() override { platform::clearFakeClock(); }

    // The default owner 7 is the value the blast-owner checks below expect.
    pGrenSystem_t* throwOne(int classKind, const Vec3f& at, const Vec3f& dir, int owner = 7)
    {
        pGrenSystem_t* s = makeGrenSystem(classKind);
        grenades.add(s, at, dir, false, owner);
        return s;
    }
    // The first node after the sentinel; each system here is thrown with one node, so this is that
    // projectile, and the list must not be empty.
    pGrenNode_t& node(pGrenSystem_t* s) { return *s->sentinel.next; }
    // The clock moves before the update, so fuses compare against the new time; `dt` is the
    // physics step and is independent of `ms`.
    void step(uint64_t ms, float dt = 0.01f)
    {
        now += ms;
        grenades.update(dt, frame);
    }
};

TEST(GrenadeKinds, MessageAndClassNumberingsAreMappedBothWays)
{
    // Message kinds 1 to 4 map to classes 0 to 3, and every other value tried (0, -9, 255) falls
    // to class 3.
    const int table[][2] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {0, 3}, {-9, 3}, {255, 3}};
    for (auto [message, cls] : table) {
        EXPECT_EQ(grenadeKindFromMessage(message), cls) << message;
        pGrenSystem_t* s = makeGrenSystem(cls);
        EXPECT_EQ(s->kind, cls);
        // Never handed to the manager, so the test frees it itself.
        delete s;
    }
    for (int cls = 0; cls < 4; ++cls)
        EXPECT_EQ(grenadeKindFromMessage(grenadeMessageKind(cls)), cls);
}

TEST_F(Grenades, GrenadeExplodesAfterThreeSecondsWhileStillBouncing)
{
    // Every trace hits a floor facing up, so the grenade keeps bouncing and only its fuse can end
    // it.
    grenades.trace = [](const Vec3f&, const Vec3f&, Vec3f& n) {
        n = {0.f, 0.f, 1.f};
        return true;
    };
    pGrenSystem_t* g = throwOne(0, {0.f, 0.f, 100.f}, {0.f, 0.f, -1.f});
    EXPECT_EQ(node(g).deathTime, uint32_t(now) + 3000);
    // Thirty steps of 100 ms reach the fuse end exactly, which does not fire; one more millisecond
    // does.
    for (int i = 0; i < 30; ++i)
        step(100);
    EXPECT_TRUE(blastPositions.empty()); // at 3000 ms exactly: not yet
    const int before = particles.systemCount();
    step(1);
    ASSERT_EQ(blastPositions.size(), 1u);
    EXPECT_EQ(blastOwners, std::vector<int>{7});
    EXPECT_EQ(particles.systemCount(), before + 2); // fire and cloud
    // The exploded system is still counted for one update and gone after the next.
    EXPECT_EQ(grenades.systemCount(), 1);
    step(1);
    EXPECT_EQ(grenades.systemCount(), 0);
}

TEST_F(Grenades, BounceMirrorsAndKeepsFortyPercent)
{
    pGrenSystemSimple_t g;
    pGrenNode_t n;
    n.velocity = {3.f, 0.f, -4.f};
    n.position = {9.f, 9.f, 9.f};
    n.previousPosition = {1.f, 2.f, 3.f};
    // (3, 0, -4) mirrored about the up normal is (3, 0, 4); 40 percent of it gives (1.2, 0, 1.6),
    // and the position goes back to the previous one.
    g.bounce(n, {0.f, 0.f, 1.f});
    EXPECT_FLOAT_EQ(n.velocity.x, 1.2f);
    EXPECT_FLOAT_EQ(n.velocity.z, 1.6f);
    EXPECT_EQ(n.position, Vec3f(1.f, 2.f, 3.f));
}

TEST_F(Grenades, ZeroNormalHitOrLeavingTheWorldPutsABouncerToRest)
{
    for (int leaveWorld = 0; leaveWorld < 2; ++leaveWorld) {
        SCOPED_TRACE(leaveWorld);
        if (leaveWorld) {
            grenades.trace = nullptr;
            // Only points with x under 5 are in the world, so the 12-unit step leaves it.
            grenades.inWorld = [](const Vec3f& p) { return p.x < 5.f; };
        } else {
            grenades.trace = [](const Vec3f&, const Vec3f&, Vec3f& n) {
                n = {};
                return true;
            };
        }
        pGrenSystem_t* g = throwOne(2, {}, {1.f, 0.f, 0.f});
        step(10, 0.02f); // 300 x 2 x 0.02 = 12 units
        pGrenNode_t& n = node(g);
        EXPECT_FALSE(n.moving);
        EXPECT_EQ(n.velocity, Vec3f());
        const Vec3f restAt = n.position;
        step(10, 0.02f);
        EXPECT_EQ(n.position, restAt);
        grenades.clear();
        step(1);
        EXPECT_EQ(grenades.systemCount(), 0);
    }
}

TEST_F(Grenades, MissileFliesStraightAndExplodesOnTheWorldOrOutsideIt)
{
    pGrenSystem_t* m = throwOne(1, {}, {1.f, 0.f, 0.f});
    step(10, 0.1f);
    pGrenNode_t& n = node(m);
    EXPECT_FLOAT_EQ(n.position.x, 30.f);
    EXPECT_FLOAT_EQ(n.velocity.x, 210.f); // accelerates by 4 x dt under 400, no gravity
    EXPECT_FLOAT_EQ(n.position.z, 0.f);
    EXPECT_GT(particles.systemCount(), 0); // the smoke trail
    // The world now ends at x = 50, which the next 0.1 s step passes, setting death time 1 so the
    // blast comes on the following update.
    grenades.inWorld = [](const Vec3f& p) { return p.x < 50.f; };
    step(10, 0.1f);
    EXPECT_EQ(n.deathTime, 1u);
    step(1);
    ASSERT_EQ(blastPositions.size(), 1u);
    EXPECT_GT(blastPositions[0].x, 30.f);

    grenades.inWorld = [](const Vec3f&) { return true; };
    grenades.trace = [](const Vec3f&, const Vec3f&, Vec3f& normal) {
        normal = {0.f, 0.f, 1.f};
        return true;
    };
    pGrenSystem_t* m2 = throwOne(1, {}, {1.f, 0.f, 0.f});
    step(10);
    EXPECT_EQ(node(m2).deathTime, 1u); // missiles never bounce
}

TEST_F(Grenades, ProximityFuseIgnoresTheThrower)
{
    pGrenSystem_t* m = throwOne(1, {}, {1.f, 0.f, 0.f}, 7);
    // The thrower (id 7) stands 5 units away and is ignored; id 8 is 200 away, too far to trigger.
    frame.targetPositions = {{5.f, 0.f, 0.f}, {200.f, 0.f, 0.f}};
    frame.targetIds = {7, 8};
    step(10);
    EXPECT_NE(node(m).deathTime, 1u);
    frame.targetPositions[1] = {node(m).position.x + 15.f, 0.f, 0.f};
    // A zero dt moves nothing, so only the proximity check runs, now with id 8 at 15 units ahead.
    step(1, 0.f);
    EXPECT_EQ(node(m).deathTime, 1u);
}

TEST_F(Grenades, LaserMineArmsAfterFiveSecondsAndFiresOnPlayersInItsBeam)
{
    pGrenSystem_t* mine = throwOne(3, {0.f, 0.f, 0.f}, {100.f, 0.f, 0.f}, 7);
    pGrenNode_t& n = node(mine);
    EXPECT_TRUE(n.stuck);
    EXPECT_EQ(n.position, Vec3f(1.f, 0.f, 0.f)); // one unit off the wall, toward the beam
    for (const Vec3f& c : n.corners) {
        EXPECT_NEAR(c.x, 0.f, 1e-5f); // the plate faces back along the beam
        EXPECT_NEAR(c.length(), 8.f * std::sqrt(2.f), 1e-4f);
    }
    // Id 7 at 60 lies in the 100-unit beam, -60 lies behind the mine and 160 beyond the beam's
    // end.
    frame.targetPositions = {{60.f, 0.f, 0.f}, {-60.f, 0.f, 0.f}, {160.f, 0.f, 0.f}};
    frame.targetIds = {7, 8, 9}; // the thrower himself is in the beam
    // 4,999 ms is still unarmed; 5,001 ms fires, and the blast is recorded under the mine's owner.
    step(4999);
    EXPECT_NE(n.deathTime, 1u);
    step(2);
    EXPECT_EQ(n.deathTime, 1u);
    step(1);
    EXPECT_EQ(blastOwners, std::vector<int>{7});

    // Behind the mine or beyond the beam: never.
    frame.targetPositions = {{-60.f, 0.f, 0.f}, {160.f, 0.f, 0.f}};
    frame.targetIds = {8, 9};
    pGrenSystem_t* other = throwOne(3, {}, {100.f, 0.f, 0.f}, 7);
    step(6000);
    EXPECT_NE(node(other).deathTime, 1u);
    // The model's hit boxes have the last word.
    frame.targetPositions = {{60.f, 0.f, 0.f}};
    // Even with a target at 60 in the armed beam, hit boxes reporting no contact keep the mine
    // from firing.
    frame.playerHitBoxes = [](size_t, const Vec3f&, const Vec3f&) { return false; };
    step(1);
    EXPECT_NE(node(other).deathTime, 1u);
}

TEST_F(Grenades, OnlyTheSmokeGrenadeEndsWithoutABlastRecord)
{
    throwOne(2, {}, {}, 1);
    throwOne(3, {}, {0.f, 0.f, 50.f}, 2);
    // With dt zero nothing moves; after 55,001 ms no blast is recorded, and by 100,001 ms only the
    // mine's owner 2 has one.
    step(55001, 0.f);
    EXPECT_TRUE(blastOwners.empty());
    step(45000, 0.f);
    EXPECT_EQ(blastOwners, std::vector<int>{2});
}

TEST_F(Grenades, GrenadeNearAVehicleBodyExplodes)
{
    pGrenSystem_t* g = throwOne(0, {0.f, 0.f, 0.f}, {});
    frame.physicsCentres = {{0.f, 0.f, 200.f}}; // 170 units above the point 30 below its centre
    step(1, 0.f);
    EXPECT_NE(node(g).deathTime, 1u);
    // The point 30 below this centre is (0, 40, 0), 40 units from the grenade, close enough to set
    // it off, unlike the 170 units before.
    frame.physicsCentres = {{0.f, 40.f, 30.f}};
    step(1, 0.f);
    EXPECT_EQ(node(g).deathTime, 1u);
}

TEST_F(Grenades, DegenerateInputGivesNoNaNAndTheListIsCapped)
{
    // A NaN position and an infinite direction; the mine next to it is thrown with a zero beam.
    pGrenSystem_t* g = throwOne(0, {NAN, 0.f, 0.f}, {0.f, INFINITY, 0.f});
    pGrenSystem_t* mine = throwOne(3, {}, {}, 7);
    frame.targetPositions = {{30.f, 0.f, 0.f}};
    frame.targetIds = {8};
    step(1000);
    for (const Vec3f& v : {node(g).position, node(g).velocity, node(mine).position, node(mine).corners[0]})
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    step(5000);
    EXPECT_NE(node(mine).deathTime, 1u); // a zero beam never fires

    // Throwing past the cap leaves the count at maxSystems, counting the two systems already
    // there.
    for (int i = 0; i < pGrenadeManager_t::maxSystems + 10; ++i)
        throwOne(1, {}, {1.f, 0.f, 0.f});
    EXPECT_EQ(grenades.systemCount(), pGrenadeManager_t::maxSystems);
}

TEST_F(Grenades, FusesBurnTheSameAfterTheClockPassesTwoToThe31And32)
{
    // Process times in milliseconds: just before and after 2^31, across the 2^32 wrap of the 32-bit clock,
    // and past 2^32 + 2^31.
    const uint64_t starts[] = {(1ull << 31) - 1500, (1ull << 31) + 5, (1ull << 32) - 1500, (1ull << 32) - 3001,
                               (1ull << 32) - 2998, (1ull << 32) + (1ull << 31) + 7};
    for (uint64_t start : starts) {
        now = start;
        // Clearing between starts keeps earlier systems and blasts out of each case.
        grenades.clear();
        blastOwners.clear();
        // A timed fuse: not at 3,000 ms, at 3,001.
        pGrenSystem_t* g = throwOne(0, {}, {}, 1);
        // Death times 0 and 1 are marks, so a stored fuse end must be above 1; 2^32 - 3001 gives
        // 2^32 - 1 and 2^32 - 2998 wraps to 2.
        EXPECT_GT(node(g).deathTime, 1u) << start; // never lands on a mark
        step(3000, 0.f);
        EXPECT_TRUE(blastOwners.empty()) << start;
        step(1, 0.f);
        EXPECT_EQ(blastOwners, std::vector<int>{1}) << start;
        // A primed projectile (death time 1) explodes at the next update.
        pGrenSystem_t* m = throwOne(1, {}, {1.f, 0.f, 0.f}, 2);
        // Set directly to the mark instead of waiting for a trigger.
        node(m).deathTime = 1;
        step(1, 0.f);
        EXPECT_EQ(blastOwners, (std::vector<int>{1, 2})) << start;
    }
    // A fuse whose end lands on a mark at the wrap burns within a millisecond of it.
    for (uint64_t start : {(1ull << 32) - 3000, (1ull << 32) - 2999}) {
        now = start;
        blastOwners.clear();
        throwOne(0, {}, {}, 3);
        step(2999, 0.f);
        EXPECT_TRUE(blastOwners.empty()) << start;
        step(3, 0.f);
        EXPECT_EQ(blastOwners, std::vector<int>{3}) << start;
    }
}

} // namespace
