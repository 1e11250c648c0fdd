// Cameras for tests and benches: an eye looking at a point.
#pragma once

#include "core/matrix4f.h"

namespace viewer {

// The view of an eye looking at a point with z up, as the game builds it with gluLookAt; the camera's
// position is the eye.
Camera lookAt(const Vec3f& eye, const Vec3f& target);

} // namespace viewer
