// Frame decisions: storm, team check, tournament texts, promotion banner, suicide delay.
#include "core/frame_rules.h"

#include "ui/cchat.h"

#include <cmath>
#include <cstdio>

// With ascending windows, it is dark on [w0, w1] and on [w2, w3], and again from w4 on.
bool stormDarkness(float f, const float w[5]) { return f >= w[0] && (f <= w[1] || f >= w[2]) && (f <= w[3] || f >= w[4]); }

int advanceStorm(StormState& s, float dt, const float windows[5], float (*draw)(float max))
{
    if (!s.on)
        return 0;
    int slot = 0;
    // About one thunder every ten seconds whatever the frame rate; a zero-length frame (the first one,
    // or one under a millisecond) draws nothing instead of dividing by zero.
    if (dt > 0.f) {
        // The bound makes each frame's chance 3 / floor(30 / dt): at dt = 0.016 that is 3/1875 per
        // frame, about 0.1 a second at 62.5 frames a second. The cap keeps tiny frames in float
        // range.
        float bound = std::floor(30.f / dt);
        if (bound > 1e6f)
            bound = 1e6f;
        int r = int(draw(bound));
        if (r >= 1 && r <= 3) {
            s.flash = 1.0f;
            // The truncated draws 1, 2 and 3 pick slots 60, 61 and 62.
            slot = 59 + r;
        }
    }
    // Once a flash starts, it climbs by 10 a second, so going from 1 to past 300 takes about 30 s;
    // then it drops back to 0.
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

TeamCheckOutcome teamCheck(int a0, int a1, int t0, int t1)
{
    TeamCheckOutcome o;
    // When both teams are empty, nobody wins.
    if (t0 == 0 && t1 == 0)
        return o;
    // While anyone lives, terroWins means team 0 has members and none of them alive (gignWins is
    // the same for team 1). When nobody lives, both are set if both teams have members.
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
    // For example, 125000 ms gives "2 min 5 sec"; the division truncates toward zero.
    int32_t s = remainingMs / 1000;
    std::snprintf(buf, sizeof buf, "TOURNOIS EN COURS %d min %d sec", int(s / 60), int(s % 60));
    return buf;
}

std::string tournamentStartText(int timeoutSeconds)
{
    char buf[64];
    // Minutes are truncated, so 90 s shows as 1 min.
    std::snprintf(buf, sizeof buf, "Le tournois commence pour %d min", timeoutSeconds / 60);
    return buf;
}

void PromotionBanner::step(float dt, Cchat* panel)
{
    if (time <= 0.f)
        return;
    // Once time falls to count or below, each frame rewrites the panel and lowers count by one.
    // The colour alternates with count's parity, and the panel is cleared when count reaches zero.
    if (time <= float(count)) {
        if (panel) {
            panel->clear();
            panel->add("NOUVEAU GRADE, FELICITATION !", count % 2 == 0 ? 1 : 0);
            for (int i = 0; i < 3; ++i)
                panel->add("", 1);
        }
        --count;
        if (count == 0 && panel)
            panel->clear();
    }
    time -= dt;
}

bool SuicideClock::step(bool pending, float dt)
{
    if (!pending)
        return false;
    elapsed += dt;
    // Once past 5 s, this returns true once and restarts from zero.
    if (elapsed > 5.0f) {
        elapsed = 0.f;
        return true;
    }
    return false;
}
