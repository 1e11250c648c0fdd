// Host team check, tournament texts, suicide delay.
#include "combat/game_rules.h"

#include <gtest/gtest.h>

TEST(TeamCheck, Outcomes)
{
    struct Case {
        int a0, a1, t0, t1;
        bool terro, gign;
    } cases[] = {
        {0, 0, 0, 0, false, false}, // empty
        {1, 0, 1, 0, false, false}, // host alone alive: no win
        {0, 0, 1, 0, false, false}, // host alone dead: both totals must be positive
        {0, 2, 3, 2, true, false},  // team 0 wiped out
        {2, 0, 2, 3, false, true},  // team 1 wiped out
        {0, 0, 2, 2, true, true},   // nobody alive in two teams
        {1, 1, 2, 2, false, false},
    };
    for (auto c : cases) {
        auto o = teamCheck(c.a0, c.a1, c.t0, c.t1);
        EXPECT_EQ(o.terroWins, c.terro) << c.a0 << c.a1 << c.t0 << c.t1;
        EXPECT_EQ(o.gignWins, c.gign) << c.a0 << c.a1 << c.t0 << c.t1;
    }
}

TEST(Tournament, Texts)
{
    EXPECT_EQ(tournamentTimeText(-10000), "TOURNOIS EN COURS 0 min -10 sec");
    EXPECT_EQ(tournamentTimeText(125500), "TOURNOIS EN COURS 2 min 5 sec");
    EXPECT_EQ(tournamentStartText(900), "Le tournois commence pour 15 min");
}

TEST(SuicideDelay, FiresAfterFiveSecondsOnly)
{
    SuicideClock c;
    EXPECT_FALSE(c.step(true, 0.f)); // the first frame has dt 0
    EXPECT_FALSE(c.step(false, 10.f));
    int fired = 0;
    for (int i = 0; i < 51; ++i)
        fired += c.step(true, 0.1f);
    EXPECT_EQ(fired, 1);
}
