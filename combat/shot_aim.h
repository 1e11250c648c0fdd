// Where the local player's next pellet goes and how each shot kicks the view: the weapon's spread and
// recoil, applied to the aim and move cameras, and the undo of the previous kick between pellets.
#pragma once

#include "core/matrix4f.h"
#include "core/vec3.h"

#include <functional>

class Aplayer;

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
