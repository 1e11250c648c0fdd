// The flag's rules: the reach at 29.9, 30 and 30.1 for taking and scoring, own team, already carried,
// going home, and the spin's wrap.
#include "combat/aflag.h"

#include <gtest/gtest.h>

namespace {

struct CountingFlag : AFlag {
    int sounds = 0;
    void playSound(snSound*) override { ++sounds; }
};

} // namespace

TEST(FlagReach, PickUpAndCaptureStrictlyBelowThirty)
{
    struct Case {
        float distance;
        bool inReach;
    } cases[] = {{29.9f, true}, {30.f, false}, {30.1f, false}, {0.f, true}};
    for (auto c : cases) {
        // Along a diagonal, so the distance is measured in three dimensions, not per axis.
        Vec3f home(100, -50, 20);
        Vec3f dir = Vec3f(1, 2, 2) * (1.f / 3.f);
        Vec3f at = home + dir * c.distance;
        float d = (at - home).length();
        ASSERT_EQ(d < 30.f, c.inReach) << c.distance; // the case is what it says

        CountingFlag flag; // team 1's flag
        flag.team = 1;
        flag.home = flag.position = home;
        EXPECT_EQ(flag.tryPickUp(7, at, 0), c.inReach) << c.distance;
        EXPECT_EQ(flag.carrier, c.inReach ? 7u : 0u);
        EXPECT_EQ(flag.sounds, c.inReach ? 1 : 0);

        CountingFlag base; // team 0's base, far from where its flag is
        base.team = 0;
        base.home = home;
        base.position = Vec3f(5000, 5000, 5000);
        EXPECT_EQ(base.canCapture(7, 7, at, 0), c.inReach) << c.distance;
    }
}

TEST(FlagReach, OwnTeamCarriedAndNotCarrier)
{
    CountingFlag flag;
    flag.team = 0;
    Vec3f here(1, 1, 1);
    EXPECT_FALSE(flag.tryPickUp(3, here, 0)); // own team's flag
    flag.team = 1;
    flag.carrier = 9;
    EXPECT_FALSE(flag.tryPickUp(3, here, 0)); // somebody carries it
    EXPECT_EQ(flag.carrier, 9u);
    EXPECT_EQ(flag.sounds, 0);
    // The pick-up is measured from where the flag is, not from its home.
    flag.carrier = 0;
    flag.home = Vec3f(500, 0, 0);
    EXPECT_TRUE(flag.tryPickUp(3, here, 0));

    AFlag base;
    base.team = 0;
    EXPECT_FALSE(base.canCapture(0, 3, here, 0)); // carries nothing
    EXPECT_FALSE(base.canCapture(4, 3, here, 0)); // somebody else carries it
    EXPECT_FALSE(base.canCapture(3, 3, here, 1)); // the other side's base
    EXPECT_TRUE(base.canCapture(3, 3, here, 0));
}

TEST(FlagReach, ResetSendsHome)
{
    CountingFlag flag;
    flag.home = Vec3f(10, 20, 30);
    flag.position = Vec3f(-1, -1, 99);
    flag.carrier = 12;
    flag.reset();
    EXPECT_EQ(flag.carrier, 0u);
    EXPECT_EQ(flag.position.x, 10.f);
    EXPECT_EQ(flag.position.z, 30.f);
    EXPECT_EQ(flag.sounds, 1);
}

TEST(FlagSpin, WrapsToZeroNotModulo)
{
    AFlag flag;
    flag.frameStep = 0.1;
    double highest = 0;
    for (int i = 0; i < 60; ++i) { // six seconds at 60 degrees per second
        flag.advanceSpin();
        highest = std::max(highest, flag.spin);
        ASSERT_LT(flag.spin, 360.0);
    }
    EXPECT_NEAR(flag.spin, 0.0, 1e-6);
    EXPECT_GT(highest, 340.0);
    // A long step that passes 360 restarts at 0, it does not keep the rest.
    flag.spin = 350;
    flag.frameStep = 0.5;
    flag.advanceSpin();
    EXPECT_EQ(flag.spin, 0.0);
}
