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
    placeAndPose();
    drawPosedModels();
}

void Aplayer::drawPosedModels()
{
    const int mode = modelsToDraw;
    modelsToDraw = 0;
    if (mode == 2) {
        skinModel.drawPosed();
        weaponModel.drawPosed();
    } else if (mode == 1) {
        skinModel.drawPlayer(1);
        weaponModel.drawPlayer(1);
    }
}

void Aplayer::placeAndPose()
{
    modelsToDraw = 0;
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
    // Mode 2 poses as mode 5 does and then draws, mode 1 only draws: their drawing waits for drawPosedModels.
    if (drawMode == 1 || drawMode == 2)
        modelsToDraw = drawMode;
    const int poseMode = drawMode == 2 ? 5 : drawMode;
    if (drawMode != 1)
        skinModel.drawPlayer(poseMode);
    // The weapon hangs from the hand of the pose just made.
    weaponModel.handMatrix = skinModel.handMatrix;
    weaponModel.neckPosition = skinModel.neckPosition;
    weaponModel.pitch = skinModel.pitch;
    weaponModel.crouching = skinModel.crouching;
    if (drawMode != 1)
        weaponModel.drawPlayer(poseMode);
    weaponModel.flashPosition.z += 6;
    skinModel.flashPosition = weaponModel.flashPosition;
}
