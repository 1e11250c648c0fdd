// Blood splats: three jittered traces behind a hit player, a blood mark at each hit.
#include "combat/blood_splat.h"

#include "combat/mark_manager.h"
#include "core/math_util.h"

#include <cmath>

namespace {
bool finite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
} // namespace

bool splatterStateAllowed(MenuState engineState) { return isInGameState(engineState); }

void splatterBloodMarks(mMarkManager_t& marks, const Vec3f& position, const Vec3f& direction, const SplatTrace& trace)
{
    // Positions and shot vectors can come from peers; a NaN must never reach the traces.
    if (!trace || !finite(position) || !finite(direction))
        return;
    for (int i = 0; i < 3; ++i) {
        const Vec3f delta = direction + Vec3f(randomFloat(-1.f, 1.f), randomFloat(-1.f, 1.f), randomFloat(-1.f, 1.f));
        Vec3f hit, normal;
        if (trace(position, delta, hit, normal))
            marks.addMark(normal.negated(), hit, 1, 3.0f);
    }
}
