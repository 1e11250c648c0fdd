// The in-game pass's view steps: the eye on foot (first or third person), the follow camera of a dead local
// player, and the vehicle's cameras. Each leaves the view matrix loaded and copied into viewCamera; the
// sound listener follows the eye.
#include "combat/aplayer.h"
#include "combat/shot_aim.h"
#include "core/engine.h"
#include "core/frame_timer.h"
#include "world/phys_env.h"
#include "world/world.h"

#include <SFML/Audio/Listener.hpp>
#include <SFML/OpenGL.hpp>

#include <GL/glu.h>

namespace {

Aplayer* localOf(Engine& e)
{
    Aplayer* p = e.players ? e.players->at(static_cast<size_t>(std::max(e.localPlayer, 0))) : nullptr;
    return p && p->isLocal ? p : nullptr;
}

// The view matrix for eye looking at target, read back into the view camera.
void lookAt(Camera& view, const Vec3f& eye, const Vec3f& target, const Vec3f& up)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z);
    glGetFloatv(GL_MODELVIEW_MATRIX, view.view.m);
    view.setPosition(eye);
}

// The listener's axes have y up: y and z swap.
void placeListener(const Vec3f& eye, const Vec3f& target)
{
    sf::Listener::setPosition(eye.x, eye.z, eye.y);
    sf::Listener::setDirection(target.x - eye.x, target.z - eye.z, target.y - eye.y);
}

} // namespace

void Engine::placeOnFootView()
{
    Aplayer* me = localOf(*this);
    if (!me)
        return;
    const AimAngles aim = aimAngles(bodyTurn, moveCamera, aimCamera);
    const Vec3f& pos = me->position;
    Vec3f eye;
    if (!thirdPerson) {
        const Vec3f head = me->skinModel.headPosition + pos;
        eye = world::slideMove(pos, head - pos, 5, 4);
    } else {
        eye = world::slideMove(pos, turnByAim(Vec3f(0, -89, 36), aim), 10, 4);
    }
    me->aimOffset = Vec3f(-30, 285, 0);
    Vec3f target = aimPoint(pos, me->skinModel.headPosition.z, me->aimOffset, aim);
    eye.z += 15 * viewPunch;
    target.y -= 10 * viewPunch;
    eyeOutsideMap = world::leafOf(eye) == 0;
    lookAt(viewCamera, eye, target, Vec3f(0, 0, 1));
    placeListener(eye, target);
    viewEye = eye;
    viewTarget = target;
}

void Engine::placeDeathView(float dt, bool inGame)
{
    moveVector = Vec3f();
    if (inGame) {
        const int32_t tirer = config.keys[6];
        const bool fire = tirer >= 0 && tirer < 256 && keys[tirer];
        if (respawnDelay <= 0 && fire) {
            respawnPlayer(localPlayer);
        }
        else if (!(teamMode && roundState == -2))
            respawnDelay -= dt;
    }
    Vec3f followed;
    bool found = false;
    Aplayer* me = localOf(*this);
    if (inGame && me) {
        // The corpse falls and slides to rest.
        me->velocity.z -= 9.3f * dt;
        me->position = world::slideMove(me->position, me->velocity, 23, 2);
        me->velocity *= 0.95f;
    }
    if (followTarget == 0 && me)
        followTarget = static_cast<int32_t>(me->id);
    // A followed player who has left leaves the camera looking at the origin.
    for (size_t i = 0; players && i < players->count(); ++i)
        if (const Aplayer* p = players->at(i); p && p->id == static_cast<uint32_t>(followTarget)) {
            followed = p->position;
            found = true;
            break;
        }
    const Vec3f focus = found ? followed + Vec3f(0, 0, 60) : Vec3f();
    Vec3f c = viewCamera.position();
    const TraceHit hit = world::traceLine(focus, c - focus);
    if (hit.hit)
        c = hit.point;
    const Vec3f c2 = c + (focus - c) * (dt * 0.33f);
    followEye = (focus - c2).length() > 150 ? c2 : viewCamera.position();
    followLookAt += (followed - followLookAt) * (1.f / 1.5f);
    lookAt(viewCamera, followEye, followLookAt, Vec3f(0, 0, 1));
    placeListener(followEye, followLookAt);
    viewEye = followEye;
    viewTarget = followLookAt;
    if (Aplayer* me = localOf(*this))
        me->frameTime = g_scaledDelta;
}

void Engine::placeVehicleView(bool inGame)
{
    Aplayer* me = localOf(*this);
    if (!me || !me->body)
        return;
    const CPhysEnv& b = *me->body;
    const Vec3f o = b.centre, A = b.forward, B = b.up;
    Vec3f eye;
    if (thirdPerson && inGame) {
        const Vec3f want = o + Vec3f(0, 0, 75);
        const Vec3f c = viewCamera.position();
        const Vec3f c1 = world::slideMove(want, c - want, 10, 1);
        const Vec3f c2 = c1 + (want - c) * g_scaledDelta;
        followEye = (want - c2).length() > 200 ? c2 : viewCamera.position();
        followLookAt += (o - followLookAt) * 0.25f;
        eye = followEye;
        lookAt(viewCamera, eye, followLookAt, Vec3f(0, 0, 1));
    } else {
        eye = o + A * 0.2f + B * 0.15f;
        followLookAt = o + A * 9.5f;
        lookAt(viewCamera, eye, followLookAt, B);
    }
    placeListener(eye, followLookAt);
    viewEye = eye;
    viewTarget = followLookAt;
    me->frameTime = g_scaledDelta;
}
