// The globals are constant-initialised, so no static initialiser of another file can see them unset.
#include "core/math_globals.h"

constinit Matrix4f viewWeaponMatrix;
constinit Matrix4f viewEffectsMatrix;
constinit Vec3f unitAxes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

void initMathGlobals()
{
    viewWeaponMatrix.setIdentity();
    viewEffectsMatrix.setIdentity();
    unitAxes[0].set(1.0f, 0.0f, 0.0f);
    unitAxes[1].set(0.0f, 1.0f, 0.0f);
    unitAxes[2].set(0.0f, 0.0f, 1.0f);
}
