// The shot end point with spread, recoil and the undo of the previous kick.
#include "combat/shot_aim.h"

#include "combat/aplayer.h"

#include <cmath>

namespace {

constexpr float kPi = 3.1415927410125732f;
constexpr float kFullTurn = 6.2831854820251465f;
constexpr float kShotLength = 14188.9599609375f;

} // namespace

ShotSpread shotSpread(const Aplayer& shooter, bool aiming)
{
    const Model_MDL& w = shooter.weaponModel;
    ShotSpread s{w.deviance_h, w.deviance_v, w.decalage_h, w.decalage_v};
    // Only scoped weapons are steadied by aiming; a zoom the controls have not raised yet divides nothing.
    const double divisor = w.zoomLevel / 2;
    if (aiming && w.maxZoom > 0 && divisor > 0) {
        s.dh = float(s.dh / divisor);
        s.dv = float(s.dv / divisor);
        s.oh = float(s.oh / divisor);
        s.ov = float(s.ov / divisor);
    }
    return s;
}

Vec3f shotKick(const ShotSpread& s, float aimPitch, float angle, float radius)
{
    const float pitchKick = (std::sin(angle) * radius * s.dv - s.ov) / 3.f;
    // Near straight up or down the cosine is floored so that the yaw kick stays finite.
    float c = std::cos((aimPitch + pitchKick) * 3.f * kPi / 180.f);
    if (c < 0.1f)
        c = 0.1f;
    const float yawKick = (std::cos(angle) * radius * s.dh + s.oh) / c;
    return {pitchKick, 0.f, yawKick};
}

Vec3f computeShotEnd(ShotAimState& st, const Aplayer& shooter, const Vec3f& headPosition, const Vec3f& eye,
                     bool undo, const ShotRandom& random)
{
    if (undo) {
        st.moveCamera.rotate(-st.moveTurn);
        st.moveCamera.updateView();
        st.aimCamera.rotate(-st.aimTurn);
        st.aimCamera.updateView();
    } else {
        const ShotSpread spread = shotSpread(shooter, st.aiming);
        const float angle = random(0.f, kFullTurn);
        const float radius = random(0.f, 1.f);
        st.aimTurn = st.moveTurn = shotKick(spread, st.aimCamera.angles.x, angle, radius);
        st.moveCamera.rotate(st.moveTurn);
        st.moveCamera.updateView();
        st.aimCamera.rotate(st.aimTurn);
        st.aimCamera.updateView();
    }

    const float yaw = (-3.f * st.bodyTurn + st.moveCamera.angles.z) * kPi / 180.f;
    const float pitch = st.aimCamera.angles.x * 3.f * kPi / 180.f;
    const Vec3f& o = shooter.aimOffset;
    const float y1 = std::cos(pitch) * o.y + std::sin(pitch) * o.z;
    const float z1 = std::cos(pitch) * o.z - std::sin(pitch) * o.y;
    const float x2 = std::sin(yaw) * o.x + std::cos(yaw) * y1;
    const float y2 = std::cos(yaw) * o.x - std::sin(yaw) * y1;
    const Vec3f aim(shooter.position.x + x2, shooter.position.y + y2, shooter.position.z + headPosition.z + z1);
    Vec3f dir = aim - eye;
    dir.normalize(); // an aim point on the eye leaves a zero direction: the end stays on the eye
    return eye + dir * kShotLength;
}
