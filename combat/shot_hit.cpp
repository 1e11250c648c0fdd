// The shot hit test, the damage by distance and the damage modes.
#include "combat/shot_hit.h"

#include "combat/aplayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kUnitsPerDistance = 40;

float horizontalDistance(const Vec3f& a, const Vec3f& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

ShotTarget findShotTarget(PlayerList& players, int localPlayer, const Vec3f& eye, const Vec3f& end,
                          const Vec3f& worldImpact)
{
    ShotTarget best;
    // Starting from the world impact's distance means only players nearer than the wall or floor
    // the pellet hit can win.
    best.distance = horizontalDistance(eye, worldImpact);
    Vec3f dir = end - eye;
    dir.normalize();
    for (size_t i = 0; i < players.count(); ++i) {
        Aplayer* p = players.at(i);
        if (!p || !p->present || !p->active || int(i) == localPlayer)
            continue;
        if (!p->segmentHitsBox(eye, dir))
            continue;
        const std::vector<const char*> names = p->skinModel.hitTest(eye, dir);
        // A hit list of exactly the left hand is skipped; the hand together with any other box
        // still counts.
        if (names.empty() || (names.size() == 1 && std::strcmp(names[0], "Bip01 L Hand") == 0))
            continue;
        const float d = horizontalDistance(eye, p->skinModel.hitPoint);
        // Strict less-than keeps the earlier player on a tie, and headshot is only recomputed for
        // a new nearest player.
        if (d < best.distance) {
            best.distance = d;
            best.index = int(i);
            best.headshot = std::any_of(names.begin(), names.end(),
                                        [](const char* n) { return std::strcmp(n, "Bip01 Head") == 0; });
        }
    }
    return best;
}

int shotDamage(int maxDamage, int minDamage, int startDistance, int endDistance, float d, bool headshot)
{
    if (headshot)
        return kHeadshotDamage;
    // Distances are in units of 40: with start 10, end 20, max 50 and min 20, s is 400 and e is
    // 800, and d 600 gives 20 + 30 x 0.5 = 35.
    const int s = startDistance * kUnitsPerDistance;
    const int e = endDistance * kUnitsPerDistance;
    double dist = d;
    if (dist < s)
        dist = s;
    if (e <= s) // no fall-off range: full damage up to the start, the minimum past it
        return dist > s ? minDamage : maxDamage;
    if (dist > e)
        dist = e;
    return int(std::floor(minDamage + (maxDamage - minDamage) * (1.0 - (dist - s) / double(e - s))));
}

HitOutcome applyDamageMode(int damageMode, bool sameTeam, bool victimDead, int damage)
{
    // A team-mate hit in mode 2 goes to the shooter with the full damage, even when the victim is
    // already dead.
    if (damageMode != 0 && sameTeam) {
        if (damageMode == 2)
            return {HitOutcome::Shooter, damage};
        return {HitOutcome::None, 0};
    }
    return {HitOutcome::Victim, victimDead ? 0 : damage};
}

std::optional<float> damageMarkerAngle(const Vec3f& shooter, const Vec3f& victim)
{
    Vec3f d(shooter.x - victim.x, shooter.y - victim.y, 0.f);
    const float len = d.length();
    // The negated test also rejects a NaN length, not only zero.
    if (!(len > 0.f))
        return std::nullopt;
    const float c = std::clamp(d.x / len, -1.f, 1.f);
    const float a = std::acos(c);
    // acos gives 0 to pi, and the sign of y extends it to -pi to pi.
    return d.y < 0 ? -a : a;
}
