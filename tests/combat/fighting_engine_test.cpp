// The Engine's weapon keys and shot hit test over its own player list, weapon models and rules fields; the
// fire step and the blast damage between two Engines joined on loopback.
#include "combat/energy_meter.h"
#include "core/engine.h"
#include "core/sn_sound.h"
#include "online/game_messages.h"
#include "tests/combat/player_test_support.h"
#include "tests/online/engine_session_fixture.h"

#include <SFML/Audio/Sound.hpp>
#include <SFML/Audio/SoundBuffer.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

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

TEST_F(FightingEngine, AShotsImpactIsHeardWhereItLandsEvenAlone)
{
    // One second of silence stands in for the four ricochet sounds, so their voices stay until counted.
    sf::SoundBuffer silence;
    const std::vector<sf::Int16> samples(22050, 0);
    ASSERT_TRUE(silence.loadFromSamples(samples.data(), samples.size(), 1, 22050));
    for (int slot = 56; slot <= 59; ++slot)
        engine->sounds[slot].setSharedBuffer(&silence);
    engine->playerCount = 1; // nobody to send the shot to
    EXPECT_EQ(engine->broadcastShot({10, 20, 30}, {0, 0, 0}, {0, 0, 1}, 0), 0);
    size_t voices = 0;
    for (int slot = 56; slot <= 59; ++slot)
        for (const sf::Sound& v : engine->sounds[slot].voices) {
            ++voices;
            EXPECT_EQ(v.getPosition(), sf::Vector3f(10, 30, 20)); // the listener's axes: y up
        }
    EXPECT_EQ(voices, 1u);
    for (int slot = 56; slot <= 59; ++slot)
        engine->sounds[slot].voices.clear();
}

namespace {

// Poses p standing at `at` in the tiny outfit, hit boxes in place, as a shot or a blast meets it.
void stand(Aplayer& p, const Vec3f& at, int team)
{
    const auto posed = playertest::standingPlayer(at, team);
    p.position = at;
    p.team = team;
    p.present = true;
    p.active = true;
    p.dead = false;
    p.health = 100;
    p.skinModel = posed->skinModel;
}

size_t indexOf(Engine& e, uint32_t id)
{
    for (size_t i = 0; i < e.players->count(); ++i)
        if (e.players->at(i)->id == id)
            return i;
    return size_t(-1);
}

std::vector<netmsg::HitRecord> hitsOf(const enginetest::Node& n)
{
    std::vector<netmsg::HitRecord> out;
    for (const auto& c : n.e->callsOf("record4"))
        if (auto r = netmsg::decodeHit(c.bytes.data(), c.bytes.size()))
            out.push_back(*r);
    return out;
}

constexpr int kMp5 = 9; // automatic: 7 shots a second, 23 a magazine, 3 s to reload

} // namespace

TEST(FightingSession, TheFireKeyShootsWithinMagazineAndRateAndOnlyTheThrowerJudgesItsBlasts)
{
    using namespace enginetest;
    Node a("A"), b("B");
    ASSERT_TRUE(hostGame(a, "de_test", 4));
    ASSERT_TRUE(searchAndJoin(b, a));
    ASSERT_TRUE(waitUntil([&] { return a.e->playerCount == 2 && b.e->playerCount == 2; }));
    Engine& e = *a.e;
    b.e->setState(MenuState::Joined);
    ASSERT_TRUE(isInGameState(e.state));
    const uint32_t idA = uint32_t(e.localPlayerId), idB = uint32_t(b.e->localPlayerId);
    e.weaponModels = playertest::weaponModels();
    e.energy = std::make_unique<EnergyMeter>();
    e.infoPanel = std::make_unique<Cchat>(0.f, 0.f, 100.f, nullptr);
    Aplayer* me = a.player(idA);
    Aplayer* victim = a.player(idB);
    ASSERT_TRUE(me && victim && me->isLocal);
    {
        stand(*me, {-500, 0, 0}, 0);
        stand(*victim, {0, 0, 0}, 1);
        me->selectWeapon(e.weaponModels, kMp5, kWeaponCount);
    }
    const Vec3f eye(-400, 0, 30), target(0, 0, 30);

    // Frames of 20 ms with the fire button held: the controls read it, the action machine counts the shot
    // against the magazine and the rate, the fire step shoots. B's machine takes no more shots from a peer than
    // a weapon fires in the time they take to come: each frame lasts at least its 20 ms, and each shot has
    // reached B before the next frame, so that a busy machine that holds B's session back never hands B the
    // shots of several seconds at once.
    int shots = 0;
    auto hold = [&](int frames) -> ::testing::AssertionResult {
        for (int i = 0; i < frames; ++i) {
            e.mouseLeft = true;
            e.handleGameControls(0.02f);
            me->frameTime = 0.02f;
            me->updateAnimation(0.02f);
            shots += me->shotFired ? 1 : 0;
            e.fireLocalWeapon(eye, target);
            me->firing = false;
            if (auto came = waitUntil([&] { return b.e->callsOf("record3").size() == size_t(shots); }); !came)
                return came << " (shot " << shots << " on B's machine)";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return ::testing::AssertionSuccess();
    };
    ASSERT_TRUE(hold(50));
    EXPECT_GE(shots, 5); // one second at 7 a second
    EXPECT_LE(shots, 8);
    ASSERT_TRUE(hold(250)); // the magazine runs out by 3.7 s; its reload lasts 3 s
    EXPECT_EQ(shots, 23);
    EXPECT_EQ(me->weaponModel.ammo, 0);
    ASSERT_TRUE(hold(75)); // reloaded
    EXPECT_GT(shots, 23);
    EXPECT_EQ(me->weaponModel.ammo, 23 - (shots - 23));

    // Every shot reached the victim's machine as a hit naming it, with the MP5's fall-off at ~390 units, and as
    // a shot effect for its tracer.
    ASSERT_TRUE(waitUntil([&] { return hitsOf(b).size() == size_t(shots) && b.e->callsOf("record3").size() == size_t(shots); }));
    for (const auto& h : hitsOf(b)) {
        EXPECT_EQ(h.victim, idB);
        EXPECT_GT(h.damage, 5);
        EXPECT_LT(h.damage, 30);
        EXPECT_EQ(h.damage, hitsOf(b)[0].damage);
    }

    // Guaranteed records from A reach B in the order sent: once a chat line sent after some has come, whatever
    // they were going to make B hear has come too.
    int marks = 0;
    const auto allSentHasCome = [&] {
        const std::string line = "repere " + std::to_string(++marks);
        e.sendTextMessage(line);
        return waitUntil([&] {
            const auto panel = b.panel();
            return std::any_of(panel.begin(), panel.end(), [&](const std::string& l) { return l.find(line) != std::string::npos; });
        });
    };

    // A SPAS shot: six pellets, each sent; the first flies exactly along the aim (a miss of the world carries
    // its direction), the others take the spread.
    e.shotRandom = [](float lo, float hi) { return lo + (hi - lo) * 0.3f; };
    {
        me->selectWeapon(e.weaponModels, playertest::kSpas, kWeaponCount);
        me->firing = me->shotFired = true;
    }
    e.fireLocalWeapon(eye, target);
    ASSERT_TRUE(waitUntil([&] { return b.e->callsOf("record3").size() == size_t(shots) + 6; }));
    int alongTheAim = 0;
    for (size_t i = size_t(shots); i < size_t(shots) + 6; ++i) {
        const auto c = b.e->callsOf("record3")[i];
        const auto r = netmsg::decodeEffect(c.bytes.data(), c.bytes.size());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->a[0], 0.f); // no world behind: no impact
        alongTheAim += r->c[1] == 0.f && r->c[2] == 0.f && r->c[0] < 0.f ? 1 : 0;
    }
    EXPECT_EQ(alongTheAim, 1);
    // The pellets' hits land (how many hit depends on the spread).
    ASSERT_TRUE(allSentHasCome()) << "a chat line after the pellets never reached B";
    const size_t hitsBefore = hitsOf(b).size();
    EXPECT_GT(hitsBefore, size_t(shots));
    EXPECT_LE(hitsBefore, size_t(shots) + 6);

    // A grenade thrown: the throw goes to the peers and its blast values stay for its explosion.
    {
        me->selectWeapon(e.weaponModels, playertest::kGrenade, kWeaponCount);
        me->firing = me->shotFired = true;
    }
    e.fireLocalWeapon(eye, target);
    ASSERT_TRUE(waitUntil([&] { return b.e->callsOf("record6").size() == 1; }));
    const auto thrown = netmsg::decodeEffect(b.e->callsOf("record6")[0].bytes.data(), b.e->callsOf("record6")[0].bytes.size());
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->kind, 1);
    EXPECT_EQ(thrown->c[0], 1.f); // along the aim
    EXPECT_EQ(e.blastEndDistance, 7.f); // the grenade: 100 down to 0 over 280 units
    EXPECT_EQ(e.blastMaxDamage, 100.f);
    // A laser mine needs a wall within 100 units (there is no map here): nothing is thrown. A plasma missile
    // leaves from the head. A grenade thrown after them marks the end: throws reach B in the order thrown.
    for (const int weapon : {playertest::kC4, playertest::kPlasma, playertest::kGrenade}) {
        {
            me->selectWeapon(e.weaponModels, weapon, kWeaponCount);
            me->firing = me->shotFired = true;
        }
        e.fireLocalWeapon(eye, target);
    }
    const auto throwKind = [&](size_t i) {
        const auto c = b.e->callsOf("record6")[i];
        const auto r = netmsg::decodeEffect(c.bytes.data(), c.bytes.size());
        return r ? r->kind : -1;
    };
    ASSERT_TRUE(waitUntil([&] {
        const size_t n = b.e->callsOf("record6").size();
        return n >= 3 && throwKind(n - 1) == 1;
    })) << "the grenade thrown last never reached B";
    ASSERT_EQ(b.e->callsOf("record6").size(), 3u);
    const auto missile = netmsg::decodeEffect(b.e->callsOf("record6")[1].bytes.data(), b.e->callsOf("record6")[1].bytes.size());
    ASSERT_TRUE(missile);
    EXPECT_EQ(missile->kind, 2);
    EXPECT_EQ(missile->a[2], me->position.z + me->skinModel.headPosition.z);
    e.blastEndDistance = 7.f; // back to the grenade's blast for the explosions below
    e.blastMaxDamage = 100.f;
    e.blastStartDistance = 0.f;

    // Its blast by distance: 140 units from the victim is half of 100, sent to the victim's machine; one of
    // B's own blasts is B's to judge, and nothing goes out from here.
    auto blast = [&](Engine& on, size_t index, const Vec3f& at, uint32_t owner) {
        on.explosionPositions = {at};
        on.explosionOwners = {int32_t(owner)};
        on.applyExplosionDamage(int(index));
    };
    const size_t victimIndex = indexOf(e, idB), myIndex = indexOf(e, idA);
    blast(e, victimIndex, {140, 0, 0}, idA);
    blast(e, victimIndex, {10, 0, 0}, idB);
    blast(e, victimIndex, {300, 0, 0}, idA); // beyond the blast's reach
    ASSERT_TRUE(allSentHasCome()) << "a chat line after the blasts never reached B";
    ASSERT_EQ(hitsOf(b).size(), hitsBefore + 1);
    EXPECT_EQ(hitsOf(b).back().damage, 50);
    EXPECT_EQ(hitsOf(b).back().knockBack[0], 140.f);
    // A team-mate is spared unless every hit counts.
    e.damageMode = 1;
    victim->team = 0;
    blast(e, victimIndex, {140, 0, 0}, idA);
    e.damageMode = 0;
    victim->team = 1;

    // The thrower hurts itself by distance; B's machine hears A's blast but leaves B whole.
    blast(e, myIndex, me->position + Vec3f(0, 70, 0), idA);
    EXPECT_EQ(me->health, 25);
    {
        Engine& eb = *b.e;
        Aplayer* bSelf = b.player(idB);
        ASSERT_TRUE(bSelf);
        bSelf->dead = false;
        bSelf->health = 100;
        blast(eb, indexOf(eb, idB), bSelf->position + Vec3f(0, 70, 0), idA);
        EXPECT_EQ(bSelf->health, 100);
        // B's own grenade, thrown there: B's machine judges it.
        eb.blastEndDistance = e.blastEndDistance;
        eb.blastMaxDamage = e.blastMaxDamage;
        blast(eb, indexOf(eb, idB), bSelf->position + Vec3f(0, 70, 0), idB);
        EXPECT_EQ(bSelf->health, 25);
    }
    // A blast at the thrower's feet kills it: its death notice names itself; a dead thrower is not killed twice.
    blast(e, myIndex, me->position + Vec3f(0, 0, 3), idA);
    EXPECT_LE(me->health, 0);
    ASSERT_TRUE(waitUntil([&] { return b.e->callsOf("record5").size() == 1; }));
    const auto death = netmsg::decodeDeath(b.e->callsOf("record5")[0].bytes.data(), b.e->callsOf("record5")[0].bytes.size());
    ASSERT_TRUE(death);
    EXPECT_EQ(death->killer, idA);
    me->dead = true;
    blast(e, myIndex, me->position + Vec3f(0, 0, 3), idA);
    ASSERT_TRUE(allSentHasCome()) << "a chat line after the second blast never reached B";
    EXPECT_EQ(b.e->callsOf("record5").size(), 1u);
    EXPECT_EQ(hitsOf(b).size(), hitsBefore + 1);
}
