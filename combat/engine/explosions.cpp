// This frame's explosions against one player: the blast sound and the shake for the local player, and the
// blast damage, judged only on the machine of the player who threw it (the victim's machine applies a hit).
#include "core/engine.h"

#include "combat/aplayer.h"
#include "ui/hud.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kShotLength = 14188.9599609375f;
constexpr int kExplosionSound = 25;
constexpr int kBreathSound = 29;

// The blast's share of its full damage at distance d: whole up to s, falling linearly to none at e. A weapon
// whose fall-off ends where it starts (e <= s) hurts fully up to s and not at all beyond, with no division.
float blastFactor(float d, float s, float e)
{
    if (d <= s)
        return 1.f;
    if (!(e > s))
        return 0.f;
    return std::max(0.f, 1.f - (d - s) / (e - s));
}

} // namespace

void Engine::applyExplosionDamage(int playerIndex)
{
    Aplayer* p = players ? players->at(size_t(playerIndex)) : nullptr;
    if (!p || !p->present)
        return;
    const Aplayer* me = players->at(size_t(std::max(localPlayer, 0)));
    const bool isMe = playerIndex == localPlayer;
    const bool inGame = isInGameState(state);
    const int32_t myId = localPlayerId;
    const size_t blasts = std::min(explosionPositions.size(), explosionOwners.size());
    for (size_t k = 0; k < blasts; ++k) {
        const Vec3f at = explosionPositions[k];
        if (isMe) {
            playSoundAt(kExplosionSound, at.x, at.y, at.z);
            if ((p->position - at).length() < 900)
                viewPunchTime = 1;
        }
        // Only the thrower's machine judges its blasts; the others only hear and see them.
        if (!inGame || explosionOwners[k] != myId)
            continue;
        const TraceHit hit = world::traceLineFrom(at, p->position, at - p->position);
        const bool wall = hit.hit && hit.distance > 2 && hit.distance <= kShotLength;
        const Vec3f toWall = hit.point - p->position;
        const Vec3f toBlast = at - p->position;
        if (wall && toBlast.length() >= toWall.length())
            continue; // behind a wall
        const float f = blastFactor(toBlast.length(), blastStartDistance * 40, blastEndDistance * 40);
        const float damage = blastMinDamage + (blastMaxDamage - blastMinDamage) * f;
        if (!(damage > 0))
            continue;
        if (isMe) {
            // A dead player is not killed again: a second death notice would count a second kill. A lethal hit
            // leaves health at 0 a frame before the dead flag is set on the main thread.
            if (p->dead || p->health <= 0)
                continue;
            Vec3f flat(toBlast.x, toBlast.y, 0);
            flat.normalize();
            // A blast straight above or below has no direction on the ground: the marker points ahead.
            float angle = flat == Vec3f() ? 0.f : std::acos(std::clamp(flat.x, -1.f, 1.f));
            if (flat.y < 0)
                angle = -angle;
            if (hud)
                hud->addDamageMarker(angle);
            p->health = int(std::trunc(float(p->health) - damage));
            if (p->health <= 0) {
                Vec3f away = toBlast;
                away.normalize();
                p->velocity = away * (-damage / 5);
                sendDeathNotice(uint32_t(myId), 0);
                onLocalPlayerKilled(0);
            } else if (damage > 20) {
                playSoundAt(kBreathSound, p->position.x, p->position.y, p->position.z);
            }
            continue;
        }
        // Team-mates are spared unless every hit counts; the victim's machine trusts the damage sent here.
        if (damageMode != 0 && me && p->team == me->team)
            continue;
        const auto amount = uint16_t(std::clamp(std::floor(damage), 0.f, 65535.f));
        sendHit(p->id, at.x, at.y, at.z, amount, uint16_t(p->lifeCount));
        p->emitHitPuff();
    }
}
