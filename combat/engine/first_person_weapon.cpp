// The first-person layer: the local player's held weapon, swaying with its steps, drawn over the cleared
// depth buffer in the weapon's own view, then the first-person effects (tracers, shells, smoke).
#include "core/engine.h"

#include "combat/aplayer.h"
#include "core/math_globals.h"

#include <SFML/OpenGL.hpp>

#include <algorithm>
#include <cmath>

void Engine::drawFirstPersonWeapon(float dt)
{
    Aplayer* me = players ? players->at(size_t(std::max(localPlayer, 0))) : nullptr;
    if (!me || !me->isLocal || me->dead || thirdPerson)
        return;
    // The view's right axis turns the weapon's reflective skins with the view. The view is the one the
    // frame placed with its look-at (its angles are never set), so it is read as it stands, not rebuilt.
    const Matrix4f& v = viewCamera.view;
    me->viewModel.viewRight = Vec3f(v.m[0], v.m[4], v.m[8]);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    viewWeaponMatrix.load();
    // Running sways the weapon five times as fast as walking.
    weaponBobPhase += dt * 50 * (me->lowerSequence == "run" ? 5 : 1);
    const double phase = weaponBobPhase * 3.1415927410125732 / 180;
    me->viewModel.origin.x = float(std::cos(phase));
    me->viewModel.origin.z = float(-std::fabs(std::sin(phase)));
    if (!scopeActive && !me->inVehicle) {
        // The held weapon shows the frame its action (draw, shoot, reload...) has reached.
        me->viewModel.currentSequence = me->viewModel.layerSequence[1];
        me->viewModel.currentFrame = me->viewModel.layerFrame[1];
        me->viewModel.draw();
    }
    glPopMatrix();
    drawViewEffects(dt);
}
