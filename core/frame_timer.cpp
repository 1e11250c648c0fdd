// Frame timer and limiter on the process-start millisecond clock; unsigned differences survive the wrap.
#include "core/frame_timer.h"

#include "platform/core/clock.h"

#include <algorithm>
#include <climits>
#include <cmath>

float g_frameSeconds = 0.0f;
double g_clockSeconds = 0.0;
double g_prevClockSeconds = 0.0;
float g_scaledDelta = 0.0f;
float g_speedFactor = 1.0f;
uint32_t g_timeBase = 0;

namespace {

bool g_haveDeltaReading = false;
uint32_t g_prevDeltaMs = 0;

// Truncation toward zero that cannot overflow an int.
int truncToInt(double v)
{
    // NaN is the only value unequal to itself; it maps to 0.
    if (!(v == v))
        return 0;
    // The value is clamped before conversion, because converting a double outside int's range is
    // undefined.
    return int(std::clamp(std::trunc(v), double(INT_MIN), double(INT_MAX)));
}

int elapsed(uint32_t later, uint32_t earlier)
{
    // The unsigned difference survives the wrap: later 5 and earlier 0xFFFFFFFB give 10 ms.
    // Results past INT_MAX are capped.
    return int(std::min<uint32_t>(later - earlier, uint32_t(INT_MAX)));
}

} // namespace

uint32_t clockMs() { return platform::clockMs(); }
uint32_t clockMs64() { return platform::clockMs(); }

FrameTimer::FrameTimer(int targetFps)
{
    const uint32_t t = clockMs();
    frameStart = previousFrameStart = workEnd = secondStart = t;
    // For example, 60 fps gives 16.67 ms per frame.
    msPerFrame = targetFps > 0 ? 1000.0 / targetFps : 0.0;
}

void FrameTimer::tick()
{
    previousFrameStart = frameStart;
    workEnd = clockMs();
    const uint32_t intoWindow = workEnd - secondStart;
    if (intoWindow >= 1000) {
        // Whole seconds only, so the window stays aligned to the timer's creation.
        secondStart += intoWindow / 1000 * 1000;
        frameCount = 0;
    }
    ++frameCount;
    ticked_ = true;
}

void FrameTimer::limit()
{
    if (msPerFrame > 0.0) {
        // At 60 fps with frameCount 3 and 40 ms into the window: a = trunc(50 - 40) = 10 and b =
        // trunc(26.67) = 26. With 10 ms since the previous frame start, the timer sleeps 16 ms.
        const int a = truncToInt(frameCount * msPerFrame - double(workEnd - secondStart));
        const int b = truncToInt(a + msPerFrame);
        const int64_t sleepMs = int64_t(b) - elapsed(workEnd, previousFrameStart);
        if (sleepMs > 0)
            sleep(uint32_t(sleepMs));
    }
    frameStart = clockMs();
}

int FrameTimer::lastFrameDuration() const
{
    // Before the first tick at 60 fps this returns 16; when unlimited it returns 1.
    if (!ticked_)
        return std::max(1, truncToInt(msPerFrame > 0.0 ? msPerFrame : 1.0));
    return std::max(1, elapsed(frameStart, previousFrameStart));
}

void FrameTimer::sleep(uint32_t ms) { platform::sleepMs(ms); }

void updateFrameDelta()
{
    const uint32_t ms = clockMs();
    // The seconds clock comes from platform::clockMs64, while the step below comes from the 32-bit
    // reading.
    g_clockSeconds = platform::clockMs64() / 1000.0;
    if (g_haveDeltaReading)
        g_scaledDelta = float(double(uint32_t(ms - g_prevDeltaMs)) / 1000.0 * g_speedFactor);
    else
        g_scaledDelta = g_frameSeconds * g_speedFactor;
    g_prevClockSeconds = g_clockSeconds;
    g_prevDeltaMs = ms;
    g_haveDeltaReading = true;
}

void resetFrameDelta()
{
    g_haveDeltaReading = false;
    g_clockSeconds = g_prevClockSeconds = 0.0;
    g_scaledDelta = 0.0f;
}

void FpsCounter::update()
{
    ++frames;
    previousTime = time;
    const uint32_t ms = clockMs() - g_timeBase;
    time = ms / 1000.0;
    // Measured from the previous reading in unsigned milliseconds: at the wrap `time` drops to 0 but
    // the step stays one frame long.
    accumulatedMs += uint32_t(ms - lastMs);
    accumulated = accumulatedMs / 1000.0;
    lastMs = ms;
    // The window closes at the first reading at or past 1000 ms, so it can run longer than one
    // second.
    if (accumulatedMs >= 1000) {
        // Each window is averaged half and half with the previous average: 60 frames after an
        // average of 50 gives 55.
        average = (frames + average) / 2.0f;
        accumulated = 0.0;
        accumulatedMs = 0;
        frames = 0;
    }
}
