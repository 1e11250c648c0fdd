// Engine::inGamePass: the frame's pass out of menu mode, in its fixed order of steps: the local player moved
// and the view placed, projectiles, world, physics objects, players, the effects over them, names, the
// first-person layer, footsteps and fire.
#include "core/engine.h"

#include "combat/aplayer.h"
#include "core/frame_timer.h"

#include <SFML/OpenGL.hpp>

void Engine::inGamePass(float dt)
{
    const bool inGame = isInGameState(state);
    const uint32_t now = frameTimer ? frameTimer->now() : clockMs();

    // The controls fill moveVector, the turns, the jump and the fire flag for the steps below; the warm-up and
    // the wait of the round modes hold the player still.
    handleGameControls(dt);
    if ((ctfMode || teamMode) && roundState < 2)
        moveVector = Vec3f();

    Aplayer* me = players ? players->at(static_cast<size_t>(std::max(localPlayer, 0))) : nullptr;
    if (me && !me->isLocal)
        me = nullptr;
    if (!me) {
        // No local player yet: the view stays where it was.
        glMatrixMode(GL_MODELVIEW);
        viewCamera.view.load();
    } else if (me->dead) {
        placeDeathView(dt, inGame);
    } else if (me->inVehicle || !inGame) {
        placeVehicleView(inGame);
    } else {
        moveOnFoot(dt, now);
        placeOnFootView();
    }
    moveVector = Vec3f();

    // Projectiles against the players and bodies; this frame's explosions land in
    // explosionPositions and explosionOwners for the damage step.
    if (inGame)
        updateGrenades(dt);

    drawWorldStep(dt, inGame);
    // The physics objects step and draw; those near an explosion of the local player's are pushed away.
    updatePhysicsObjects(dt);
    updateAndDrawPlayers(dt, inGame);

    // Over the world and the players: flags, projectiles, decals, transparent entities, world particles, names.
    if (ctfMode)
        drawFlags(dt);
    drawWorldEffects(dt);
    drawPlayerNames();

    // The first-person layer over a cleared depth buffer; nothing of it in third person or dead.
    glClear(GL_DEPTH_BUFFER_BIT);
    drawFirstPersonWeapon(dt);
    if (eyeOutsideMap)
        glClear(GL_COLOR_BUFFER_BIT);

    playFootsteps(clockMs());
    fireLocalWeapon(viewEye, viewTarget);
    if (me)
        me->firing = false;
    if (ctfMode && roundState == 2)
        updateFlags();
}
