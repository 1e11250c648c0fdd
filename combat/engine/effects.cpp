// Engine effects: creating the particle and projectile managers with their textures, clearing effects.
#include "core/engine.h"

#include "combat/blood_splat.h"
#include "combat/grenades.h"
#include "combat/mark_manager.h"
#include "combat/particles.h"
#include "core/tga_texture.h"
#include "world/collision.h"
#include "world/world_map.h"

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
    grenades->explosions = particles.get();
    for (int k = 0; k < 4; ++k)
        grenades->textures[k] = texMan_t::load(grenadeTexture(k));
    // Projectiles see the loaded map: its faces around them and leaf 0 outside it (or with no map).
    grenades->trace = [](const Vec3f& start, const Vec3f& delta, Vec3f& normal) {
        g_world.buildLeafChains(start);
        const TraceHit hit = g_world.traceRay(start, delta, 5);
        normal = hit.normal;
        return hit.hit != 0;
    };
    grenades->inWorld = [](const Vec3f& p) { return g_world.findLeaf(p) != 0; };
}

void Engine::splatterBlood(const Vec3f& position, const Vec3f& direction)
{
    if (!decals || !splatterStateAllowed(state.load()))
        return;
    splatterBloodMarks(*decals, position, direction, [](const Vec3f& start, const Vec3f& delta, Vec3f& point, Vec3f& normal) {
        const TraceHit hit = g_world.traceLine(start, delta);
        point = hit.point;
        normal = hit.normal;
        return hit.hit != 0;
    });
}

void Engine::clearEffects()
{
    if (decals)
        decals->clear();
    if (grenades)
        grenades->clear();
}
