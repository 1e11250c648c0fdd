// The round machine on a fake clock (warm-up, running, a side wiped out, restart), capture scores, who may
// send which flag event, the tournament's team check, and the team and outfit names.
#include "combat/game_rules.h"
#include "combat/round_rules.h"
#include "combat/team_names.h"
#include "combat/tournament.h"
#include "core/outfit_list.h"

#include <gtest/gtest.h>

namespace {

struct Round {
    int32_t state = kRoundDue, timer = 0;
    uint32_t start = 0;
    int32_t gign = 0, terro = 0;
    RoundFields fields() { return {state, timer, start, gign, terro}; }
};

} // namespace

TEST(RoundMachine, WarmUpRunningWipeOutAndRestartOnTheClock)
{
    // Each row: what happens at time `now`, then the state, timer and scores expected after it.
    enum Event { Step, TeamWin3, TeamWin4, LocalDies };
    struct Row {
        uint32_t now;
        Event event;
        int32_t state, timer;
        bool newRound;
        int gign, terro;
    } rows[] = {
        {1000, Step, kRoundWarmUp, 0, true, 0, 0},     // a round was due: it starts, its clock at 1000
        {2500, Step, kRoundWarmUp, 1500, false, 0, 0}, // warming up
        {4000, Step, kRoundWarmUp, 3000, false, 0, 0}, // exactly 3000 is still warm-up
        {4001, Step, kRoundWarmUp, 3001, false, 0, 0}, // the timer passes 3000...
        {4002, Step, kRoundRunning, 3001, false, 0, 0}, // ...and the next step lets the round run
        {9000, Step, kRoundRunning, 3001, false, 0, 0}, // running: the clock is no longer read
        {9100, LocalDies, kRoundWaitDead, 3001, false, 0, 0},
        {9500, Step, kRoundWaitDead, 3001, false, 0, 0}, // the dead wait for the round's end
        {20000, TeamWin4, kRoundDue, 0, false, 1, 0},   // team 1 wiped out: GIGN wins, a round is due
        {20016, Step, kRoundWarmUp, 0, true, 1, 0},     // restart on the next frame's clock
        {22000, Step, kRoundWarmUp, 1984, false, 1, 0},
        {30000, TeamWin3, kRoundDue, 0, false, 1, 1},
        {30000, TeamWin4, kRoundDue, 0, false, 2, 1},   // both sides wiped out at one check: both score
        {30017, Step, kRoundWarmUp, 0, true, 2, 1},
    };
    Round r;
    for (const Row& row : rows) {
        bool newRound = false;
        switch (row.event) {
        case Step: {
            RoundStep s = stepRound(r.fields(), row.now);
            newRound = s.newRound;
            EXPECT_EQ(s.showScores, r.state != kRoundWaitDead) << row.now;
            break;
        }
        case TeamWin3:
            EXPECT_STREQ(applyTeamWin(r.fields(), kTerroWins, row.now), "TERRO gagne la partie");
            break;
        case TeamWin4:
            EXPECT_STREQ(applyTeamWin(r.fields(), kGignWins, row.now), "GIGN gagne la partie");
            break;
        case LocalDies:
            r.state = kRoundWaitDead;
            break;
        }
        EXPECT_EQ(r.state, row.state) << "at " << row.now;
        EXPECT_EQ(r.timer, row.timer) << "at " << row.now;
        EXPECT_EQ(newRound, row.newRound) << "at " << row.now;
        EXPECT_EQ(r.gign, row.gign) << "at " << row.now;
        EXPECT_EQ(r.terro, row.terro) << "at " << row.now;
    }
    // Codes other than the two wins change nothing.
    Round other;
    other.state = kRoundRunning;
    EXPECT_EQ(applyTeamWin(other.fields(), kFlagCaptured, 5), nullptr);
    EXPECT_EQ(other.state, kRoundRunning);
}

TEST(RoundMachine, WarmUpAcrossTheClockWrap)
{
    Round r;
    uint32_t nearWrap = 0xFFFFF000u;
    stepRound(r.fields(), nearWrap);
    stepRound(r.fields(), nearWrap + 2000); // wraps past 0
    EXPECT_EQ(r.timer, 2000);
    EXPECT_EQ(r.state, kRoundWarmUp);
}

TEST(CaptureScore, OtherTeamsPlayers)
{
    int teams[] = {0, 1, 1, 0, 1};
    EXPECT_EQ(captureScore(teams, 5, 0), 3);
    EXPECT_EQ(captureScore(teams, 5, 1), 2);
    int alone[] = {0};
    EXPECT_EQ(captureScore(alone, 1, 0), 0); // the only player scores 0, the round still restarts
}

TEST(FlagEventSenders, WhoMaySendWhat)
{
    const uint32_t host = 0x101, me = 0x102, other = 0x103;
    using V = FlagEventVerdict;
    struct Row {
        const char* what;
        int32_t code;
        bool ctf, team;
        uint32_t sender, local;
        bool present, carries;
        V expected;
        bool near = true;       // the sender's newest state stands within reach of the flag and of its base
        bool answerable = true; // the sender's last ask was answered long enough ago
        bool carried = false;   // somebody carries the flag the sender would take
    } rows[] = {
        {"taken, ctf, from the taker", kFlagTaken, true, false, other, me, true, false, V::Taken},
        {"taken from afar", kFlagTaken, true, false, other, me, true, false, V::Ignore, false},
        {"taken again by its carrier", kFlagTaken, true, false, other, me, true, true, V::Ignore, true, true, true},
        {"taken while another carries it", kFlagTaken, true, false, other, me, true, false, V::Ignore, true, true, true},
        {"own taken coming back, carried by itself", kFlagTaken, true, false, me, me, true, true, V::Taken, true, true, true},
        {"own taken coming back, whatever the state", kFlagTaken, true, false, me, me, true, false, V::Taken, false},
        {"taken from nobody in the list", kFlagTaken, true, false, other, me, false, false, V::Ignore},
        {"taken from id 0", kFlagTaken, true, false, 0, me, true, false, V::Ignore},
        {"capture from the carrier", kFlagCaptured, true, false, other, me, true, true, V::Captured},
        {"capture from a carrier far from its base", kFlagCaptured, true, false, other, me, true, true, V::Ignore, false},
        {"capture from a non-carrier", kFlagCaptured, true, false, other, me, true, false, V::Ignore},
        {"capture by the host not carrying", kFlagCaptured, true, false, host, me, true, false, V::Ignore},
        {"own capture coming back", kFlagCaptured, true, false, me, me, true, false, V::Captured},
        {"odd code counts as a capture", 9, true, false, other, me, true, true, V::Captured},
        {"odd code from a non-carrier", 9, true, false, other, me, true, false, V::Ignore},
        {"ask, the host answers", kFlagAskState, true, false, other, host, true, false, V::AnswerState},
        {"ask, a client stays silent", kFlagAskState, true, false, other, me, true, false, V::Ignore},
        {"ask in team mode", kFlagAskState, false, true, other, host, true, false, V::AnswerState},
        {"ask in a plain game", kFlagAskState, false, false, other, host, true, false, V::AnswerState},
        {"ask again at once", kFlagAskState, true, false, other, host, true, false, V::Ignore, true, false},
        {"team win from the host", kGignWins, false, true, host, me, true, false, V::TeamRound},
        {"team win from a client", kGignWins, false, true, other, me, true, false, V::Ignore},
        {"team win 3 from a client", kTerroWins, false, true, other, me, true, false, V::Ignore},
        {"team win 3 from the host", kTerroWins, false, true, host, me, true, false, V::TeamRound},
        {"team round's other codes from a client", kFlagTaken, false, true, other, me, true, false, V::Ignore},
        {"team win in ctf from a carrier client", kGignWins, true, false, other, me, true, true, V::Ignore},
        {"normal game", kFlagCaptured, false, false, other, me, true, true, V::Ignore},
        {"normal game, host win", kGignWins, false, false, host, me, true, false, V::Ignore},
    };
    for (const Row& r : rows) {
        FlagEventSender s;
        s.ctf = r.ctf;
        s.teamMode = r.team;
        s.sender = r.sender;
        s.host = host;
        s.local = r.local;
        s.senderPresent = r.present;
        s.senderCarries = r.carries;
        s.senderNearFlag = s.senderNearBase = r.near;
        s.askAnswerable = r.answerable;
        s.flagCarried = r.carried;
        EXPECT_EQ(judgeFlagEvent(r.code, s), r.expected) << r.what;
    }
    // Without a known host nobody ends a team round and nobody answers.
    FlagEventSender none;
    none.teamMode = true;
    none.sender = other;
    EXPECT_EQ(judgeFlagEvent(kGignWins, none), V::Ignore);
    EXPECT_EQ(judgeFlagEvent(kFlagAskState, none), V::Ignore);
}

TEST(FlagEventSenders, NoFlagChangesHandsWhileARoundACaptureBeganWarmsUp)
{
    const uint32_t host = 0x101, me = 0x102, other = 0x103;
    using V = FlagEventVerdict;
    struct Row {
        const char* what;
        int32_t code;
        uint32_t sender;
        bool afterCapture;
        int32_t roundState;
        uint32_t ranMs;
        V expected;
    } rows[] = {
        {"take 0.6 s into the warm-up", kFlagTaken, other, true, kRoundWarmUp, 600, V::Ignore},
        {"take as the new round is due", kFlagTaken, other, true, kRoundDue, 0, V::Ignore},
        {"own take coming back after a capture began a new round", kFlagTaken, me, true, kRoundWarmUp, 10, V::Ignore},
        {"take just before the lag margin", kFlagTaken, other, true, kRoundWarmUp, 1999, V::Ignore},
        {"take from a machine whose warm-up ended first", kFlagTaken, other, true, kRoundWarmUp, 2000, V::Taken},
        {"take once the round runs", kFlagTaken, other, true, kRoundRunning, 0, V::Taken},
        {"take in a joiner's first warm-up", kFlagTaken, other, false, kRoundWarmUp, 600, V::Taken},
        {"take as a joiner's first round is due", kFlagTaken, other, false, kRoundDue, 0, V::Taken},
        {"capture within the lag margin", kFlagCaptured, other, true, kRoundWarmUp, 2500, V::Ignore},
        {"capture as the warm-up ends", kFlagCaptured, other, true, kRoundWarmUp, 3000, V::Captured},
        {"capture once the round runs", kFlagCaptured, other, true, kRoundRunning, 0, V::Captured},
        {"capture as the new round is due", kFlagCaptured, other, true, kRoundDue, 0, V::Ignore},
        {"own capture back after its frame made a round due", kFlagCaptured, me, true, kRoundDue, 0, V::Captured},
        {"capture in a joiner's first warm-up", kFlagCaptured, other, false, kRoundWarmUp, 600, V::Captured},
        {"ask during the warm-up", kFlagAskState, other, true, kRoundWarmUp, 600, V::AnswerState},
    };
    for (const Row& r : rows) {
        FlagEventSender s;
        s.ctf = true;
        s.sender = r.sender;
        s.host = host;
        s.local = r.code == kFlagAskState ? host : me;
        s.senderPresent = s.senderCarries = s.senderNearFlag = s.senderNearBase = true;
        s.flagCarried = r.code != kFlagTaken;
        s.roundAfterCapture = r.afterCapture;
        s.roundState = r.roundState;
        s.warmUpRanMs = r.ranMs;
        EXPECT_EQ(judgeFlagEvent(r.code, s), r.expected) << r.what;
    }
}

TEST(FlagEventSenders, ReachGrowsWithAShortSilenceAndEndsWithALongOne)
{
    const struct {
        uint32_t ageMs;
        float reach;
    } rows[] = {
        {0, 180.f},    // the pick-up distance and the event's own lag behind its state
        {500, 480.f},  // what a sprinter covers meanwhile
        {1000, 780.f}, // the longest silence that still tells where a player is
        {1001, 0.f},   // older: nowhere
        {1500, 0.f},   // 905 units from a flag, silent this long: no claim counts
        {60000, 0.f},
    };
    for (const auto& r : rows)
        EXPECT_FLOAT_EQ(flagReach(r.ageMs), r.reach) << r.ageMs;
}

TEST(TournamentTeams, CompleteOnlyWhenEveryListedPlayerIsHereAndNobodyElse)
{
    std::vector<TournamentTeam> teams = {{"a", {"ann", "bob"}}, {"b", {"cid"}}};
    bool c[2];
    checkTournamentTeams(teams, {"bob", "cid", "ann"}, c);
    EXPECT_TRUE(c[0] && c[1]);
    checkTournamentTeams(teams, {"bob", "cid"}, c); // ann missing
    EXPECT_FALSE(c[0]);
    EXPECT_TRUE(c[1]);
    checkTournamentTeams(teams, {"ann", "bob", "cid", "dan"}, c); // dan listed nowhere: the first team waits
    EXPECT_FALSE(c[0]);
    EXPECT_TRUE(c[1]);
    checkTournamentTeams(teams, {"ann", "bob", "CID"}, c); // byte for byte
    EXPECT_FALSE(c[0]);
    EXPECT_FALSE(c[1]);
}

TEST(TeamNames, TeamsAndOutfits)
{
    EXPECT_STREQ(teamName(0), "GIGN");
    EXPECT_STREQ(teamName(1), "TERRO");
    EXPECT_STREQ(teamName(7), "TERRO");
    EXPECT_STREQ(skinName(0), "Agent X");
    EXPECT_STREQ(skinName(6), "Sergent Jones");
    EXPECT_STREQ(skinName(15), "operateur");
    EXPECT_STREQ(skinName(21), "BIG BOSS");
    EXPECT_STREQ(skinName(22), "inconnu");
    EXPECT_STREQ(skinName(-1), "inconnu");
    EXPECT_TRUE(isTeam1Skin(0));
    EXPECT_TRUE(isTeam1Skin(6));
    EXPECT_FALSE(isTeam1Skin(7)); // the name says team 1, the test is team 0's outfits
    std::vector<int32_t> allowed = {0, 1, 2, 13};
    EXPECT_TRUE(isSkinAllowed(allowed, 13));
    EXPECT_FALSE(isSkinAllowed(allowed, 14));
}
