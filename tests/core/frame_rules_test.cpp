// Frame decisions: storm darkness, team check, tournament texts, promotion banner, suicide delay.
#include "core/frame_rules.h"
#include "ui/cchat.h"

#include <gtest/gtest.h>

namespace {
const float kWindows[5] = {5, 6, 10, 11, 13};
float neverThunder(float) { return 0.f; }
float alwaysThunder(float) { return 2.f; }
float (*lastDrawCheck)(float) = nullptr;
} // namespace

TEST(Storm, DarknessWindows)
{
    struct Case {
        float flash;
        bool dark;
    } cases[] = {{0.5f, false}, {4.9f, false}, {5.f, true}, {6.05f, false}, {10.5f, true},
                 {12.f, false}, {13.f, true}, {301.f, true}};
    for (auto c : cases)
        EXPECT_EQ(stormDarkness(c.flash, kWindows), c.dark) << c.flash;
}

TEST(Storm, ThunderStartsAndClockRunsOut)
{
    StormState s;
    s.on = true;
    s.dark = true;
    EXPECT_EQ(advanceStorm(s, 0.016f, kWindows, neverThunder), 0);
    EXPECT_TRUE(s.dark); // before the first thunder the pushed value stays
    EXPECT_EQ(advanceStorm(s, 0.016f, kWindows, alwaysThunder), 61);
    EXPECT_FALSE(s.dark); // the first 0.4 s of a thunder are lit
    for (int i = 0; i < 100; ++i)
        advanceStorm(s, 0.1f, kWindows, neverThunder);
    EXPECT_TRUE(s.dark);
    for (int i = 0; i < 300; ++i)
        advanceStorm(s, 0.1f, kWindows, neverThunder);
    EXPECT_EQ(s.flash, 0.f);
    EXPECT_FALSE(s.dark);
}

TEST(Storm, ZeroLengthFrameDrawsNoThunder)
{
    StormState s;
    s.on = true;
    lastDrawCheck = [](float max) {
        ADD_FAILURE() << "draw called with bound " << max;
        return 0.f;
    };
    EXPECT_EQ(advanceStorm(s, 0.f, kWindows, lastDrawCheck), 0);
    EXPECT_EQ(s.flash, 0.f);
}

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

TEST(PromotionBannerBlink, GreenRedSequenceThenEmpty)
{
    Cchat panel(0, 0, 6, nullptr);
    panel.ageing = false;
    PromotionBanner b;
    b.start();
    std::vector<int> colours;
    for (int i = 0; i < 60; ++i) { // 6 s at 10 frames a second
        b.step(0.1f, &panel);
        auto lines = panel.snapshot();
        if (!lines.empty() && (colours.empty() || colours.back() != lines[0].colour))
            colours.push_back(lines[0].colour);
    }
    EXPECT_EQ(colours, (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(panel.lineCount(), 0u);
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

TEST(Periods, WrapSafeDifferences)
{
    EXPECT_FALSE(periodElapsed(1050, 1000, 50));
    EXPECT_TRUE(periodElapsed(1051, 1000, 50));
    EXPECT_TRUE(periodElapsed(20, 0xFFFFFFF0u, 30)); // across the 32-bit wrap
}
