// Storm darkness and thunder clock; wrap-safe periods.
#include "core/storm.h"

#include <gtest/gtest.h>

namespace {
// Going by the cases, dark spans are [5, 6), 10 to 11, and 13 onward, with flash counted in
// seconds.
const float kWindows[5] = {5, 6, 10, 11, 13};
// These thunder draws take a bound and return fixed values, so a thunder never starts or always
// starts.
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
    // Without a thunder, s.dark keeps whatever value the caller set.
    EXPECT_EQ(advanceStorm(s, 0.016f, kWindows, neverThunder), 0);
    EXPECT_TRUE(s.dark); // before the first thunder the pushed value stays
    // The return of 61 is checked as it stands.
    EXPECT_EQ(advanceStorm(s, 0.016f, kWindows, alwaysThunder), 61);
    EXPECT_FALSE(s.dark); // the first 0.4 s of a thunder are lit
    for (int i = 0; i < 100; ++i)
        advanceStorm(s, 0.1f, kWindows, neverThunder);
    EXPECT_TRUE(s.dark);
    // After 40 s in total the clock ends: flash resets to 0 and the sky is lit.
    for (int i = 0; i < 300; ++i)
        advanceStorm(s, 0.1f, kWindows, neverThunder);
    EXPECT_EQ(s.flash, 0.f);
    EXPECT_FALSE(s.dark);
}

// The draw fails the test if called, proving a zero-length frame never draws.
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

// The difference is taken in uint32 and must exceed the period: 1050 - 1000 = 50 is not enough,
// but 51 is. 20 - 0xFFFFFFF0 wraps to 36, which is over 30.
TEST(Periods, WrapSafeDifferences)
{
    EXPECT_FALSE(periodElapsed(1050, 1000, 50));
    EXPECT_TRUE(periodElapsed(1051, 1000, 50));
    EXPECT_TRUE(periodElapsed(20, 0xFFFFFFF0u, 30)); // across the 32-bit wrap
}
