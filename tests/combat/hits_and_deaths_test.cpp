// The rules' receivers on one Engine, records handed in as the session hands them: hits on the local player,
// death notices with the kill feed and the scores, the local player's deaths, the follow target, the screen
// shake and the radio's audience.
#include "combat/aplayer.h"
#include "core/engine.h"
#include "online/game_messages.h"
#include "online/player_profile.h"
#include "platform/core/clock.h"
#include "ui/cchat.h"
#include "ui/hud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

constexpr uint32_t kMe = 0x101, kEnemy = 0x102, kMate = 0x103, kStranger = 0x999;

class HitsAndDeaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setFakeClock([this] { return now; });
        e = std::make_unique<Engine>();
        e->localPlayerId = int32_t(kMe);
        e->killFeed = std::make_unique<Cchat>(0.f, 0.f, 100.f, nullptr);
        e->messagePanel = std::make_unique<Cchat>(0.f, 0.f, 100.f, nullptr);
        e->hud = std::make_unique<Hud>("g", "a", "s", "h", "p", "l");
        e->profile = std::make_shared<PlayerProfile>();
        me = &add(kMe, "moi", {0, 0, 0}, 0);
        me->isLocal = true;
        e->localPlayer = 0;
        enemy = &add(kEnemy, "tireur", {100, 0, 0}, 1);
        mate = &add(kMate, "copain", {0, 100, 0}, 0);
    }

    Aplayer& add(uint32_t id, const char* name, const Vec3f& at, int team)
    {
        auto p = std::make_unique<Aplayer>();
        p->id = id;
        std::strcpy(p->name, name);
        p->position = at;
        p->team = team;
        p->skin = team == 0 ? 0 : 7;
        p->present = true;
        p->dead = false;
        e->players->items.push_back(std::move(p));
        e->playerCount = int32_t(e->players->count());
        return *e->players->items.back();
    }

    netmsg::HitRecord hit(uint16_t damage, uint16_t life = 0) const
    {
        netmsg::HitRecord r;
        r.damage = damage;
        r.victimLife = life;
        r.victim = kMe;
        return r;
    }

    void TearDown() override { platform::clearFakeClock(); }

    std::vector<CchatLine> feed() const { return e->killFeed->snapshot(); }

    uint64_t now = 1000;
    std::unique_ptr<Engine> e;
    Aplayer *me = nullptr, *enemy = nullptr, *mate = nullptr;
};

} // namespace

TEST_F(HitsAndDeaths, HitsThatAreNotForThisLifeOrFromNobodyChangeNothing)
{
    netmsg::HitRecord otherVictim = hit(30);
    otherVictim.victim = kMate;
    const struct {
        const char* what;
        uint32_t sender;
        netmsg::HitRecord record;
    } ignored[] = {
        {"older life", kEnemy, hit(30, 1)},
        {"shooter not in the list", kStranger, hit(30)},
        {"addressed to another player", kEnemy, otherVictim},
        {"no sender", 0, hit(30)},
    };
    for (const auto& c : ignored) {
        SCOPED_TRACE(c.what);
        e->onHitReceived(c.sender, c.record);
        EXPECT_EQ(me->health, 100);
        EXPECT_EQ(me->knockBack, Vec3f());
        EXPECT_EQ(e->hud->markerCount(), 0u);
    }

    // Operator mode and capture the flag's warm-up show the hit and keep the health.
    for (bool operatorMode : {true, false}) {
        e->operatorMode = operatorMode;
        e->ctfMode = !operatorMode;
        e->roundState = operatorMode ? 0 : 1;  // capture the flag's warm-up
        e->onHitReceived(kEnemy, hit(1000));
        EXPECT_EQ(me->health, 100);
        EXPECT_FALSE(me->dead);
    }
}

TEST_F(HitsAndDeaths, ShotsKnockBackMarkTheShooterAndTheLethalOneKillsOnce)
{
    e->onHitReceived(kEnemy, hit(30));
    EXPECT_EQ(me->health, 70);
    // Pushed 40 units away from the shooter standing at +x; the HUD marks the shooter's side.
    EXPECT_NEAR(me->knockBack.x, -40.f, 1e-4f);
    EXPECT_NEAR(me->knockBack.y, 0.f, 1e-4f);
    EXPECT_EQ(e->hud->markerCount(), 1u);

    e->respawnDelay = 0.f;
    e->onHitReceived(kEnemy, hit(1000));
    EXPECT_EQ(me->health, 0);
    EXPECT_EQ(me->lifeCount, 1);
    EXPECT_EQ(me->deaths, 1);
    // Dead together with the new life's respawn delay, never with the old one run out.
    EXPECT_TRUE(me->dead);
    EXPECT_FLOAT_EQ(e->respawnDelay, 5.f);
    // A second shot of the same life, already in flight, is stale: no second death.
    e->onHitReceived(kEnemy, hit(1000));
    EXPECT_EQ(me->lifeCount, 1);
    EXPECT_EQ(me->deaths, 1);
    // Thrown away from the shooter and up.
    EXPECT_NEAR(me->velocity.x, -2.f, 1e-4f);
    EXPECT_NEAR(me->velocity.z, 1.f, 1e-4f);
    EXPECT_TRUE(e->followTarget == int32_t(kMe) || e->followTarget == int32_t(kMate));

    // The new life's hits count again, on a dead body: health stays at 0 and nobody dies twice.
    e->onHitReceived(kEnemy, hit(20, 1));
    EXPECT_EQ(me->health, 0);
    EXPECT_EQ(me->lifeCount, 1);
}

TEST_F(HitsAndDeaths, TheKilledPlayerRespawnsWithTheFireKeyOnceItsDelayRanOut)
{
    const int fire = e->config.keys[6];
    e->keys[fire] = true; // held down through the death: no respawn before the delay
    e->onHitReceived(kEnemy, hit(1000));
    for (int frame = 0; frame < 5; ++frame) {
        e->placeDeathView(1.f, true);
        ASSERT_TRUE(me->dead) << frame;
    }
    e->placeDeathView(1.f, true);
    EXPECT_FALSE(me->dead);
    EXPECT_EQ(me->health, 100);

    // In team mode the dead wait for the round's end, whatever the key.
    e->teamMode = true;
    e->onHitReceived(kEnemy, hit(1000, 1));
    EXPECT_EQ(e->roundState, -2);
    for (int frame = 0; frame < 10; ++frame)
        e->placeDeathView(1.f, true);
    EXPECT_TRUE(me->dead);
}

TEST_F(HitsAndDeaths, SelfHitsAndBlastsPushNothingAndStayFinite)
{
    // Damage mode 2: the shooter's own shot comes back to it; no direction, no marker, no NaN.
    e->onHitReceived(kMe, hit(40));
    EXPECT_EQ(me->health, 60);
    EXPECT_EQ(me->knockBack, Vec3f());
    EXPECT_EQ(e->hud->markerCount(), 0u);
    e->onHitReceived(kMe, hit(80));
    EXPECT_TRUE(me->dead);
    EXPECT_EQ(me->velocity, Vec3f(0, 0, 1));

    // A lethal blast (its centre in the record) leaves the body where it is.
    e->respawnPlayer(0);
    netmsg::HitRecord blast = hit(150, 1);
    blast.knockBack[0] = 50.f;
    blast.knockBack[1] = 10.f;
    e->onHitReceived(kEnemy, blast);
    EXPECT_TRUE(me->dead);
    EXPECT_EQ(me->velocity, Vec3f());
    EXPECT_EQ(me->lifeCount, 2);
}

TEST_F(HitsAndDeaths, DeathNoticesWriteTheKillFeedAndCountTheLocalKillerOnce)
{
    e->followTarget = int32_t(kEnemy);
    const struct {
        const char* what;
        uint32_t victim, killer;
        float cause;
        const char* line;
        int colour, kills;
        bool aliveBefore = true; // the victim's states showed it alive since its last death here
        uint64_t at = 1000;      // the clock when the notice arrives
    } cases[] = {
        {"the local player kills with a headshot", kEnemy, kMe, 1000.f, "moi a tue tireur (headshot)", 0, 1},
        {"a kill by somebody else", kMate, kEnemy, 40.f, "tireur a tue copain ", 1, 1},
        {"a killer who left", kEnemy, kStranger, 40.f, "tireur est mort", 0, 1, true, 6000},
        {"the local player's own blast", kMe, kMe, 0.f, "moi s'est suicide", 0, 1, true, 6000},
        {"a victim the session does not know names the local player", kStranger, kMe, 40.f, nullptr, 0, 1, true, 6000},
        {"a victim already dead here names the local player again", kEnemy, kMe, 40.f, nullptr, 0, 1, false, 6000},
        // Its states may say it lives again at once; nobody respawns sooner than the delay (less a margin).
        {"a victim alive again too soon names the local player", kEnemy, kMe, 40.f, nullptr, 0, 1, true, 9999},
        {"a victim alive again after the delay less the margin", kEnemy, kMe, 40.f, "moi a tue tireur ", 0, 2, true, 10000},
    };
    size_t lines = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        now = c.at;
        for (Aplayer* p : {enemy, mate})
            if (c.aliveBefore && p->id == c.victim)
                p->dead = p->deathAnnounced = false;
        e->onDeathNotice(c.victim, netmsg::DeathRecord{c.cause, c.killer});
        const auto f = feed();
        if (c.line) {
            ASSERT_EQ(f.size(), ++lines);
            EXPECT_EQ(f.back().text, c.line);
            EXPECT_EQ(f.back().colour, c.colour);
        } else {
            EXPECT_EQ(f.size(), lines);
        }
        EXPECT_EQ(e->killCount, c.kills);
        EXPECT_EQ(me->kills, c.kills);
        EXPECT_EQ(e->profile->score, c.kills);
    }
    // Remote victims are dead here until their states show them alive; the local player's death is its own
    // machine's business.
    EXPECT_TRUE(enemy->dead && enemy->deathAnnounced);
    EXPECT_TRUE(mate->dead);
    EXPECT_FALSE(me->dead);
    // The camera left the victim it followed.
    EXPECT_NE(e->followTarget, int32_t(kEnemy));
}

TEST_F(HitsAndDeaths, LocalDeathsSetTheDelayTheLifeAndTheRoundWait)
{
    const struct {
        bool ctf, team, killed, longDelay;
        float delay;
        int roundState, lifeCount;
    } cases[] = {
        {false, false, true, false, 5.f, 7, 1},
        {false, true, true, false, 5.f, -2, 1},
        {true, false, true, false, 5.f, 7, 1},
        {true, false, true, true, 10.f, 7, 1},
        {true, true, false, false, 10.f, 7, 0}, // capture the flag is tested first
        {false, true, false, false, 5.f, -2, 0},
        {false, false, false, false, 5.f, 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ctf << c.team << c.killed << c.longDelay);
        e->respawnPlayer(0);
        me->lifeCount = 0;
        me->velocity = Vec3f(3, 3, 3);
        e->ctfMode = c.ctf;
        e->teamMode = c.team;
        e->roundState = 7;
        if (c.killed)
            e->onLocalPlayerKilled(c.longDelay);
        else
            e->markLocalPlayerDead();
        EXPECT_TRUE(me->dead);
        EXPECT_EQ(me->velocity, Vec3f());
        EXPECT_FLOAT_EQ(e->respawnDelay, c.delay);
        EXPECT_EQ(e->roundState, c.roundState);
        EXPECT_EQ(me->lifeCount, c.lifeCount);
    }
}

TEST_F(HitsAndDeaths, FollowTargetIsTheOwnBodyOrTheLastLivingTeamMate)
{
    add(0x104, "autre", {0, 0, 0}, 0).dead = true; // a dead team-mate after the living one
    add(0x105, "ennemi", {0, 0, 0}, 1);
    me->dead = true;
    std::srand(7);
    std::set<int32_t> seen;
    for (int i = 0; i < 200; ++i)
        seen.insert(e->chooseFollowTarget());
    EXPECT_EQ(seen, (std::set<int32_t>{int32_t(kMe), int32_t(kMate)}));
    mate->dead = true;
    seen.clear();
    for (int i = 0; i < 50; ++i)
        seen.insert(e->chooseFollowTarget());
    EXPECT_EQ(seen, std::set<int32_t>{int32_t(kMe)});
}

TEST_F(HitsAndDeaths, ViewPunchShakesForSevenSecondsFromAnExplosion)
{
    e->viewPunchTime = 1.f;
    e->updateViewPunch(0.25f);
    EXPECT_NEAR(e->viewPunch, -std::sin(-50.f) / 5.f, 1e-6f);
    EXPECT_FLOAT_EQ(e->viewPunchTime, 1.25f);
    e->viewPunchTime = 7.f;
    e->updateViewPunch(0.25f);
    EXPECT_EQ(e->viewPunch, 0.f);
    EXPECT_FLOAT_EQ(e->viewPunchTime, 7.f);
}

TEST_F(HitsAndDeaths, RadioIsHeardOnTheCallersSideOnly)
{
    const struct {
        uint32_t sender;
        int32_t slot;
        bool heard;
    } calls[] = {
        {kMate, 44, true}, {kEnemy, 44, false}, {kMe, 44, false}, {kStranger, 44, false}, {kMate, 100, false},
        {kMate, -1, false},
    };
    size_t lines = 0;
    for (const auto& c : calls) {
        SCOPED_TRACE(testing::Message() << c.sender << " " << c.slot);
        e->onRadioCall(c.sender, c.slot);
        const auto panel = e->messagePanel->snapshot();
        lines += c.heard ? 1 : 0;
        ASSERT_EQ(panel.size(), lines);
        if (c.heard) {
            EXPECT_EQ(panel.back().text, "copain parle a son equipe");
        }
    }
}
