// Storm weather and periodic pacing: decisions the frame takes each pass, free of the Engine.
#pragma once

#include <cstdint>

// Storm lightning: darkness as a function of the thunder clock and its five window bounds.
bool stormDarkness(float flash, const float windows[5]);

struct StormState {
    bool on = false;
    bool dark = false;
    float flash = 0.f;
};
// One frame of the storm. draw(max) returns a random float in [0, max]. Returns the thunder sound slot
// (60..62) when a thunder starts this frame, else 0. A frame of zero duration draws no thunder.
int advanceStorm(StormState& s, float dt, const float windows[5], float (*draw)(float max));

// Periodic tasks paced by unsigned millisecond differences (wrap-safe).
inline bool periodElapsed(uint32_t now, uint32_t last, uint32_t period) { return uint32_t(now - last) > period; }
