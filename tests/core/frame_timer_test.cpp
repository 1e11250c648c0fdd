// Frame timer, frame-time globals and fps counter on a fake clock whose sleeps advance it.
#include "core/frame_timer.h"
#include "platform/core/clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class FakeClock : public ::testing::Test {
protected:
    uint64_t now = 0;
    std::vector<uint32_t> sleeps;

    void SetUp() override
    {
        platform::setFakeClock([this] { return now; }, [this](uint32_t ms) {
            sleeps.push_back(ms);
            now += ms;
        });
        resetFrameDelta();
        g_frameSeconds = 0.0f;
    }
    void TearDown() override { platform::clearFakeClock(); }

    // One frame as the frame loop runs it: work, tick, swap, limit.
    void frame(FrameTimer& t, uint32_t workMs)
    {
        now += workMs;
        t.tick();
        t.limit();
    }
};

TEST_F(FakeClock, LimiterSleepsToTheFrameSchedule)
{
    struct Case {
        int fps;
        std::vector<uint32_t> work;
        std::vector<uint32_t> expectedSleeps;
    };
    const Case cases[] = {
        {60, {5, 5}, {22, 12}},        // 16.67 ms period: first frame ends early in its window
        {60, {40, 5}, {0, 0}},         // a late frame gets no sleep, and the next makes up the delay
        {30, {10, 10, 10}, {46, 23, 24}},
        {0, {5, 5}, {}},               // no limit
        {-10, {5}, {}},
    };
    for (const Case& c : cases) {
        now = 1000;
        sleeps.clear();
        FrameTimer t(c.fps);
        for (uint32_t w : c.work)
            frame(t, w);
        std::vector<uint32_t> expected; // sleepMs(0) is never called
        for (uint32_t s : c.expectedSleeps)
            if (s)
                expected.push_back(s);
        EXPECT_EQ(sleeps, expected) << "fps " << c.fps;
    }
}

TEST_F(FakeClock, LastFrameDurationIncludesTheSleepAndIsNeverZero)
{
    now = 500;
    FrameTimer t(60);
    EXPECT_EQ(t.lastFrameDuration(), 16) << "before the first tick: the nominal period";
    frame(t, 5);
    EXPECT_EQ(t.lastFrameDuration(), 27);
    now += 2500; // a 2.5 s frame
    t.tick();
    EXPECT_EQ(t.secondStart, 500u + 2000u);
    EXPECT_EQ(t.frameCount, 1);
    EXPECT_EQ(t.now(), 500u + 27u + 2500u);
    t.limit();
    EXPECT_EQ(t.lastFrameDuration(), 2500);

    FrameTimer fast(0);
    EXPECT_EQ(fast.lastFrameDuration(), 1);
    frame(fast, 0); // a frame under a millisecond
    EXPECT_EQ(fast.lastFrameDuration(), 1);
}

TEST_F(FakeClock, TimerAndCounterSurviveThe32BitWrap)
{
    now = 0xFFFFFFFFull - 7; // eight milliseconds before the 32-bit clock wraps
    FrameTimer t(60);
    frame(t, 5);
    EXPECT_EQ(t.lastFrameDuration(), 27);
    frame(t, 5);
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{22, 12}));
    EXPECT_LT(t.frameStart, 100u) << "the readings wrapped";

    FpsCounter fps;
    now = 0xFFFFFFFFull - 499;
    fps.update();
    for (int i = 0; i < 60; ++i) {
        now += 17;
        fps.update();
    }
    EXPECT_GT(fps.average, 1.0f) << "a second closed across the wrap";
}

TEST_F(FakeClock, FpsCounterAverages)
{
    now = 2000;
    FpsCounter fps;
    fps.update(); // the first update measures from the clock's origin and closes a second at once
    EXPECT_FLOAT_EQ(fps.average, 0.5f);
    const uint64_t start = now;
    for (int i = 1; i <= 60; ++i) {
        now = start + uint64_t(i) * 1000 / 60;
        fps.update();
    }
    EXPECT_FLOAT_EQ(fps.average, 30.25f);
}

TEST_F(FakeClock, ScaledDeltaStartsAtTheFrameTimeNotTheClockValue)
{
    now = 3'600'000;
    g_frameSeconds = 0.016f;
    updateFrameDelta();
    EXPECT_FLOAT_EQ(g_scaledDelta, 0.016f);
    now += 25;
    updateFrameDelta();
    EXPECT_FLOAT_EQ(g_scaledDelta, 0.025f);
    EXPECT_DOUBLE_EQ(g_clockSeconds, 3600.025);

    now = 0x100000000ull - 10; // across the 32-bit wrap
    resetFrameDelta();
    updateFrameDelta();
    now += 30;
    updateFrameDelta();
    EXPECT_FLOAT_EQ(g_scaledDelta, 0.030f);
    EXPECT_EQ(clockMs(), 20u);
    EXPECT_EQ(clockMs64(), 20u);
}

} // namespace
