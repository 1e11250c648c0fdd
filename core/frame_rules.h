// Decisions the frame takes each pass, kept free of the Engine so they can be checked on their own.
#pragma once

#include <cstdint>
#include <string>

class Cchat;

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

// The host's team check over alive (a0, a1) and total (t0, t1) counts per team.
struct TeamCheckOutcome {
    bool terroWins = false; // flag event 3
    bool gignWins = false;  // flag event 4
};
TeamCheckOutcome teamCheck(int a0, int a1, int t0, int t1);

// "TOURNOIS EN COURS %d min %d sec" for a remaining time in milliseconds (negative once over).
std::string tournamentTimeText(int32_t remainingMs);
// "Le tournois commence pour %d min" for a tournament time-out in seconds.
std::string tournamentStartText(int timeoutSeconds);

// The promotion banner: blinks "NOUVEAU GRADE, FELICITATION !" in the information panel for 4 s.
struct PromotionBanner {
    float time = 0.f;
    int count = 0;
    void start()
    {
        time = 5.0f;
        count = 5;
    }
    void step(float dt, Cchat* panel);
};

// The suicide delay: true once more than 5 s have passed since the request.
struct SuicideClock {
    float elapsed = 0.f;
    bool step(bool pending, float dt);
};

// Periodic tasks paced by unsigned millisecond differences (wrap-safe).
inline bool periodElapsed(uint32_t now, uint32_t last, uint32_t period) { return uint32_t(now - last) > period; }
