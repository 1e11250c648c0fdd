// Round rules the host applies each frame: the team check, tournament texts and the suicide delay.
#pragma once

#include <cstdint>
#include <string>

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

// The suicide delay: true once more than 5 s have passed since the request.
struct SuicideClock {
    float elapsed = 0.f;
    bool step(bool pending, float dt);
};
