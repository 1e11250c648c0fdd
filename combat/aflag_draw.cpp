// AFlag's drawing: the model posed at its place, 40 units below the flag's point, turning about z (GL).
#include "combat/aflag.h"

void AFlag::draw()
{
    model.selectSequence(sequence);
    model.currentSequence = sequence;
    model.advanceFrame(float(frameStep), 0);
    model.origin = Vec3f(position.x, position.y, position.z - 40.f);
    advanceSpin();
    model.angles = Vec3f(0.f, float(spin), 0.f);
    model.draw();
}
