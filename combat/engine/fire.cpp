// The local player's fire step at the end of the in-game pass: a throw (grenade, smoke, missile, laser mine)
// or a shot of one or more pellets, each traced through the world and the players, marked, bled, traced and
// sent to the peers. With the test-only event trace on, each pull of the trigger the controls let through (a
// press, or every frame an automatic weapon is held) leaves a "shot" line here: the ids of the players its
// pellets hit ("hit <id>..."), "miss", "throw", or "none <why>" (the controls trace the pulls they refuse).
#include "core/engine.h"

#include "combat/aplayer.h"
#include "combat/grenades.h"
#include "combat/mark_manager.h"
#include "combat/particles.h"
#include "combat/weapon_choice.h"
#include "platform/core/event_trace.h"
#include "world/world.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The shot's length, the same as the far end of every pellet.
constexpr float kShotLength = 14188.9599609375f;

// What the fire step reads of the local player.
struct Shooter {
    uint32_t id = 0;
    Vec3f position;
    Vec3f head;
    char weapon[30] = {};
    int pellets = 0;
    float blastStart = 0, blastEnd = 0, blastMin = 0, blastMax = 0;
};

bool named(const Shooter& s, const char* name) { return std::strcmp(s.weapon, name) == 0; }

} // namespace

void Engine::fireLocalWeapon(const Vec3f& eye, const Vec3f& target)
{
    const Aplayer* me = players ? players->at(size_t(std::max(localPlayer, 0))) : nullptr;
    if (!me || !me->isLocal || !me->firing)
        return;
    // The trigger was pulled but the weapon is busy (the last shot's action, a reload, the draw), or the eye
    // is outside the map: no shot.
    if (!me->shotFired || eyeOutsideMap) {
        if (platform::eventTraceOn())
            platform::traceEvent("shot", eyeOutsideMap ? "none outside" : "none busy");
        return;
    }
    Shooter s;
    s.id = me->id;
    s.position = me->position;
    s.head = me->skinModel.headPosition;
    std::memcpy(s.weapon, me->weaponModel.weaponName, sizeof s.weapon - 1);
    s.pellets = me->weaponModel.balles_par_tir;
    s.blastStart = float(me->weaponModel.dist_deb_att);
    s.blastEnd = float(me->weaponModel.dist_fin_att);
    s.blastMin = float(me->weaponModel.degats_min);
    s.blastMax = float(me->weaponModel.degats_max);
    const bool inGame = isInGameState(state);
    Vec3f dir = target - eye;
    dir.normalize();
    Vec3f shotEnd = eye + dir * kShotLength;

    if (isThrownWeapon(s.weapon)) {
        // The blast of this throw is judged with these values when it explodes (explosions.cpp).
        blastStartDistance = s.blastStart;
        blastEndDistance = s.blastEnd;
        blastMinDamage = s.blastMin;
        blastMaxDamage = s.blastMax;
        pGrenSystem_t* system = nullptr;
        Vec3f start, direction;
        int32_t kind = 0;
        if (named(s, "c4") && inGame) {
            // A laser mine sticks to the wall within 100 units ahead and shines to the facing wall.
            const TraceHit wall = world::traceEffect(s.position, dir * 100.f);
            if (wall.hit) {
                const TraceHit facing = world::traceEffect(wall.point, wall.normal * 2000.f);
                if (facing.hit) {
                    system = new pGrenSystemLazer_t;
                    start = wall.point;
                    direction = facing.point - wall.point;
                }
            }
        } else if (named(s, "grenade")) {
            system = new pGrenSystemSimple_t;
            start = s.position;
            direction = dir;
            kind = 1;
        } else if (named(s, "fumigene")) {
            system = new pGrenSystemSmoke_t;
            start = s.position;
            direction = dir;
            kind = 3;
        } else {
            system = new pGrenSystemMissile_t;
            start = s.position + s.head;
            direction = shotEnd - eye;
            direction.normalize();
            kind = named(s, "plasma") ? 2 : 0;
        }
        if (system) {
            if (grenades)
                grenades->add(system, start, direction, true, int(s.id));
            else
                delete system;
            sendThrow(start.x, start.y, start.z, direction.x, direction.y, direction.z, kind);
        }
        if (platform::eventTraceOn())
            platform::traceEvent("shot", system ? "throw" : "none nothing thrown");
        computeShotEnd(shotEnd, eye, false);
        return;
    }

    const bool traced = platform::eventTraceOn();
    std::string hits; // the ids of the players the pellets hit, for the trace only
    for (int k = 0; k < s.pellets; ++k) {
        TraceHit hit;
        if (inGame)
            hit = world::traceLine(eye, shotEnd - eye);
        Vec3f impact = hit.point;
        // A pellet fired against a wall (2 units or less) hits nobody and sends nothing.
        if (hit.distance > 2 && hit.distance <= kShotLength + 0.01f) {
            const int victim = hitTestShot(eye, shotEnd, hit.point);
            if (traced && victim >= 0)
                if (const Aplayer* p = players->at(size_t(victim)))
                    hits += " " + std::to_string(p->id);
            const int32_t markKind = hit.sky ? -1 : victim >= 0 ? 1 : 0;
            Vec3f normal;
            if (hit.hit && victim != localPlayer) {
                normal = -hit.normal;
                if (victim >= 0) {
                    Vec3f at;
                    if (const Aplayer* p = players->at(size_t(victim)))
                        at = p->position;
                    splatterBlood(at, shotEnd - eye);
                }
                if (!hit.sky) {
                    if (decals)
                        decals->addMark(normal, hit.point, 0, 3.f);
                    if (particles)
                        particles->add(new pSystemBoom_t, hit.point, true, hit.normal);
                }
            } else {
                // A miss: the peers read no impact, and the shot's direction (scaled by -100) for the tracer.
                normal = (shotEnd - eye) * -100.f;
                impact = Vec3f();
            }
            broadcastShot(impact, muzzlePoint, normal, markKind);
        }
        // The tracer of every pellet: from the muzzle in third person, from the weapon's tip in first person.
        if (thirdPerson) {
            if (particles)
                particles->add(new pSystemBurst_t, muzzlePoint, true, Vec3f());
            // The mark on the wall the pellet met; a pellet that met nothing leaves none.
            if (decals && impact != Vec3f())
                decals->addMark(muzzlePoint - impact, impact, 0, 3.f);
        } else if (!scopeActive && viewParticles) {
            viewParticles->add(new pSystemBurst_t, me->viewModel.attachmentPosition(true), true, Vec3f());
        }
        // The first pellet flies along the aim; each next one takes back the previous kick before its own.
        if (k >= 1)
            computeShotEnd(shotEnd, eye, true);
        computeShotEnd(shotEnd, eye, false);
    }
    if (traced)
        platform::traceEvent("shot", hits.empty() ? std::string("miss") : "hit" + hits);
}
