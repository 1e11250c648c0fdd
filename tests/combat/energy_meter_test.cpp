// Energy meter: regeneration steps on the clock, the two consuming operations and their cooldown slots.
#include "combat/energy_meter.h"

#include "platform/core/clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

class EnergyMeterTest : public ::testing::Test {
protected:
    void SetUp() override { platform::setFakeClock([this] { return now; }); }
    void TearDown() override { platform::clearFakeClock(); }
    uint64_t now = 50000;
};

TEST_F(EnergyMeterTest, RegenerationCountsWholeStepsStrictlyBehindTheClock)
{
    struct Case {
        uint32_t after;   // ms since the meter's last tick
        double expected;  // value after one regenerate from 50
        uint32_t behind;  // ms left uncounted
    } cases[] = {
        {1001, 65.0, 1},   // 100 steps
        {1000, 64.85, 10}, // strictly later: the 100th step waits
        {5, 50.0, 5},
        {10, 50.0, 10},
        {11, 50.15, 1},
        {100000, 100.0, 10}, // capped at 100, the time still counted
    };
    for (const Case& c : cases) {
        now = 50000;
        EnergyMeter m;
        m.setValue(50);
        now += c.after;
        m.regenerate();
        EXPECT_NEAR(m.value(), c.expected, 1e-9) << c.after;
        EXPECT_EQ(uint32_t(now) - m.lastTick(), c.behind) << c.after;
    }
}

TEST_F(EnergyMeterTest, TimeSpentFullBuildsNoCredit)
{
    EnergyMeter m;
    now += 5000;
    m.regenerate();
    EXPECT_EQ(m.value(), 100);
    m.use(50, 0, 0);
    m.regenerate();
    EXPECT_NEAR(m.value(), 50, 1e-9);
    EXPECT_EQ(uint32_t(now) - m.lastTick(), 10u);
    now += 5; // 15 ms behind: one step, 5 left
    m.regenerate();
    now += 6; // 11 behind: one more
    m.regenerate();
    EXPECT_NEAR(m.value(), 50.30, 1e-9);
}

TEST_F(EnergyMeterTest, UseTakesAClampedShare)
{
    struct Case {
        double percent;
        double taken;
    } cases[] = {{10, 8}, {150, 80}, {-20, 0}, {100, 80}, {0, 0}};
    for (const Case& c : cases) {
        EnergyMeter m;
        m.setValue(80);
        EXPECT_NEAR(m.use(c.percent, 0, 0), c.taken, 1e-9) << c.percent;
        EXPECT_NEAR(m.value(), 80 - c.taken, 1e-9) << c.percent;
    }
}

TEST_F(EnergyMeterTest, UseIfEnoughNeedsStrictlyMore)
{
    EnergyMeter m;
    m.setValue(2.5);
    EXPECT_FALSE(m.useIfEnough(2.5, 100, 2));
    EXPECT_EQ(m.value(), 2.5);
    // The refusal still started the cooldown: inside it the sprint goes on free.
    EXPECT_EQ(m.cooldownEnd(2), uint32_t(now + 100));
    now += 30;
    EXPECT_TRUE(m.useIfEnough(2.5, 100, 2));
    EXPECT_EQ(m.value(), 2.5);
}

TEST_F(EnergyMeterTest, CooldownSlots)
{
    EnergyMeter m;
    // use in a 100 ms slot: the second use 30 ms later is refused and changes nothing.
    EXPECT_NEAR(m.use(10, 100, 3), 10, 1e-9);
    EXPECT_EQ(m.cooldownEnd(3), uint32_t(now + 100));
    now += 30;
    EXPECT_EQ(m.use(10, 100, 3), 0);
    EXPECT_NEAR(m.value(), 90, 1e-9);
    EXPECT_EQ(m.cooldownEnd(3), uint32_t(now - 30 + 100));

    // Close uses push the end out by one period; after a long pause it restarts from now.
    now += 70; // exactly at the end: not refused
    EXPECT_GT(m.use(10, 100, 3), 0);
    EXPECT_EQ(m.cooldownEnd(3), uint32_t(now + 100));
    now += 100 + 500 + 1; // past end + 5 periods
    m.use(10, 100, 3);
    EXPECT_EQ(m.cooldownEnd(3), uint32_t(now + 100));
    now += 100 + 500; // not past: the end moves by one period only
    const uint32_t before = m.cooldownEnd(3);
    m.use(10, 100, 3);
    EXPECT_EQ(m.cooldownEnd(3), before + 100);

    // A slot above 9 is slot 9; cooldown 0 leaves the slot alone.
    m.use(1, 40, 57);
    EXPECT_EQ(m.cooldownEnd(9), uint32_t(now + 40));
    const uint32_t zero = m.cooldownEnd(0);
    m.use(10, 0, 0);
    m.use(10, 0, 0);
    EXPECT_EQ(m.cooldownEnd(0), zero);
}

TEST_F(EnergyMeterTest, SprintDrainsFasterThanItRegains)
{
    // One sprint frame every 10 ms for a second: 2.5 per 100 ms taken (11 takes: at 10 ms, when the slot
    // opened at construction, then at 100, 200 ... 1000), 99 steps of 0.15 regained.
    EnergyMeter m;
    for (int i = 0; i < 100; ++i) {
        now += 10;
        m.regenerate();
        ASSERT_TRUE(m.useIfEnough(2.5, 100, 2));
    }
    EXPECT_NEAR(m.value(), 100 - 27.5 + 14.85, 1e-6);
    m.setValue(2.6);
    now += 100;
    EXPECT_TRUE(m.useIfEnough(2.5, 100, 2));
    now += 100;
    EXPECT_FALSE(m.useIfEnough(2.5, 100, 2));
    m.refill();
    EXPECT_EQ(m.value(), 100);
}

} // namespace
