// The parts of a player that need a GL context: its physics body and effects with their textures, and
// the placement, pose and drawing of its outfit and third-person weapon.
#include "combat/aplayer.h"

#include "combat/particles.h"
#include "core/tga_texture.h"
#include "world/phys_env.h"

void Aplayer::initBody(WorldMap* map)
{
    body = std::make_unique<CPhysEnv>();
    body->makeBox(Vec3f(3478.f, 225.f, -200.f));
    body->world = map;
    particles = std::make_unique<pParticleManager_t>(Vec3f(0.f, 0.f, -100.f));
    particles->textures[0] = texMan_t::load("data/img/particles/blood.tga");
    particles->textures[2] = particles->textures[5] = texMan_t::load("data/img/particles/fire.tga");
    particles->textures[4] = texMan_t::load("data/img/particles/smoke.tga");
    particles->textures[6] = texMan_t::load("data/img/particles/smoke2.tga");
}

void Aplayer::updateParticles(float dt)
{
    if (!particles)
        return;
    particles->update(dt);
    particles->draw();
}

void Aplayer::placeAndDraw()
{
    if (inVehicle && body) {
        if (isLocal)
            body->draw();
        else
            body->drawAt(body->centre, body->forward, body->up);
    }

    Vec3f origin = position;
    if (dead) {
        origin.z = position.z + 12;
        skinModel.noTurn = true;
    } else {
        if (!skinModel.crouching)
            origin.z += 6;
        skinModel.noTurn = false;
    }
    skinModel.origin = weaponModel.origin = origin;
    skinModel.angles = weaponModel.angles = angles;
    weaponModel.spinePosition = skinModel.spinePosition;
    weaponModel.poseCorrection = skinModel.poseCorrection;

    if (spectator || !active || inVehicle)
        return;
    skinModel.drawPlayer(drawMode);
    // The weapon hangs from the hand of the pose just made.
    weaponModel.handMatrix = skinModel.handMatrix;
    weaponModel.neckPosition = skinModel.neckPosition;
    weaponModel.pitch = skinModel.pitch;
    weaponModel.crouching = skinModel.crouching;
    weaponModel.drawPlayer(drawMode);
    weaponModel.flashPosition.z += 6;
    skinModel.flashPosition = weaponModel.flashPosition;
}
