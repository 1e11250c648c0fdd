// Other players' shots and throws as this machine shows them: impact marks, bursts and tracers, and their
// projectiles, flown here too (only the thrower's machine applies the damage of their blasts), with the
// shooter's weapon sound. The receivers run on the frame, which applies the records the session queued.
#include "core/engine.h"

#include "combat/aplayer.h"
#include "combat/grenades.h"
#include "combat/mark_manager.h"
#include "combat/particles.h"
#include "core/math_util.h"
#include "online/game_messages.h"

namespace {
Vec3f vec(const float v[3]) { return {v[0], v[1], v[2]}; }

// A remote player other than the local one, by session id.
Aplayer* remotePlayer(Engine& e, uint32_t id)
{
    if (!e.players || int32_t(id) == e.localPlayerId)
        return nullptr;
    for (const auto& p : e.players->items)
        if (p && p->id == id)
            return p.get();
    return nullptr;
}
} // namespace

void Engine::onRemoteShot(uint32_t sender, const netmsg::EffectRecord& shot)
{
    const Vec3f impact = vec(shot.a), origin = vec(shot.b), facing = vec(shot.c);
    // x = 0 means the shot hit nothing: only its tracer shows.
    if (impact.x != 0.f) {
        if (shot.kind != -1 && decals)
            decals->addMark(facing, impact, shot.kind, 3.f);
        if (particles)
            particles->add(new pSystemBoom_t, impact, true, -facing);
        // The weapons that smoke at the muzzle: Deagle, XM1014, Silver-M3, SPAS and MAC10.
        if (Aplayer* p = remotePlayer(*this, sender)) {
            if (const int w = p->remoteWeapon; w == 1 || w == 4 || w == 6 || w == 7 || w == 8)
                p->emitSmoke();
            p->playShotSound();
        }
        if (decals)
            decals->addMark(origin - impact, impact, 20, 3.f);
        playSoundAt(56 + int(randomFloat(0.f, 3.f)), impact.x, impact.y, impact.z);
    }
    // A miss carries no impact: its tracer would point from the origin to the world's centre. The shooter
    // packs the shot's direction into the facing of a miss (scaled by -100), so the tracer follows -facing;
    // with no facing either, it keeps its own construction direction.
    if (particles)
        particles->add(new pSystemBurst_t, origin, true, impact.x != 0.f ? impact - origin : -facing);
}

void Engine::onGrenadeThrow(uint32_t sender, const netmsg::EffectRecord& thrown)
{
    if (Aplayer* p = remotePlayer(*this, sender))
        p->playShotSound();
    if (!grenades)
        return;
    // The record numbers projectiles its own way (1 grenade, 2 missile, 3 smoke, else laser mine).
    pGrenSystem_t* system = makeGrenSystem(grenadeKindFromMessage(thrown.kind));
    grenades->add(system, vec(thrown.a), vec(thrown.c), false, int(sender));
}
