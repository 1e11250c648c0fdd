// The shot hit test on the shooter's machine: which player a pellet hits before the world stops it, the
// damage by distance or headshot, and what the game's damage mode makes of a hit on a team-mate.
#pragma once

#include "core/vec3.h"

#include <optional>

struct PlayerList;

constexpr int kHeadshotDamage = 1000;

// The nearest player crossed by the pellet before the world impact.
struct ShotTarget {
    int index = -1;        // in the player list, -1 for none
    float distance = 0.f;  // horizontal distance from the eye to the hit point (or to the world impact)
    bool headshot = false; // the pellet crossed the head box
};

// Tests every present, active player but `localPlayer`: first its +-70 cube (cheap, rejects most), then its
// outfit's hit boxes (which sets that outfit's hitPoint). A pellet that crosses only the left hand does not
// count. Nearness is horizontal distance only: a player on a floor below the world impact can still be
// hit through that floor, which the game accepts (both the shooter's and the victim's maps agree on it).
// Ties keep the earlier player.
ShotTarget findShotTarget(PlayerList& players, int localPlayer, const Vec3f& eye, const Vec3f& end,
                          const Vec3f& worldImpact);

// Damage of a body hit at horizontal distance d: max up to start x 40 units, falling linearly to min at
// end x 40 units and min beyond; a headshot does 1000. Distances with end <= start give max up to start and
// min past it (no division by zero).
int shotDamage(int maxDamage, int minDamage, int startDistance, int endDistance, float d, bool headshot);

// What a hit becomes under the damage mode.
struct HitOutcome {
    enum Kind { Victim, Shooter, None } kind = None; // whom the hit is sent to
    int damage = 0;
};
// Mode 0, or another team: the victim takes the damage (0 when already dead; the hit is still sent).
// A team-mate in mode 2: the shooter takes it. A team-mate in mode 1 (or any other mode): nothing.
HitOutcome applyDamageMode(int damageMode, bool sameTeam, bool victimDead, int damage);

// The damage marker's angle (radians, 0 along +x, negative toward -y) of a shooter seen from the victim in
// the horizontal plane; none when the shooter stands on the victim's spot (a self-hit in mode 2).
std::optional<float> damageMarkerAngle(const Vec3f& shooter, const Vec3f& victim);
