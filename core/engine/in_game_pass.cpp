// Engine::inGamePass: the frame's pass out of menu mode, in its fixed order of steps. The steps of subsystems
// still to come (controls, movement and the view, the world, the players and explosion damage, flags, the
// first-person weapon, footsteps and fire) take their places in this order as they arrive.
#include "core/engine.h"

#include <SFML/OpenGL.hpp>

void Engine::inGamePass(float dt)
{
    const bool inGame = isInGameState(state);

    // The view steps leave the view camera's matrix loaded; until they exist it is loaded here.
    glMatrixMode(GL_MODELVIEW);
    viewCamera.view.load();

    // Projectiles against the players and bodies, under the player lock; this frame's explosions land in
    // explosionPositions and explosionOwners for the damage step.
    if (inGame)
        updateGrenades(dt);

    // The world is drawn here; then the physics objects are stepped, drawn and pushed by this frame's
    // blasts; then the explosion damage and the players.
    updatePhysicsObjects(dt);

    // Over the world and the players: projectiles, decals, transparent entities, world particles.
    drawWorldEffects(dt);

    // The first-person layer over a cleared depth buffer; nothing of it in third person.
    glClear(GL_DEPTH_BUFFER_BIT);
    if (!thirdPerson)
        drawViewEffects(dt);
}
