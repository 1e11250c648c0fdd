// Storm lightning: the thunder clock and the darkness windows.
#include "core/storm.h"

#include <cmath>

bool stormDarkness(float f, const float w[5]) { return f >= w[0] && (f <= w[1] || f >= w[2]) && (f <= w[3] || f >= w[4]); }

int advanceStorm(StormState& s, float dt, const float windows[5], float (*draw)(float max))
{
    if (!s.on)
        return 0;
    int slot = 0;
    // About one thunder every ten seconds whatever the frame rate; a zero-length frame (the first one,
    // or one under a millisecond) draws nothing instead of dividing by zero.
    if (dt > 0.f) {
        float bound = std::floor(30.f / dt);
        if (bound > 1e6f)
            bound = 1e6f;
        int r = int(draw(bound));
        if (r >= 1 && r <= 3) {
            s.flash = 1.0f;
            slot = 59 + r;
        }
    }
    if (s.flash >= 1.0f) {
        s.flash += 10.f * dt;
        if (s.flash > 300.f) {
            s.flash = 0.f;
            s.dark = false;
        }
        s.dark = stormDarkness(s.flash, windows);
    }
    return slot;
}
