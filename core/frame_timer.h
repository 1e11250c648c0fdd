// The game's sense of time: millisecond clock, frame timer and limiter, frame-time globals, fps average.
#pragma once

#include <cstdint>

// Milliseconds since the process started, cut to 32 bits; differences are taken in unsigned 32-bit
// arithmetic so they stay right across the wrap.
uint32_t clockMs();
// The same clock under the name the energy meter uses.
uint32_t clockMs64();

// Measures each frame and holds the frame rate at the target by sleeping once per frame.
class FrameTimer {
public:
    // targetFps <= 0 means no limit: limit() never sleeps.
    explicit FrameTimer(int targetFps);

    // After the overlay, before the buffer swap: stamps the end of this frame's work.
    void tick();
    // Right after the buffer swap: sleeps so the next frame ends on schedule, then stamps its start.
    void limit();
    // The whole previous frame in milliseconds, sleep included, never below 1 (callers divide by the
    // frame time). Before the first tick there is no previous frame: the nominal frame period.
    int lastFrameDuration() const;
    // When the last tick was taken: the current frame time of the controls.
    uint32_t now() const { return workEnd; }
    void sleep(uint32_t ms);

    int frameCount = 0;
    uint32_t previousFrameStart = 0;
    uint32_t workEnd = 0;
    uint32_t frameStart = 0;
    uint32_t secondStart = 0;
    double msPerFrame = 0.0; // 0 when unlimited

private:
    bool ticked_ = false;
};

// The previous frame's duration in seconds, set by the frame loop from FrameTimer::lastFrameDuration.
extern float g_frameSeconds;
// The second time step advanced by updateFrameDelta (vehicle and death views, vehicle camera smoothing).
extern double g_clockSeconds;
extern double g_prevClockSeconds;
extern float g_scaledDelta;
extern float g_speedFactor;
// Base subtracted from the millisecond clock by the particle, grenade, decal and fps timers; always 0.
extern uint32_t g_timeBase;

// Advances g_clockSeconds and g_scaledDelta once per frame. The first call after start-up (or after
// resetFrameDelta) has no previous reading and takes g_frameSeconds as its step.
void updateFrameDelta();
void resetFrameDelta();

// A running frames-per-second average, updated once per frame.
struct FpsCounter {
    int frames = 0;
    float average = 0.0f;
    double time = 0.0;         // seconds of the clock less g_timeBase
    double previousTime = 0.0;
    double accumulated = 0.0;  // seconds since the current window began
    uint32_t lastMs = 0;       // the reading behind `time`, so the step survives the 32-bit wrap
    uint64_t accumulatedMs = 0; // `accumulated` in whole milliseconds, summed exactly

    void update();
};
