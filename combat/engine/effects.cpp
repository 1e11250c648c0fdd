// Engine effects: creating the particle and projectile managers with their textures, clearing effects.
#include "core/engine.h"

#include "combat/grenades.h"
#include "combat/mark_manager.h"
#include "combat/particles.h"
#include "core/tga_texture.h"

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
}

void Engine::clearEffects()
{
    if (decals)
        decals->clear();
    if (grenades)
        grenades->clear();
}
