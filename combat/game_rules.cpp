// Team check, tournament texts and suicide delay.
#include "combat/game_rules.h"

#include <cstdio>

TeamCheckOutcome teamCheck(int a0, int a1, int t0, int t1)
{
    TeamCheckOutcome o;
    if (t0 == 0 && t1 == 0)
        return o;
    // When anyone is alive, a flag is raised for each team that has members but none of them
    // alive. When nobody is alive, both flags rise only if both teams have members. Example: a0=0,
    // a1=2, t0=3, t1=2 raises terroWins alone.
    if (a0 > 0 || a1 > 0) {
        o.terroWins = a0 == 0 && t0 > 0;
        o.gignWins = a1 == 0 && t1 > 0;
    } else if (t0 > 0 && t1 > 0) {
        o.terroWins = o.gignWins = true;
    }
    return o;
}

std::string tournamentTimeText(int32_t remainingMs)
{
    char buf[64];
    // Integer division truncates toward zero, so 125500 ms gives "2 min 5 sec" and -61000 ms gives
    // "-1 min -1 sec".
    int32_t s = remainingMs / 1000;
    std::snprintf(buf, sizeof buf, "TOURNOIS EN COURS %d min %d sec", int(s / 60), int(s % 60));
    return buf;
}

std::string tournamentStartText(int timeoutSeconds)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "Le tournois commence pour %d min", timeoutSeconds / 60);
    return buf;
}

bool SuicideClock::step(bool pending, float dt)
{
    // While nothing is pending, elapsed is left as it is rather than cleared.
    if (!pending)
        return false;
    elapsed += dt;
    if (elapsed > 5.0f) {
        elapsed = 0.f;
        return true;
    }
    return false;
}
