// The roads' reading of the traced players and shots, and the pointer turns and presses of the local player.
#include "support/road/player_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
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

bool turnTo(GamePlayer& p, unsigned id, float pitch, float yaw, std::string& why)
{
    // Degrees a pixel at the settings' mouse speed (120): yaw 0.12, pitch 0.12 / 1.6.
    constexpr float kYawPerPixel = 0.12f, kPitchPerPixel = 0.075f;
    // The trace shows a view once it is more than a degree from the last one traced, and the view may stand up
    // to a degree from that one: a turn of more than two degrees (and a pixel) is always traced. A smaller one
    // is made as a larger one in the same way, which the next move takes back.
    constexpr float kTracedTurn = 2.2f, kDetour = 3.5f;
    // Each move is one frame's turn, waited for in the trace; a frame that read the same move twice would turn
    // too far, which the next move mends.
    for (int move = 0; move < 8; ++move) {
        const std::optional<Seen> now = lastSeen(p, id);
        if (!now) {
            why = p.name() + ": player " + std::to_string(id) + " never traced";
            return false;
        }
        float dYaw = std::remainder(yaw - now->yaw, 360.f);
        const float dPitch = pitch - now->pitch;
        if (std::fabs(dYaw) < 1.f && std::fabs(dPitch) < 1.f)
            return true;
        if (std::fabs(dYaw) + std::fabs(dPitch) < kTracedTurn)
            dYaw += std::copysign(kDetour, dYaw);
        const size_t from = p.mark();
        p.lookBy(int(std::lround(dYaw / kYawPerPixel)), int(std::lround(dPitch / kPitchPerPixel)));
        if (p.waitFor([&](const TraceLine& l) {
                auto s = parsePlayer(l);
                return s && s->id == id &&
                       std::fabs(std::remainder(s->yaw - now->yaw, 360.f)) + std::fabs(s->pitch - now->pitch) > 1.f;
            }, kInputSeconds, from) < 0) {
            char text[200];
            std::snprintf(text, sizeof text, "%s: the view never turned from pitch %.1f yaw %.1f after a move of %.1f %.1f degrees (waited %.0f s)",
                          p.name().c_str(), now->pitch, now->yaw, dPitch, dYaw, kInputSeconds);
            why = text;
            return false;
        }
    }
    const std::optional<Seen> last = lastSeen(p, id);
    char text[200];
    std::snprintf(text, sizeof text, "%s: eight moves left the view at pitch %.1f yaw %.1f, not %.1f %.1f", p.name().c_str(),
                  last ? last->pitch : 0.f, last ? last->yaw : 0.f, pitch, yaw);
    why = text;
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

bool Shot::hits(unsigned id) const { return std::find(hit.begin(), hit.end(), id) != hit.end(); }

std::optional<Shot> fireOnce(GamePlayer& p, std::string& why)
{
    const size_t from = p.mark();
    p.mouseButton(1, true);
    p.mouseButton(1, false);
    const long at = p.waitFor([](const TraceLine& l) { return l.kind == "shot"; }, kInputSeconds, from);
    if (at < 0) {
        why = p.name() + ": a press of the fire button left no shot in the trace (waited " +
              std::to_string(int(kInputSeconds)) + " s)";
        return std::nullopt;
    }
    Shot shot;
    shot.text = p.log().lines()[size_t(at)].text;
    std::istringstream words(shot.text);
    std::string outcome;
    words >> outcome;
    shot.fired = outcome != "none";
    for (unsigned id = 0; outcome == "hit" && words >> id;)
        shot.hit.push_back(id);
    return shot;
}

float headingTo(const Seen& from, const Seen& to)
{
    return float(-std::atan2(to.y - from.y, to.x - from.x) * 180 / M_PI);
}

} // namespace road
