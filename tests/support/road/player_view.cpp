// The roads' reading of the traced players and the pointer turns of the local view.
#include "support/road/player_view.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace road {

std::optional<Seen> parsePlayer(const TraceLine& l)
{
    if (l.kind != "player")
        return std::nullopt;
    Seen s;
    char side[8] = {};
    if (std::sscanf(l.text.c_str(), "%u %7s pos %f %f %f health %d view %f %f", &s.id, side, &s.x, &s.y, &s.z,
                    &s.health, &s.pitch, &s.yaw) != 8)
        return std::nullopt;
    s.local = std::string(side) == "local";
    s.dead = l.text.size() >= 5 && l.text.compare(l.text.size() - 5, 5, " dead") == 0;
    return s;
}

std::optional<Seen> lastSeen(GamePlayer& p, unsigned id)
{
    p.mark();
    std::optional<Seen> last;
    for (const TraceLine& l : p.log().lines())
        if (auto s = parsePlayer(l); s && s->id == id)
            last = s;
    return last;
}

bool turnTo(GamePlayer& p, unsigned id, float pitch, float yaw)
{
    // Degrees a pixel at the settings' mouse speed (120): yaw 0.12, pitch 0.12 / 1.6.
    constexpr float kYawPerPixel = 0.12f, kPitchPerPixel = 0.075f;
    bool there = false;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::optional<Seen> now = lastSeen(p, id);
        if (!now)
            return false;
        const float dYaw = std::remainder(yaw - now->yaw, 360.f), dPitch = pitch - now->pitch;
        if (std::fabs(dYaw) < 1.f && std::fabs(dPitch) < 1.f) {
            // Once more after a while: a pointer move still on its way turns the view later.
            if (there)
                return true;
            there = true;
            p.pause(300);
            continue;
        }
        there = false;
        const size_t from = p.mark();
        p.lookBy(int(std::lround(dYaw / kYawPerPixel)), int(std::lround(dPitch / kPitchPerPixel)));
        p.waitFor([&](const TraceLine& l) {
            auto s = parsePlayer(l);
            return s && s->id == id && std::fabs(s->yaw - now->yaw) + std::fabs(s->pitch - now->pitch) > 0.5f;
        }, 2, from);
        p.pause(150);
    }
    return false;
}

float enteredYaw() { return float(std::atan2(30.0, 285.0) * 180 / M_PI); }

bool waitForView(GamePlayer& p, unsigned id, float pitch, float yaw, double seconds, std::string& why)
{
    const auto near = [&](const Seen& s) {
        return std::fabs(s.pitch - pitch) < 0.5f && std::fabs(std::remainder(s.yaw - yaw, 360.f)) < 0.5f;
    };
    if (p.waitFor([&](const TraceLine& l) {
            auto s = parsePlayer(l);
            return s && s->id == id && near(*s);
        }, seconds) >= 0)
        return true;
    char text[200];
    const std::optional<Seen> last = lastSeen(p, id);
    std::snprintf(text, sizeof text, "%s: waited %.0f s for player %u's view at pitch %.1f yaw %.1f; last traced %s %.1f %.1f",
                  p.name().c_str(), seconds, id, pitch, yaw, last ? "at" : "nothing", last ? last->pitch : 0.f,
                  last ? last->yaw : 0.f);
    why = text;
    return false;
}

float headingTo(const Seen& from, const Seen& to)
{
    return float(-std::atan2(to.y - from.y, to.x - from.x) * 180 / M_PI);
}

} // namespace road
