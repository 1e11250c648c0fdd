// Particle systems on a fake clock and a seeded random source: emission, fade, death, removal, the torch.
#include "combat/particles.h"

#include "platform/core/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Each test starts with the fake clock at 10000 ms and the C random source seeded with 7, so
// random sizes, lives and offsets repeat from run to run; tests move time only by changing now,
// and TearDown hands the clock back.
struct FakeClock : ::testing::Test {
    // Kept as 64 bits so the wrap test can start past 2^32; the particle checks cut it to
    // uint32_t, as death times are compared.
    uint64_t now = 10000;
    void SetUp() override
    {
        std::srand(7);
        platform::setFakeClock([this] { return now; });
    }
    void TearDown() override { platform::clearFakeClock(); }
};

using ParticleSystems = FakeClock;

// Copies every active particle out of the system so a test can count them or index one.
std::vector<pParticle_t> active(const pSystem_t& s)
{
    std::vector<pParticle_t> out;
    s.forEachActive([&](const pParticle_t& p) { out.push_back(p); });
    return out;
}

// Each row gives the emission expected from one system kind added at (100, 200, 300) with the
// clock at 10000.
TEST_F(ParticleSystems, EachKindEmitsItsParticles)
{
    struct Case {
        pSystem_t* system;
        Vec3f direction;
        int count;
        float minSize, maxSize;
        uint32_t minLife, maxLife;
        int weight; // 99: mixed
    };
    // The two Boom rows differ only by direction: with none it emits 10 particles of size 1 to 8,
    // and with (1, 0, 0) it emits 20 of size 1 to 19 living 200 to 1500 ms. Each system is made
    // with new and handed to the manager.
    const Case cases[] = {
        {new pSystemSimple_t, {}, 16, 1.f, 4.f, 500, 1500, 1},
        {new pSystemBurst_t, {}, 1, 5.f, 5.f, 50, 100, 0},
        {new pSystemBloodImpact_t, {}, 1, 10.f, 10.f, 200, 200, 0},
        {new pSystemBoom_t, {}, 10, 1.f, 8.f, 500, 1000, 1},
        {new pSystemBoom_t, {1.f, 0.f, 0.f}, 20, 1.f, 19.f, 200, 1500, 1},
        {new pSystemTorch_t, {}, 11, 10.f, 150.f, 100, 600, 99},
        {new pSystemSmoke_t, {}, 1, 10.f, 60.f, 300, 2000, 0},
        {new pSystemHeSmoke_t, {}, 1, 50.f, 100.f, 1000, 4500, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system->kind);
        pParticleManager_t m;
        // Textures are looked up by kind, so kind k gets 40 + k, which add must copy into the
        // system.
        m.textures[c.system->kind] = 40 + c.system->kind;
        m.add(c.system, {100.f, 200.f, 300.f}, false, c.direction);
        EXPECT_EQ(c.system->texture, unsigned(40 + c.system->kind));
        const auto ps = active(*c.system);
        ASSERT_EQ(int(ps.size()), c.count);
        for (const pParticle_t& p : ps) {
            EXPECT_GE(p.size, c.minSize);
            EXPECT_LE(p.size, c.maxSize);
            // Unsigned difference of death time and now is the particle's life in ms, e.g. 10200 -
            // 10000 = 200 for blood.
            EXPECT_GE(p.deathTime - uint32_t(now), c.minLife);
            EXPECT_LE(p.deathTime - uint32_t(now), c.maxLife);
            if (c.weight != 99) {
                EXPECT_EQ(p.weight, c.weight);
            }
            // Every emitted particle stays within 80 units of the spawn point, whatever its random
            // offset.
            EXPECT_LT((p.position - Vec3f(100.f, 200.f, 300.f)).length(), 80.f);
        }
    }
}

// A boom with a direction emits two groups of 10: faint puffs (alpha 0.1) spread along the
// direction and bright sparks (alpha 0.9) that live exactly 200 ms.
TEST_F(ParticleSystems, DirectedBoomAlternatesFaintPuffsAndBrightSparks)
{
    pParticleManager_t m;
    auto* boom = new pSystemBoom_t;
    m.add(boom, {}, false, {0.f, 0.f, 1.f});
    int puffs = 0, sparks = 0;
    boom->forEachActive([&](const pParticle_t& p) {
        // Exact float compare tells the groups apart, as puff alpha is set to 0.1f itself.
        if (p.alpha == 0.1f) {
            ++puffs;
            EXPECT_GE(p.position.z, 0.f); // along the direction, 4 units a step
            EXPECT_GT(p.velocity.z, 0.f); // deflected by at most 45 degrees
        } else {
            ++sparks;
            EXPECT_FLOAT_EQ(p.alpha, 0.9f);
            EXPECT_EQ(p.deathTime, uint32_t(now) + 200);
        }
    });
    EXPECT_EQ(puffs, 10);
    EXPECT_EQ(sparks, 10);
}

// Blood lives 200 ms with weight 0, so nothing moves it; after one 0.1 s update its alpha is 0.9.
TEST_F(ParticleSystems, FadesInTheLastSecondDiesAndLeavesOneUpdateLater)
{
    pParticleManager_t m;
    auto* s = new pSystemBloodImpact_t; // one particle, 200 ms, weight 0
    m.add(s, {}, false, {});
    m.update(0.1f);
    EXPECT_NEAR(active(*s)[0].alpha, 0.9f, 1e-6);
    // Death time equal to now is not yet past, so the particle stays active.
    now += 200; // at its death time: not yet before now
    m.update(0.1f);
    ASSERT_EQ(s->activeCount(), 1);
    // One ms later its time is past and this update takes it out.
    now += 1;
    m.update(0.1f);
    // A system whose last particle died is still listed after that update and is removed only at
    // the next one.
    EXPECT_EQ(m.systemCount(), 1); // the particle died in this update; the system goes at the next
    m.update(0.1f);
    EXPECT_EQ(m.systemCount(), 0);
}

// The four starts put the 200 ms end at 2^32 (0 in 32 bits), across the 32-bit wrap, across 2^31,
// and past 2^32 + 2^31; each must still live exactly 200 ms.
TEST_F(ParticleSystems, LivesEndOnTimeAcrossTheClockWrap)
{
    // Spawned so that the 32-bit end of life lands on 0, the "never dies" mark, or crosses the wrap.
    for (uint64_t start : {(1ull << 32) - 200, (1ull << 32) - 100, (1ull << 31) - 100, (1ull << 32) + (1ull << 31)}) {
        now = start;
        pParticleManager_t m;
        auto* s = new pSystemBloodImpact_t; // one particle, 200 ms
        m.add(s, {}, false, {});
        // A death time of 0 marks a particle that never dies, so emission must not store it.
        ASSERT_NE(active(*s)[0].deathTime, 0u) << start;
        now += 200;
        m.update(0.f);
        EXPECT_EQ(s->activeCount(), 1) << start;
        now += 2;
        m.update(0.f);
        EXPECT_EQ(s->activeCount(), 0) << start;
    }
}

// The particle is taken straight from the pool, not emitted, and must stay at full alpha and
// active through 25 s of updates.
TEST_F(ParticleSystems, NeverDyingParticleNeitherFadesNorDies)
{
    pSystemSmoke_t s;
    s.allocatePool(2);
    pParticle_t* p = s.takeParticle();
    p->velocity = {1.f, 0.f, 0.f};
    for (int i = 0; i < 5; ++i) {
        now += 5000;
        ASSERT_TRUE(s.updateParticles(0.5f, {}));
    }
    EXPECT_EQ(p->alpha, 1.f);
    // Each step adds 1 x 2 x 0.5 = 1 to x, so five steps give 5.
    EXPECT_FLOAT_EQ(p->position.x, 5.f); // velocity x 2 x dt per step
    EXPECT_EQ(s.activeCount(), 1);
}

TEST_F(ParticleSystems, SmokeGrowsAndFeelsATenthOfGravityWhileHeSmokeRises)
{
    const Vec3f g(0.f, 0.f, -100.f);
    pSystemSmoke_t smoke;
    smoke.allocatePool(1);
    pParticle_t* a = smoke.takeParticle();
    a->size = 10.f;
    a->weight = 1;
    smoke.updateParticles(0.5f, g);
    EXPECT_FLOAT_EQ(a->size, 10.5f);
    EXPECT_FLOAT_EQ(a->velocity.z, -5.f);

    pSystemHeSmoke_t cloud;
    cloud.allocatePool(1);
    pParticle_t* b = cloud.takeParticle();
    b->weight = -1;
    cloud.updateParticles(0.5f, g);
    EXPECT_FLOAT_EQ(b->velocity.z, 50.f);
    EXPECT_EQ(b->size, 0.f);
}

// Pool of three: takes come back in array order, a fourth take gives nullptr, and a released
// particle is the next one handed out.
TEST_F(ParticleSystems, PoolRunsOutAndRecyclesReleasedParticles)
{
    pSystemBurst_t s;
    s.allocatePool(3);
    pParticle_t* first = s.takeParticle();
    EXPECT_EQ(first, &s.pool[0]); // free list in array order
    ASSERT_TRUE(s.takeParticle());
    ASSERT_TRUE(s.takeParticle());
    EXPECT_EQ(s.takeParticle(), nullptr);
    s.releaseParticle(first);
    EXPECT_EQ(s.takeParticle(), first);
    EXPECT_EQ(s.activeCount(), 3);
}

// The torch emits 11 particles: one flame plus 10 sparks. Adding with stopOthers sets the flame's
// death to now; one ms later an update drops the flame and clears its pointer.
TEST_F(ParticleSystems, AddingWithStopOthersPutsOutTorchFlamesButKeepsSparks)
{
    pParticleManager_t m;
    auto* torch = new pSystemTorch_t;
    m.add(torch, {}, false, {});
    now += 10;
    m.add(new pSystemHeSmoke_t, {}, true, {});
    EXPECT_EQ(torch->flame->deathTime, uint32_t(now));
    now += 1;
    m.update(0.01f);
    EXPECT_EQ(torch->flame, nullptr);
    EXPECT_EQ(torch->activeCount(), 10);
    // stop with no flame left must not touch the sparks.
    torch->stop(); // no flame left: nothing to touch
    EXPECT_EQ(torch->activeCount(), 10);
}

// Bursts are added at x = 0 to maxSystems + 49. Only the newest maxSystems are kept, so the 50
// oldest go and the smallest surviving x is 50; forEachSystem visits the newest first.
TEST_F(ParticleSystems, ManagerKeepsAtMostItsCapOfSystemsNewestFirst)
{
    pParticleManager_t m;
    pSystem_t* last = nullptr;
    for (int i = 0; i < pParticleManager_t::maxSystems + 50; ++i)
        m.add(last = new pSystemBurst_t, {float(i), 0.f, 0.f}, false, {});
    EXPECT_EQ(m.systemCount(), pParticleManager_t::maxSystems);
    const pSystem_t* first = nullptr;
    float oldestX = 1e9f;
    m.forEachSystem([&](const pSystem_t& s) {
        if (!first)
            first = &s;
        s.forEachActive([&](const pParticle_t& p) { oldestX = std::min(oldestX, p.position.x); });
    });
    EXPECT_EQ(first, last);
    EXPECT_EQ(oldestX, 50.f);
    // A null system with stopOthers adds nothing and keeps the count.
    m.add(nullptr, {}, true, {});
    EXPECT_EQ(m.systemCount(), pParticleManager_t::maxSystems);
}

// safeNormalized gives the zero vector for a zero or non-finite input and a unit vector otherwise,
// e.g. (0, 3, 4) becomes (0, 0.6, 0.8).
TEST_F(ParticleSystems, ZeroAndNonFiniteDirectionsGiveNoNaN)
{
    EXPECT_EQ(safeNormalized({}), Vec3f());
    EXPECT_EQ(safeNormalized({NAN, 1.f, 0.f}), Vec3f());
    EXPECT_FLOAT_EQ(safeNormalized({0.f, 3.f, 4.f}).length(), 1.f);

    pParticleManager_t m;
    auto* tracer = new pSystemBurst_t;
    const Vec3f before = tracer->direction;
    // An all-zero direction leaves the system's own direction; (0, 0, 9) is normalized to (0, 0,
    // 1).
    m.add(tracer, {}, false, {}); // no shot direction: keeps its own
    EXPECT_EQ(tracer->direction, before);
    auto* aimed = new pSystemBurst_t;
    m.add(aimed, {}, false, {0.f, 0.f, 9.f});
    EXPECT_EQ(aimed->direction, Vec3f(0.f, 0.f, 1.f));
    auto* boom = new pSystemBoom_t;
    // A NaN direction counts as none, so the boom emits the undirected 10 particles, all at finite
    // positions.
    m.add(boom, {}, false, {NAN, 0.f, 0.f}); // treated as no direction
    EXPECT_EQ(boom->activeCount(), 10);
    boom->forEachActive([](const pParticle_t& p) { EXPECT_TRUE(std::isfinite(p.position.length())); });
}

} // namespace
