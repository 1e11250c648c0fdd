// The globals are constant-initialised, so no static initialiser of another file can see them unset.
#include "core/math_globals.h"

// A default-constructed Matrix4f is the identity, so both matrices hold it from constant
// initialisation.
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

void composeViewModelMatrices()
{
    Matrix4f t, rx, rz, sc;
    t.translate(0, 0, 0);
    rx.setRotationX(-90);
    rz.setRotationZ(90);
    // sc starts as the identity, so setting the three diagonal cells gives a uniform 0.3 scale
    // with w left at 1.
    sc.m[0] = sc.m[5] = sc.m[10] = 0.3f;
    viewWeaponMatrix.setIdentity();
    // Each multiply appends on the right, giving T * Rx(-90) * Rz(90) * S here and the same
    // product without S for the effects.
    viewWeaponMatrix.multiply(viewWeaponMatrix, t).multiply(viewWeaponMatrix, rx);
    viewWeaponMatrix.multiply(viewWeaponMatrix, rz).multiply(viewWeaponMatrix, sc);
    viewEffectsMatrix.setIdentity();
    viewEffectsMatrix.multiply(viewEffectsMatrix, t).multiply(viewEffectsMatrix, rx);
    viewEffectsMatrix.multiply(viewEffectsMatrix, rz);
}
