// The in-game pass's effects steps on a fake clock: projectiles fly against the session's players and the
// physics bodies, their blasts fill the explosion lists, laser beams stop at posed hit boxes, the world
// particles age and leave, and nothing flies out of game.
#include "combat/aplayer.h"
#include "combat/grenades.h"
#include "combat/mark_manager.h"
#include "combat/particles.h"
#include "core/engine.h"
#include "core/sn_sound.h"
#include "online/game_messages.h"
#include "platform/core/clock.h"
#include "tests/combat/model_test_support.h"
#include "world/phys_env.h"

#include <SFML/Graphics/RenderWindow.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

struct SmokingPlayer : Aplayer {
    int smoke = 0;
    void emitSmoke() override { ++smoke; }
};

netmsg::EffectRecord effect(const Vec3f& a, const Vec3f& b, const Vec3f& c, int32_t kind)
{
    netmsg::EffectRecord r;
    const Vec3f* v[3] = {&a, &b, &c};
    float* out[3] = {r.a, r.b, r.c};
    for (int i = 0; i < 3; ++i)
        out[i][0] = v[i]->x, out[i][1] = v[i]->y, out[i][2] = v[i]->z;
    r.kind = kind;
    return r;
}

class EffectsPass : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::srand(5);
        platform::setFakeClock([this] { return now; });
        window = std::make_unique<sf::RenderWindow>(sf::VideoMode(64, 64), "pass", sf::Style::None);
        ASSERT_TRUE(window->setActive(true));
        engine = std::make_unique<Engine>();
        engine->createParticleManagers();
        engine->decals = std::make_unique<mMarkManager_t>();
        engine->decals->allocate(mMarkManager_t::poolSizeDefault);
        engine->setState(MenuState::Hosting);
        engine->localPlayerId = 3;
    }
    void TearDown() override
    {
        engine.reset();
        platform::clearFakeClock();
    }

    SmokingPlayer& addPlayer(uint32_t id, const Vec3f& position)
    {
        auto p = std::make_unique<SmokingPlayer>();
        p->id = id;
        p->position = position;
        p->present = true;
        engine->players->items.push_back(std::move(p));
        engine->playerCount = int32_t(engine->players->count());
        return static_cast<SmokingPlayer&>(*engine->players->items.back());
    }

    void throwAt(pGrenSystem_t* s, const Vec3f& at, const Vec3f& direction, int owner)
    {
        engine->grenades->add(s, at, direction, false, owner);
    }

    void pass(uint64_t advanceMs = 10)
    {
        now += advanceMs;
        engine->inGamePass(0.01f);
    }

    uint64_t now = 50000;
    std::unique_ptr<sf::RenderWindow> window;
    std::unique_ptr<Engine> engine;
};

TEST_F(EffectsPass, ProjectilesMeetPlayersAndBodiesAndTheirBlastsAreListedForOneFrame)
{
    addPlayer(7, {0.f, 0.f, 0.f});
    auto body = std::make_unique<CPhysEnv>();
    body->centre = {1000.f, 0.f, 30.f};
    engine->physicsObjects.push_back(std::move(body));
    throwAt(new pGrenSystemSimple_t, {5.f, 0.f, 0.f}, {}, 3);       // beside player 7: the fuse primes it
    throwAt(new pGrenSystemSimple_t, {1000.f, 0.f, 0.f}, {}, 7);    // under the body
    throwAt(new pGrenSystemSimple_t, {5000.f, 0.f, 0.f}, {}, 3);    // alone: waits for its 3 s
    throwAt(new pGrenSystemSimple_t, {2.f, 0.f, 0.f}, {}, 7);       // player 7's own grenade spares it

    pass(); // primed
    EXPECT_TRUE(engine->explosionPositions.empty());
    pass(); // exploded
    ASSERT_EQ(engine->explosionPositions.size(), 2u);
    std::vector<int32_t> owners = engine->explosionOwners;
    std::sort(owners.begin(), owners.end());
    EXPECT_EQ(owners, (std::vector<int32_t>{3, 7}));
    EXPECT_EQ(engine->playerIds, std::vector<int32_t>{7});
    EXPECT_GT(engine->particles->systemCount(), 0); // fire and clouds of the blasts

    pass(); // the records last one frame
    EXPECT_TRUE(engine->explosionPositions.empty());
    EXPECT_EQ(engine->grenades->systemCount(), 2);

    // The rest explode at their time; their fire and smoke age in the pass and leave.
    pass(3000);
    pass();
    EXPECT_EQ(engine->grenades->systemCount(), 0);
    pass(10000);
    pass();
    EXPECT_EQ(engine->particles->systemCount(), 0);
}

TEST_F(EffectsPass, OutOfGameNothingFlies)
{
    addPlayer(7, {0.f, 0.f, 0.f});
    engine->setState(MenuState::MainMenu);
    throwAt(new pGrenSystemSimple_t, {5.f, 0.f, 0.f}, {}, 3);
    pass();
    pass(5000);
    EXPECT_TRUE(engine->explosionPositions.empty());
    EXPECT_EQ(engine->grenades->systemCount(), 1);
}

TEST_F(EffectsPass, ArmedLaserBeamsStopAtThePlayersPosedHitBoxesNotAtTheSphereAlone)
{
    Aplayer& target = addPlayer(7, {0.f, 0.f, 60.f});
    target.skinModel = loadModel(studio::tinyModel());
    target.skinModel.setSequenceByName("idle1", 0);
    target.skinModel.setSequenceByName("idle1", 1);
    target.skinModel.drawPlayer(0);
    // Not yet present in the game: still a target of the projectiles, but the pass neither updates nor
    // re-places it, so the hit boxes stay where this pose put them.
    target.present = false;
    const Vec3f throughHead(100.f, 0.f, 65.f), besideBoxes(100.f, 25.f, 60.f); // both cross the 30-unit sphere
    throwAt(new pGrenSystemLazer_t, throughHead, {-200.f, 0.f, 0.f}, 3);
    throwAt(new pGrenSystemLazer_t, besideBoxes, {-200.f, 0.f, 0.f}, 3);

    pass();
    pass(); // not armed yet
    EXPECT_TRUE(engine->explosionPositions.empty());
    pass(5000); // armed: the head's beam primes its mine
    pass();
    ASSERT_EQ(engine->explosionPositions.size(), 1u);
    EXPECT_LT((engine->explosionPositions[0] - throughHead).length(), 2.f); // the mine sits just off its wall
    pass();
    EXPECT_EQ(engine->grenades->systemCount(), 1);
}

TEST_F(EffectsPass, RemoteShotsLeaveMarksBurstsAndTracers)
{
    SmokingPlayer& shooter = addPlayer(7, {0.f, 0.f, 0.f});
    shooter.remoteWeapon = 4; // a shotgun: it smokes
    const Vec3f impact(10.f, 20.f, 30.f), origin(0.f, 0.f, 40.f), facing(-1.f, 0.f, 0.f);
    struct Case {
        const char* what;
        Vec3f impact;
        int32_t markKind;
        int marks, systems, smoke;
    } cases[] = {
        {"a hit: bullet mark, flash, impact burst, tracer", impact, 0, 2, 2, 1},
        {"a hit without a mark: only the flash", impact, -1, 1, 2, 1},
        {"a miss: the tracer alone", {0.f, 5.f, 5.f}, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine->decals->clear();
        engine->particles->clear();
        shooter.smoke = 0;
        engine->onRemoteShot(7, effect(c.impact, origin, facing, c.markKind));
        EXPECT_EQ(engine->decals->activeCount(), c.marks);
        EXPECT_EQ(engine->particles->systemCount(), c.systems);
        EXPECT_EQ(shooter.smoke, c.smoke);
    }
    // The tracer lies along the shot: towards the impact on a hit, along -facing on a miss (whose facing is
    // the shot's direction times -100), never towards the world's centre.
    const Vec3f missOrigin(100.f, 200.f, 50.f);
    struct Tracer {
        const char* what;
        Vec3f impact, facing, direction;
    } tracers[] = {
        {"a hit", impact, facing, safeNormalized(impact - origin)},
        {"a miss", {}, {0.f, 100.f, 0.f}, {0.f, -1.f, 0.f}},
    };
    for (const Tracer& t : tracers) {
        SCOPED_TRACE(t.what);
        engine->particles->clear();
        engine->onRemoteShot(7, effect(t.impact, t.impact.x != 0.f ? origin : missOrigin, t.facing, -1));
        int bursts = 0;
        engine->particles->forEachSystem([&](const pSystem_t& s) {
            if (s.kind != 2)
                return;
            ++bursts;
            EXPECT_LT((s.direction - t.direction).length(), 1e-5f);
        });
        EXPECT_EQ(bursts, 1);
    }
    // The flash faces back to the shooter.
    engine->decals->clear();
    engine->onRemoteShot(7, effect(impact, origin, facing, -1));
    engine->decals->forEachActive([&](const mMark_t& m) { EXPECT_EQ(m.normal, origin - impact); });
    // The local player's own shot coming back makes no smoke.
    engine->localPlayerId = 7;
    shooter.smoke = 0;
    engine->onRemoteShot(7, effect(impact, origin, facing, 0));
    EXPECT_EQ(shooter.smoke, 0);
}

TEST_F(EffectsPass, RemoteThrowsFlyTheRecordsKindOwnedByTheirSender)
{
    addPlayer(3, {0.f, 0.f, 0.f});
    engine->onGrenadeThrow(7, effect({5.f, 0.f, 0.f}, {}, {}, 1));  // grenade
    engine->onGrenadeThrow(7, effect({-5.f, 0.f, 0.f}, {}, {}, 3)); // smoke grenade: no blast record
    EXPECT_EQ(engine->grenades->systemCount(), 2);
    pass();
    pass();
    ASSERT_EQ(engine->explosionPositions.size(), 1u);
    EXPECT_EQ(engine->explosionPositions[0], Vec3f(5.f, 0.f, 0.f));
    EXPECT_EQ(engine->explosionOwners, std::vector<int32_t>{7});
}

TEST_F(EffectsPass, RemoteShotsAndThrowsSoundTheShootersWeapon)
{
    sf::SoundBuffer samples; // five seconds: no voice ends during the test
    const std::vector<sf::Int16> pcm(5 * 22050, 1000);
    ASSERT_TRUE(samples.loadFromSamples(pcm.data(), pcm.size(), 1, 22050));
    snSound weapon;
    weapon.setSharedBuffer(&samples);
    SmokingPlayer& shooter = addPlayer(7, {0.f, 0.f, 0.f});
    shooter.setShotSound(&weapon);
    const Vec3f impact(10.f, 20.f, 30.f), origin(0.f, 0.f, 40.f), facing(-1.f, 0.f, 0.f);

    engine->onRemoteShot(7, effect(impact, origin, facing, -1));
    EXPECT_EQ(weapon.voices.size(), 1u);
    // A miss only draws its tracer; a throw sounds like a shot.
    engine->onRemoteShot(7, effect({0.f, 5.f, 5.f}, origin, facing, -1));
    EXPECT_EQ(weapon.voices.size(), 1u);
    engine->onGrenadeThrow(7, effect({5.f, 0.f, 0.f}, {}, {}, 1));
    EXPECT_EQ(weapon.voices.size(), 2u);
    // The local player's own records coming back stay silent (they sounded when it fired), and so does a
    // shooter who is not in the list.
    engine->onRemoteShot(9, effect(impact, origin, facing, -1));
    engine->localPlayerId = 7;
    engine->onRemoteShot(7, effect(impact, origin, facing, -1));
    engine->onGrenadeThrow(7, effect({5.f, 0.f, 0.f}, {}, {}, 1));
    EXPECT_EQ(weapon.voices.size(), 2u);
}

} // namespace
