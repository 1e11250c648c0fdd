// Where the local player aims and where its next pellet goes: the aim that the view, the shots and the trace
// all turn by, and how each shot kicks the view: the weapon's spread and recoil, applied to the aim and move
// cameras, and the undo of the previous kick between pellets.
#pragma once

#include "core/matrix4f.h"
#include "core/vec3.h"

#include <functional>

class Aplayer;

// The aim in radians: its heading (the move camera's yaw less three times the body's lean), and three times
// the aim camera's pitch.
struct AimAngles {
    float yaw = 0, pitch = 0;
};
AimAngles aimAngles(float bodyTurn, const Camera& moveCamera, const Camera& aimCamera);

// An offset from the player (x aside, y ahead, z up) turned by the aim: its pitch first, then its heading.
Vec3f turnByAim(const Vec3f& offset, const AimAngles& aim);

// The point the player aims through: its aim offset turned by the aim, from its head's height
// (`headHeight` above its position).
Vec3f aimPoint(const Vec3f& position, float headHeight, const Vec3f& aimOffset, const AimAngles& aim);

// The heading in degrees (-180..180) the view looks along: the aim's heading turned by the aim point's
// angle beside the head (30 aside at 285 ahead, about 6 degrees), which the walk follows.
float viewHeading(float bodyTurn, float moveYaw, const Vec3f& aimOffset);

// What the shot end point reads and the kick writes: the local player's cameras and turn vectors.
struct ShotAimState {
    Camera& aimCamera;
    Camera& moveCamera;
    Vec3f& aimTurn;
    Vec3f& moveTurn;
    float bodyTurn = 0.f;
    bool aiming = false;
};

// Spread (deviance) and recoil (decalage) of the held weapon; divided by half the zoom while aiming
// through a scope.
struct ShotSpread {
    float dh = 0, dv = 0, oh = 0, ov = 0;
};
ShotSpread shotSpread(const Aplayer& shooter, bool aiming);

// A uniform random number in [a, b], both ends reachable.
using ShotRandom = std::function<float(float, float)>;

// The kick (pitch, 0, yaw) in degrees for a random angle `angle` and radius `radius`, at camera pitch
// `aimPitch` (the aim camera's first angle).
Vec3f shotKick(const ShotSpread& spread, float aimPitch, float angle, float radius);

// Kicks the cameras (or, with undo, takes back the previous kick) and returns the next pellet's end point:
// the player's aim point seen from the eye, 14188.96 units away.
Vec3f computeShotEnd(ShotAimState& state, const Aplayer& shooter, const Vec3f& headPosition, const Vec3f& eye,
                     bool undo, const ShotRandom& random);
