// Engine effects: creating the particle and projectile managers with their textures, their steps in the
// in-game pass, blood splats and clearing.
#include "core/engine.h"

#include "combat/aplayer.h"
#include "combat/blood_splat.h"
#include "combat/grenades.h"
#include "combat/mark_manager.h"
#include "combat/particles.h"
#include "core/math_globals.h"
#include "core/tga_texture.h"
#include "world/phys_env.h"
#include "world/world.h"

#include <GL/gl.h>

#include <algorithm>

void Engine::createParticleManagers()
{
    particles = std::make_unique<pParticleManager_t>(Vec3f(0.f, 0.f, 0.f));
    for (int k = 0; k < 8; ++k)
        if (const char* path = worldParticleTexture(k))
            particles->textures[k] = texMan_t::load(path);
    viewParticles = std::make_unique<pParticleManager_t>(Vec3f(0.f, 0.f, -392.f));
    viewParticles->textures[0] = texMan_t::load("data/img/particles/blood2.tga");
    viewParticles->textures[2] = texMan_t::load("data/img/particles/tire.tga");
    viewParticles->textures[4] = texMan_t::load("data/img/particles/smoke.tga");
    viewParticles->textures[6] = texMan_t::load("data/img/particles/smoke2.tga");
    viewParticles->textures[7] = texMan_t::load("data/img/particles/smokehe.tga");
    grenades = std::make_unique<pGrenadeManager_t>();
    grenades->gravity = {0.f, 0.f, -100.f};
    // Explosions go into the world manager made above, held as a plain pointer into particles, so
    // that manager must exist first and stay alive while projectiles can explode.
    grenades->explosions = particles.get();
    for (int k = 0; k < 4; ++k)
        grenades->textures[k] = texMan_t::load(grenadeTexture(k));
    // Projectiles see the loaded map: its faces around them and leaf 0 outside it (or with no map).
    grenades->trace = [](const Vec3f& start, const Vec3f& delta, Vec3f& normal) {
        const TraceHit hit = world::traceEffect(start, delta);
        normal = hit.normal;
        return hit.hit != 0;
    };
    grenades->inWorld = [](const Vec3f& p) { return world::leafOf(p) != 0; };
}

// Cleared before the null check so that, with no projectile manager, applyExplosionDamage still
// finds no explosions this frame rather than last frame's.
void Engine::updateGrenades(float dt)
{
    explosionPositions.clear();
    explosionOwners.clear();
    playerPositions.clear();
    playerIds.clear();
    if (!grenades)
        return;
    // Targets are capped by both playerCount and the list's size, and a negative playerCount gives
    // none: with playerCount 5 and 3 listed players, 3 targets are taken, ids and positions in the
    // same order.
    const size_t count = std::min(size_t(std::max(0, playerCount)), players ? players->count() : 0);
    for (size_t i = 0; i < count; ++i) {
        const Aplayer* p = players->at(i);
        playerPositions.push_back(p->position);
        playerIds.push_back(int32_t(p->id));
    }
    GrenadeFrame frame;
    frame.explosionPositions = &explosionPositions;
    frame.explosionOwners = &explosionOwners;
    frame.targetPositions = playerPositions;
    frame.targetIds = playerIds;
    frame.localPlayerId = localPlayerId;
    // Target i is player i: the list above is taken in order, and nothing changes the players during the update.
    frame.playerHitBoxes = [this](size_t i, const Vec3f& origin, const Vec3f& dir) {
        Aplayer* p = players->at(i);
        return p && !p->skinModel.hitTest(origin, dir).empty();
    };
    for (const std::unique_ptr<CPhysEnv>& body : physicsObjects)
        frame.physicsCentres.push_back(body->centre);
    grenades->update(dt, frame);
}

void Engine::drawWorldEffects(float dt)
{
    if (grenades)
        grenades->draw();
    if (decals)
        decals->draw();
    world::drawTransparentEntities(viewCamera);
    // World particles are stepped here as well as drawn, so they advance only on frames that reach
    // this pass.
    if (particles) {
        particles->update(dt);
        particles->draw();
    }
}

void Engine::drawViewEffects(float dt)
{
    if (!viewParticles)
        return;
    // The view matrix is pushed and popped around the effects so viewEffectsMatrix does not stay
    // loaded for later drawing.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    viewEffectsMatrix.load();
    viewParticles->update(dt);
    viewParticles->draw();
    glPopMatrix();
}

void Engine::splatterBlood(const Vec3f& position, const Vec3f& direction)
{
    // Without a decal manager, or outside the in-game states, a hit leaves no blood marks.
    if (!decals || !splatterStateAllowed(state))
        return;
    // Blood traces use the full line trace, which also fills the hit point the marks need, unlike
    // the projectiles' effect trace.
    splatterBloodMarks(*decals, position, direction, [](const Vec3f& start, const Vec3f& delta, Vec3f& point, Vec3f& normal) {
        const TraceHit hit = world::traceLine(start, delta);
        point = hit.point;
        normal = hit.normal;
        return hit.hit != 0;
    });
}

// Only decals and projectiles are cleared; particles already in flight keep running.
void Engine::clearEffects()
{
    if (decals)
        decals->clear();
    if (grenades)
        grenades->clear();
}
