// Capture the flag and rounds on one Engine (no window, no session): the map load's placing, the frame's
// flag steps (drawn, taken, carried, brought home), flag events judged by their sender, the host's flag
// state, team wins, the spacing of a player's credited deaths and the new rounds that lift it, the frame's
// round start, the team check's counts and the tournament step with a tournament key set.
#include "combat/aflag.h"
#include "combat/aplayer.h"
#include "combat/mark_manager.h"
#include "combat/round_rules.h"
#include "core/engine.h"
#include "core/sn_sound.h"
#include "online/game_messages.h"
#include "online/player_profile.h"
#include "platform/core/clock.h"
#include "ui/cchat.h"
#include "world/current_map_for_tests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kHost = 0x101, kBlue = 0x102, kRed = 0x103, kClient = 0x104;

// An Engine that a test can make a client of another player's game with no session: the host is the player
// named here, as a session would name it.
struct ClientableEngine : Engine {
    uint32_t hostElsewhere = 0;
    uint32_t currentHostId() const override { return hostElsewhere ? hostElsewhere : Engine::currentHostId(); }
};

class FlagsEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setFakeClock([this] { return now; });
        e = std::make_unique<ClientableEngine>();
        e->messagePanel = std::make_unique<Cchat>(0.f, 0.f, 10.f, nullptr);
        e->ctfMode = true;
        e->hosting = 1;
        e->localPlayerId = int32_t(kHost);
        WorldMap& map = world::testing::currentMap();
        map.flagPosGign = Vec3f(100, 0, 0);
        map.flagPosTerro = Vec3f(-100, 0, 0);
        map.capturePosGign = Vec3f(100, 50, 0);
        map.capturePosTerro = Vec3f(-100, 50, 0);
    }
    void TearDown() override
    {
        e.reset();
        WorldMap& map = world::testing::currentMap();
        map.flagPosGign = map.flagPosTerro = map.capturePosGign = map.capturePosTerro = Vec3f();
        platform::clearFakeClock();
    }
    Aplayer& add(uint32_t id, const char* name, int team, bool dead = false, int skin = 0)
    {
        auto p = std::make_unique<Aplayer>();
        p->id = id;
        std::strncpy(p->name, name, sizeof p->name - 1);
        p->team = team;
        p->dead = dead;
        p->skin = skin;
        p->present = true;
        p->isLocal = id == uint32_t(e->localPlayerId);
        Aplayer& ref = *p;
        e->players->items.push_back(std::move(p));
        e->playerCount = int32_t(e->players->count());
        return ref;
    }
    std::vector<std::string> panel() const
    {
        std::vector<std::string> out;
        for (auto& l : e->messagePanel->snapshot())
            out.push_back(l.text);
        e->messagePanel->clear();
        return out;
    }
    // A state from p standing at `at` (alive unless `dead`), received now.
    void stateAt(Aplayer& p, const Vec3f& at, bool dead = false)
    {
        PlayerSnapshot s;
        s.position = at;
        s.dead = dead;
        p.snapshots.push_back(s);
        p.stateReceived = true;
        p.stateReceivedMs = uint32_t(now);
    }
    void flagEvent(uint32_t sender, int32_t code)
    {
        e->onFlagEvent(sender, code);
    }
    // This machine as a client (kClient, whose own player the tests do not list) of `host`'s game; 0: of no
    // game a session knows.
    void joinAsClientOf(uint32_t host)
    {
        e->hosting = 0;
        e->localPlayerId = int32_t(kClient);
        e->hostElsewhere = host;
    }

    uint64_t now = 5000;
    std::unique_ptr<ClientableEngine> e;
};

using Lines = std::vector<std::string>;

// A flag that logs which of its sounds it plays, as "<object> taken|score|return".
struct SoundLog {
    snSound taken, score, ret;
    std::vector<std::string> lines;
};
struct LoggingFlag : AFlag {
    LoggingFlag(int object, SoundLog& log) : object(object), log(log)
    {
        setTakenSound(&log.taken);
        setScoreSound(&log.score);
        setReturnSound(&log.ret);
    }
    void playSound(snSound* s) override
    {
        log.lines.push_back(std::to_string(object) + (s == &log.taken ? " taken" : s == &log.score ? " score" : " return"));
    }
    int object;
    SoundLog& log;
};

} // namespace

// The frame's flag steps on the local player: a living player takes the other side's flag strictly within 30
// units of where it stands, carries it 60 units above its head, and brings it home strictly within 30 units
// of its own base; a dead player neither takes nor scores.
class FrameFlags : public FlagsEngine {
protected:
    void SetUp() override
    {
        FlagsEngine::SetUp();
        e->placeFlags();
        for (int i = 0; i < 4; ++i) {
            auto f = std::make_unique<LoggingFlag>(i, log);
            f->team = e->flags[size_t(i)]->team;
            f->home = f->position = e->flags[size_t(i)]->home;
            e->flags[size_t(i)] = std::move(f);
        }
        e->roundState = kRoundRunning;
    }
    SoundLog log;
};

TEST_F(FrameFlags, PickUpByTeamLifeAndReach)
{
    struct Case {
        int team;
        bool dead;
        int flagObject; // stands this far from this flag
        float distance;
        uint32_t carrierGign, carrierTerro;
    } cases[] = {
        {0, false, kFlagTerro, 29.9f, 0, kHost}, {0, false, kFlagTerro, 30.f, 0, 0},
        {1, false, kFlagGign, 29.f, kHost, 0},   {0, false, kFlagGign, 0.f, 0, 0}, // its own flag
        {1, true, kFlagGign, 0.f, 0, 0},          {0, true, kFlagTerro, 0.f, 0, 0}, // the dead take nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.team) + (c.dead ? " dead " : " alive ") + std::to_string(c.distance));
        e->players->items.clear();
        Aplayer& me = add(kHost, "hote", c.team, c.dead);
        e->localPlayer = 0;
        e->flags[kFlagGign]->carrier = e->flags[kFlagTerro]->carrier = 0;
        me.position = e->flags[size_t(c.flagObject)]->home + Vec3f(0.f, c.distance, 0.f);
        log.lines.clear();
        e->updateFlags();
        EXPECT_EQ(e->flagCarrier(0), c.carrierGign);
        EXPECT_EQ(e->flagCarrier(1), c.carrierTerro);
        const bool took = c.carrierGign || c.carrierTerro;
        EXPECT_EQ(log.lines, took ? Lines{std::to_string(c.flagObject) + " taken"} : Lines{});
        EXPECT_EQ(e->roundState, kRoundRunning);
    }
}

TEST_F(FrameFlags, CarriedFlagsFollowAndTheCarrierScoresAtItsBase)
{
    Aplayer& me = add(kHost, "hote", 0);
    Aplayer& other = add(kBlue, "bleu", 1);
    e->localPlayer = 0;
    me.position = e->flags[kFlagTerro]->home;
    other.position = Vec3f(7, 8, 9);
    e->flags[kFlagGign]->carrier = kBlue;
    e->updateFlags();
    ASSERT_EQ(e->flagCarrier(1), kHost);
    EXPECT_EQ(e->flags[kFlagTerro]->position, me.position + Vec3f(0, 0, 60));
    EXPECT_EQ(e->flags[kFlagGign]->position, Vec3f(7, 8, 69));
    EXPECT_EQ(e->flags[kBaseGign]->position, e->flags[kBaseGign]->home); // bases never move

    // The other carrier leaves the list: its flag stands at home again.
    other.present = false;
    e->updateFlags();
    EXPECT_EQ(e->flags[kFlagGign]->position, e->flags[kFlagGign]->home);
    other.present = true;

    // Exactly 30 units from its base: no score yet.
    log.lines.clear();
    me.position = e->flags[kBaseGign]->home + Vec3f(30, 0, 0);
    e->updateFlags();
    EXPECT_EQ(e->roundState, kRoundRunning);
    // Dead there, it does not score either.
    me.position = e->flags[kBaseGign]->home + Vec3f(10, 0, 0);
    me.dead = true;
    e->updateFlags();
    EXPECT_EQ(e->roundState, kRoundRunning);
    EXPECT_TRUE(log.lines.empty());
    // Alive: its own flag's score sound and a new round due; the score itself comes with the event's return.
    me.dead = false;
    e->updateFlags();
    EXPECT_EQ(e->roundState, kRoundDue);
    EXPECT_EQ(log.lines, Lines{"0 score"});
    EXPECT_EQ(e->scoreGign, 0);

    // A team 1 carrier scores at team 1's base with team 1's flag sound.
    e->players->items.clear();
    Aplayer& red = add(kHost, "hote", 1);
    e->flags[kFlagGign]->carrier = kHost;
    red.position = e->flags[kBaseTerro]->home;
    e->roundState = kRoundRunning;
    log.lines.clear();
    e->updateFlags();
    EXPECT_EQ(e->roundState, kRoundDue);
    EXPECT_EQ(log.lines, Lines{"1 score"});
}

TEST_F(FrameFlags, ACarrierWhoDiesOrLeavesHasItsFlagSentHome)
{
    add(kHost, "hote", 0);
    add(kBlue, "bleu", 1);
    e->flags[kFlagGign]->carrier = kBlue;
    e->flags[kFlagGign]->position = Vec3f(1, 2, 3);
    e->returnFlagOf(kHost); // carries nothing: nothing happens
    EXPECT_EQ(e->flagCarrier(0), kBlue);
    EXPECT_TRUE(log.lines.empty());
    e->returnFlagOf(kBlue);
    EXPECT_EQ(e->flagCarrier(0), 0u);
    EXPECT_EQ(e->flags[kFlagGign]->position, e->flags[kFlagGign]->home);
    EXPECT_EQ(log.lines, Lines{"0 return"});
    EXPECT_EQ(panel(), Lines{"-->Le Flag des COUNTER est replace"});

    // The leave handler sends a carried flag home too.
    e->flags[kFlagTerro]->carrier = kHost;
    e->onPlayerLeft("hote", kHost);
    EXPECT_EQ(e->flagCarrier(1), 0u);
    EXPECT_TRUE(panel().back() == "-->Le Flag des TERRO est replace");
}

TEST_F(FrameFlags, DrawingStepsEveryObjectByTheFrameTime)
{
    e->drawFlags(0.5f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(e->flags[size_t(i)]->frameStep, 0.5) << i;
        EXPECT_EQ(e->flags[size_t(i)]->spin, 30.0) << i;
        EXPECT_EQ(e->flags[size_t(i)]->model.drawCounter, 1) << i;
    }
}

TEST_F(FlagsEngine, MapLoadPlacesFlagsAndBasesInCaptureTheFlag)
{
    e->flags[kFlagGign]->carrier = 77;
    e->placeFlags();
    const float homes[4] = {100, -100, 100, -100};
    const int teams[4] = {0, 1, 0, 1};
    for (int i = 0; i < 4; ++i) {
        const AFlag& f = *e->flags[size_t(i)];
        EXPECT_EQ(f.team, teams[i]) << i;
        EXPECT_EQ(f.home.x, homes[i]) << i;
        EXPECT_EQ(f.position.x, homes[i]) << i; // everything stands at home
        EXPECT_EQ(f.carrier, 0u) << i;
    }
    EXPECT_EQ(e->flags[kBaseTerro]->home.y, 50.f);

    // Outside capture the flag the homes are set, the flags stay where they were.
    e->ctfMode = false;
    world::testing::currentMap().flagPosGign = Vec3f(7, 7, 7);
    e->flags[kFlagGign]->position = Vec3f(1, 2, 3);
    e->placeFlags();
    EXPECT_EQ(e->flags[kFlagGign]->home.x, 7.f);
    EXPECT_EQ(e->flags[kFlagGign]->position.x, 1.f);
}

TEST_F(FlagsEngine, TakeAndCaptureOnlyFromTheirPlayers)
{
    add(kHost, "hote", 0);
    Aplayer& blue = add(kBlue, "bleu", 1);
    Aplayer& red = add(kRed, "rouge", 1);
    e->placeFlags();
    e->roundState = kRoundRunning;

    // Far from GIGN's flag, by its newest state, Blue cannot take it.
    stateAt(blue, {100, 400, 0});
    flagEvent(kBlue, kFlagTaken);
    EXPECT_EQ(e->flagCarrier(0), 0u);
    EXPECT_TRUE(panel().empty());

    stateAt(blue, {100, 20, 0}); // at GIGN's stand
    stateAt(red, {-100, 60, 0}); // at TERRO's base
    flagEvent(kBlue, kFlagCaptured); // carries nothing yet
    EXPECT_EQ(e->scoreTerro, 0);
    EXPECT_EQ(e->roundState, kRoundRunning);

    flagEvent(kBlue, kFlagTaken); // a team 1 player takes team 0's flag
    EXPECT_EQ(e->flagCarrier(0), kBlue);
    EXPECT_EQ(e->flagCarrier(1), 0u);
    EXPECT_EQ(panel(), (Lines{"TERRO bleu", "a capture le flag des GIGN"}));
    EXPECT_EQ(e->frameTasks.pending(), 0u);

    flagEvent(kRed, kFlagCaptured); // a team-mate who does not carry it cannot score
    flagEvent(0x999, kFlagCaptured); // nor a sender outside the list
    EXPECT_EQ(e->scoreTerro, 0);
    EXPECT_EQ(e->flagCarrier(0), kBlue);

    // The carrier's capture counts only within reach of its own base, the reach growing with its state's age
    // as long as its states come as players send them.
    stateAt(blue, {-100, 550, 0}); // 500 units from TERRO's base
    flagEvent(kBlue, kFlagCaptured);
    EXPECT_EQ(e->scoreTerro, 0);
    now += 1500; // silent for 1.5 s: its state no longer tells where it is
    flagEvent(kBlue, kFlagCaptured);
    EXPECT_EQ(e->scoreTerro, 0);
    stateAt(blue, {-100, 550, 0});
    now += 600; // 0.6 s old: it may have run there since
    flagEvent(kBlue, kFlagCaptured);
    EXPECT_EQ(e->scoreTerro, 1); // one player on the other side
    EXPECT_EQ(e->scoreGign, 0);
    EXPECT_EQ(e->roundState, kRoundDue);
    EXPECT_EQ(e->flagCarrier(0), 0u);
    EXPECT_EQ(panel(), (Lines{"MARQUE pour les TERRO", "NOUVELLE PARTIE"}));

    // The local player's own capture comes back after its frame already restarted the round.
    e->flags[kFlagTerro]->carrier = 0;
    flagEvent(kHost, kFlagCaptured);
    EXPECT_EQ(e->scoreGign, 2);
}

TEST_F(FlagsEngine, FlagStateOnlyFromTheHostAndNotBackOnIt)
{
    add(kHost, "hote", 0);
    add(kBlue, "bleu", 1);
    // The host's own answer, back through the session, is older than the host's state, which is the game's:
    // it changes nothing there.
    e->onFlagState(kHost, netmsg::FlagSyncRecord{kBlue, 0, 5, 7});
    EXPECT_EQ(e->scoreGign, 0);
    EXPECT_EQ(e->flagCarrier(0), 0u);
    EXPECT_TRUE(panel().empty());

    joinAsClientOf(0); // a client without a session knows no host: nothing is accepted
    e->onFlagState(kHost, netmsg::FlagSyncRecord{kBlue, 0, 5, 7});
    EXPECT_EQ(e->scoreGign, 0);
    EXPECT_EQ(e->flagCarrier(0), 0u);

    joinAsClientOf(kHost);
    e->onFlagState(kBlue, netmsg::FlagSyncRecord{kBlue, 0, 5, 7});
    EXPECT_EQ(e->scoreGign, 0); // not from the host
    e->onFlagState(kHost, netmsg::FlagSyncRecord{kBlue, 0, 5, 7});
    EXPECT_EQ(e->flagCarrier(0), kBlue);
    EXPECT_EQ(e->scoreGign, 5);
    EXPECT_EQ(e->scoreTerro, 7);
    EXPECT_EQ(panel(), (Lines{"TERRO bleu", "a capture le flag des COUNTER"}));
    // Unchanged carriers: nothing said, the scores still overwritten.
    e->onFlagState(kHost, netmsg::FlagSyncRecord{kBlue, 0, 1, 2});
    EXPECT_TRUE(panel().empty());
    EXPECT_EQ(e->scoreGign, 1);
}

// The host's flag state sets the carriers where a take would count: not in the first 2 s of a warm-up that a
// capture began (those carriers are the last round's), whereas a joiner's first round takes them at once. Its
// scores always count.
TEST_F(FlagsEngine, FlagStateCarriersCountWhereATakeWould)
{
    joinAsClientOf(kHost);
    add(kHost, "hote", 0);
    add(kBlue, "bleu", 1);
    e->placeFlags();
    const struct {
        bool afterCapture;
        uint32_t ranMs;
        bool carries;
    } rows[] = {
        {true, 0, false}, {true, 1999, false}, {true, 2000, true}, {true, 2500, true}, {false, 0, true},
    };
    int32_t score = 0;
    for (const auto& r : rows) {
        e->roundState = kRoundDue;
        e->roundAfterCapture = r.afterCapture;
        e->frameRoundStart();
        now += r.ranMs;
        e->onFlagState(kHost, netmsg::FlagSyncRecord{kBlue, 0, ++score, 0});
        EXPECT_EQ(e->flagCarrier(0), r.carries ? kBlue : 0u) << r.afterCapture << " " << r.ranMs;
        const Lines said = r.carries ? Lines{"TERRO bleu", "a capture le flag des COUNTER"} : Lines{};
        EXPECT_EQ(panel(), said) << r.afterCapture << " " << r.ranMs;
        EXPECT_EQ(e->scoreGign, score) << r.afterCapture << " " << r.ranMs;
    }
}

// An answer may have left the host before its carrier died: a carrier this machine holds dead (the frame shows
// it so, or its newest state says so before the frame gets there) or no longer in the game gets no flag, which
// stays home unsaid; the answer's scores still count, and a carrier alive here takes it.
TEST_F(FrameFlags, FlagStateGivesNoFlagToACarrierDeadOrGoneHere)
{
    joinAsClientOf(kHost);
    add(kHost, "hote", 0);
    Aplayer& blue = add(kBlue, "bleu", 1);
    const struct {
        const char* how;
        uint32_t named;
        std::function<void()> make;
        bool takes;
    } rows[] = {
        {"shown dead", kBlue, [&] { blue.dead = true; }, false},
        {"its newest state says dead", kBlue, [&] { stateAt(blue, Vec3f(), true); }, false},
        {"left", kBlue, [&] { blue.present = false; }, false},
        {"never in the game", kRed, [] {}, false},
        {"alive", kBlue, [] {}, true},
    };
    int32_t score = 0;
    for (const auto& r : rows) {
        blue.dead = false;
        blue.present = true;
        stateAt(blue, Vec3f(), false);
        r.make();
        e->flags[kFlagGign]->carrier = 0;
        log.lines.clear();
        e->onFlagState(kHost, netmsg::FlagSyncRecord{r.named, 0, ++score, 0});
        EXPECT_EQ(e->flagCarrier(0), r.takes ? r.named : 0u) << r.how;
        EXPECT_EQ(log.lines, r.takes ? Lines{"0 taken"} : Lines{}) << r.how;
        EXPECT_EQ(panel(), r.takes ? (Lines{"TERRO bleu", "a capture le flag des COUNTER"}) : Lines{}) << r.how;
        EXPECT_EQ(e->scoreGign, score) << r.how;
    }
}

TEST_F(FlagsEngine, TeamWinsOnlyFromTheHost)
{
    e->ctfMode = false;
    e->teamMode = true;
    add(kHost, "hote", 0);
    add(kBlue, "bleu", 1);
    e->roundState = kRoundWaitDead;
    e->decals = std::make_unique<mMarkManager_t>();
    e->decals->allocate(4);
    e->decals->addMark(Vec3f(1, 0, 0), Vec3f(), 0, 3.f);
    now = 40000;
    flagEvent(kBlue, kGignWins);
    EXPECT_EQ(e->scoreGign, 0);
    EXPECT_EQ(e->roundState, kRoundWaitDead);
    EXPECT_EQ(e->decals->activeCount(), 1);
    flagEvent(kHost, kGignWins);
    EXPECT_EQ(e->decals->activeCount(), 0); // a new round starts without the last one's marks
    flagEvent(kHost, kTerroWins);
    EXPECT_EQ(e->scoreGign, 1);
    EXPECT_EQ(e->scoreTerro, 1);
    EXPECT_EQ(e->roundState, kRoundDue);
    EXPECT_EQ(e->roundStart, 40000u);
    EXPECT_EQ(panel(), (Lines{"GIGN gagne la partie", "TERRO gagne la partie"}));
}

// A player's death is credited no sooner than 4 seconds after its last, unless a new round (a capture, a team
// round won) brought everyone back meanwhile: a peer's death notices naming the host, who counts the kills.
// The 4 seconds are written here as the player is told them.
TEST_F(FlagsEngine, ADeathIsCreditedFourSecondsAfterTheLastOrAfterANewRound)
{
    enum class Between { Nothing, ARefusedNotice, ATeamRoundWon, ACapture };
    const struct {
        const char* what;
        uint32_t afterMs; // after the credited death
        Between between;
        bool credited;
    } cases[] = {
        {"a moment short of 4 s", 3999, Between::Nothing, false},
        {"4 s", 4000, Between::Nothing, true},
        {"4 s, a notice refused 2 s in between", 4000, Between::ARefusedNotice, true},
        {"0.2 s, a team round won between", 200, Between::ATeamRoundWon, true},
        {"0.2 s, a capture between", 200, Between::ACapture, true},
    };
    add(kHost, "hote", 0);
    Aplayer& victim = add(kBlue, "bleu", 1);
    Aplayer& carrier = add(kRed, "rouge", 1);
    e->placeFlags();
    e->killFeed = std::make_unique<Cchat>(0.f, 0.f, 100.f, nullptr);
    e->profile = std::make_shared<PlayerProfile>();
    // The victim's states show it alive again, then it names the host as its killer.
    auto victimDies = [&] {
        victim.dead = victim.deathAnnounced = false;
        e->onDeathNotice(kBlue, netmsg::DeathRecord{30.f, kHost});
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        now += 60000; // long after the last case's deaths
        const uint64_t start = now;
        const int kills = e->killCount;
        const size_t lines = e->killFeed->lineCount();
        e->ctfMode = c.between == Between::ACapture;
        e->teamMode = c.between == Between::ATeamRoundWon;
        e->roundState = kRoundRunning;
        victimDies();
        ASSERT_EQ(e->killCount, kills + 1);
        now = start + c.afterMs / 2;
        switch (c.between) {
        case Between::Nothing:
            break;
        case Between::ARefusedNotice:
            victimDies();
            ASSERT_EQ(e->killCount, kills + 1) << "2 s after the last";
            break;
        case Between::ATeamRoundWon:
            flagEvent(kHost, kGignWins);
            ASSERT_EQ(e->roundState, kRoundDue);
            break;
        case Between::ACapture:
            stateAt(carrier, {100, 20, 0}); // at GIGN's stand
            flagEvent(kRed, kFlagTaken);
            stateAt(carrier, {-100, 50, 0}); // at TERRO's base
            flagEvent(kRed, kFlagCaptured);
            ASSERT_EQ(e->roundState, kRoundDue);
            break;
        }
        now = start + c.afterMs;
        victimDies();
        EXPECT_EQ(e->killCount, kills + (c.credited ? 2 : 1));
        EXPECT_EQ(e->killFeed->lineCount(), lines + (c.credited ? 2u : 1u));
    }
}

TEST_F(FlagsEngine, RoundStartClearsCarriersSilently)
{
    add(kHost, "hote", 0);
    e->placeFlags();
    e->flags[kFlagGign]->carrier = kBlue;
    e->flags[kFlagTerro]->carrier = kHost;
    e->roundState = kRoundDue;
    now = 12345;
    e->frameRoundStart();
    EXPECT_EQ(e->flagCarrier(0), 0u);
    EXPECT_EQ(e->flagCarrier(1), 0u);
    EXPECT_EQ(e->roundState, kRoundWarmUp);
    EXPECT_EQ(e->roundStart, 12345u);
    now += 3001;
    e->frameRoundStart();
    e->frameRoundStart();
    EXPECT_EQ(e->roundState, kRoundRunning);
    EXPECT_TRUE(panel().empty());
}

TEST_F(FlagsEngine, TeamCountsSkipTheDeadAndTheBoss)
{
    add(kHost, "a", 0);
    add(2, "b", 0, true);
    add(3, "c", 1, false, 21); // the boss outfit is never counted alive
    add(4, "d", 1);
    add(5, "e", 1, true);
    int a0, a1, t0, t1;
    e->countTeams(a0, a1, t0, t1);
    EXPECT_EQ(a0, 1);
    EXPECT_EQ(a1, 1);
    EXPECT_EQ(t0, 2);
    EXPECT_EQ(t1, 3);
}

TEST_F(FlagsEngine, TournamentWaitsStartsAndEnds)
{
    add(kHost, "hote", 0);
    e->tournamentKey = 42;
    e->tournamentTeams = {{"a", {"hote"}}, {"b", {"absent"}}};
    e->tournamentList = {{42, 600}};
    e->selectedTournament = 0;
    e->tournamentStep(1000);
    EXPECT_EQ(e->tournamentState, 0);
    EXPECT_EQ(panel(), (Lines{"Mode tournois, en attente..."}));

    e->tournamentTeams = {{"a", {"hote"}}, {"b", {}}};
    e->selectedTournament = 3; // no such entry: no time-out to run, keep waiting
    e->tournamentStep(2000);
    EXPECT_EQ(e->tournamentState, 0);
    EXPECT_EQ(panel(), (Lines{"Mode tournois, en attente..."}));

    e->selectedTournament = 0;
    e->tournamentStep(3000);
    EXPECT_EQ(e->tournamentState, 1);
    EXPECT_EQ(e->tournamentEnd, 603000u);
    EXPECT_TRUE(panel().empty()); // the start is told through the session's text lines
    e->tournamentStep(600000);
    EXPECT_EQ(e->tournamentState, 1);
    e->tournamentStep(603001); // over: alone, nothing is reported nor kicked
    EXPECT_EQ(e->tournamentState, 2);
    e->tournamentStep(613001);
    EXPECT_EQ(e->tournamentState, 2);
}
