// Engine::moveOnFoot: the local player's walk of one frame: gravity arcs, step hops, ladders, knock-back and
// the box move against the map and the nearby players; then the two cameras follow it.
#include "combat/aplayer.h"
#include "core/config_settings.h"
#include "core/engine.h"
#include "core/outfit_list.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;
// 2 x 9.8 m/s² at 40 units to the metre.
constexpr double kGravity = 2 * 9.8 * 40;
constexpr float kFallOutZ = -4096.f;

Vec3f unit(Vec3f v)
{
    v.normalize();
    return v;
}

} // namespace

void Engine::moveOnFoot(float dt, uint32_t now)
{
    Aplayer* me = players ? players->at(static_cast<size_t>(std::max(localPlayer, 0))) : nullptr;
    if (!me || !me->isLocal)
        return;
    auto held = [&](int binding) {
        const int32_t code = config.keys[binding];
        return code >= 0 && code <= ConfigSettings::kKeyCodeMax && keys[code];
    };

    // Fallen out of the map: back to a spawn point of the player's side.
    Vec3f p = moveCamera.position();
    if (p.z < kFallOutZ) {
        p = world::randomSpawnPoint(isTeam1Skin(me->skin));
        moveCamera.setPosition(p);
        me->position = p;
        onGround = true;
    }

    // While hopping over a step the move keeps the hop's direction.
    if (stepped)
        moveVector = stepDirection;
    if (!stepped && (onGround || savedStepped)) {
        moveVector.z = -10; // held onto the ground
    } else {
        const double t = static_cast<int32_t>(now - static_cast<uint32_t>(jumpStartTime)) / 1000.0;
        verticalSpeed = jumpSpeed - kGravity * t;
        moveVector.z = static_cast<float>(dt * verticalSpeed);
    }
    if (savedStepped && !stepped) {
        moveVector.z = 1.0f;
        jumpStartTime = static_cast<int32_t>(now);
        jumpSpeed = 0;
        onGround = true;
    }

    // Ladders: the move tilts up or down with the head's pitch, at least 45 degrees.
    onLadder = world::onLadder(p);
    float ladderLength = 0;
    if (onLadder && !stepped) {
        moveVector.z = 0;
        ladderLength = moveVector.length();
        if (ladderLength < 0.001f)
            ladderLength = 0;
        float a = 3.f * me->skinModel.pitch * kPi / 180.f;
        if (held(1))
            a = -a;
        if (a > -kPi / 4 && a < kPi / 4)
            a = kPi / 4;
        moveVector.x *= std::cos(a);
        moveVector.y *= std::cos(a);
        if (held(0) || held(1))
            moveVector.z = ladderLength * std::sin(a);
    }

    std::vector<NearbyPlayer> nearby;
    collectNearbyPlayers(nearby);
    savedOnGround = onGround;
    savedStepped = stepped;

    // Knock-back fades at 200 units/s; a long frame drops it.
    if (!(me->knockBack == Vec3f())) {
        moveVector += me->knockBack * dt;
        me->knockBack -= unit(me->knockBack) * (dt * 200.f);
        if (me->knockBack.length() < 5 || dt > 0.5f)
            me->knockBack = Vec3f();
    }

    Vec3f target = me->position + moveVector;
    // The first frame (and any under a millisecond) has dt 0: the velocity keeps its last value.
    if (dt > 0)
        me->velocity = (moveVector - me->knockBack) * (1.f / dt);
    const world::BoxMove m = world::moveBox(crouched ? HullCrouching : HullStanding, me->position, target, nearby);
    onGround = m.onGround;
    hitCeiling = m.hitCeiling;
    stepped = m.stepped;
    target = m.position;
    me->position = target;

    // A fall starts off a ledge, against a ceiling or on a ladder; a step is hopped at running speed.
    if ((savedOnGround && !onGround && !stepped) || hitCeiling || (onLadder && !stepped)) {
        jumpStartTime = static_cast<int32_t>(now);
        jumpSpeed = -10;
    }
    if (stepped) {
        stepDirection = unit(Vec3f(moveVector.x, moveVector.y, 0));
        jumpStartTime = static_cast<int32_t>(now);
        jumpSpeed = moveSpeed;
    }

    if (onGround || stepped || savedStepped) {
        me->onGround = true;
        me->skinModel.lowerEnded = true;
    } else {
        if (!me->skinModel.crouching)
            me->lowerSequence = onLadder && ladderLength == 0 ? "idle1" : "jump";
        me->onGround = false;
    }

    moveCamera.setPosition(target);
    moveCamera.rotate(moveTurn);
    // Both cameras take the same pitch turns (the mouse and each shot's kick): bounded alike, so that a
    // burst's climb past the aim's bound is not kept on the walking camera and its pitch never drifts
    // away from the aim's.
    moveCamera.angles.x = std::clamp(moveCamera.angles.x, -25.f, 25.f);
    moveCamera.updateView();
    aimCamera.setPosition(target);
    aimCamera.rotate(aimTurn);
    aimCamera.angles.x = std::clamp(aimCamera.angles.x, -25.f, 25.f);
    aimCamera.updateView();
    bodyTurn = static_cast<float>(me->bodyLean);
    me->skinModel.pitch = -aimCamera.angles.x;
    me->angles.z = static_cast<float>(me->bodyLean);
    me->angles.y = moveCamera.yaw();
    me->frameTime = dt;
}
