// Process-wide constant tables and view matrices of the 3D code.
#pragma once

#include "core/matrix4f.h"
#include "core/vec3.h"

// Composed by the Engine's start-up and loaded by the first-person view; identity until then.
extern Matrix4f viewWeaponMatrix;
extern Matrix4f viewEffectsMatrix;
// (1, 0, 0), (0, 1, 0), (0, 0, 1).
extern Vec3f unitAxes[3];

// Composes the two view matrices: the model axes turned into the camera's, the weapon scaled to 0.3.
void composeViewModelMatrices();
// Puts the globals above back to their start values; main calls it once before anything uses them.
// They already hold those values before any code runs (constant initialisation).
void initMathGlobals();
