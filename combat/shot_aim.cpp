// The aim, and the shot end point with spread, recoil and the undo of the previous kick.
#include "combat/shot_aim.h"

#include "combat/aplayer.h"

#include <cmath>

namespace {

constexpr float kPi = 3.1415927410125732f;
constexpr float kFullTurn = 6.2831854820251465f;
constexpr float kShotLength = 14188.9599609375f;

// In degrees, as the cameras hold them.
float aimHeading(float bodyTurn, float moveYaw) { return -3.f * bodyTurn + moveYaw; }

} // namespace

AimAngles aimAngles(float bodyTurn, const Camera& moveCamera, const Camera& aimCamera)
{
    return {aimHeading(bodyTurn, moveCamera.yaw()) * kPi / 180.f, aimCamera.angles.x * 3.f * kPi / 180.f};
}

Vec3f turnByAim(const Vec3f& o, const AimAngles& aim)
{
    const float y1 = std::cos(aim.pitch) * o.y + std::sin(aim.pitch) * o.z;
    const float z1 = std::cos(aim.pitch) * o.z - std::sin(aim.pitch) * o.y;
    return {std::sin(aim.yaw) * o.x + std::cos(aim.yaw) * y1, std::cos(aim.yaw) * o.x - std::sin(aim.yaw) * y1, z1};
}

Vec3f aimPoint(const Vec3f& position, float headHeight, const Vec3f& aimOffset, const AimAngles& aim)
{
    const Vec3f v = turnByAim(aimOffset, aim);
    return {position.x + v.x, position.y + v.y, position.z + headHeight + v.z};
}

float viewHeading(float bodyTurn, float moveYaw, const Vec3f& aimOffset)
{
    const float beside = float(std::atan2(-aimOffset.x, aimOffset.y) * 180.0 / 3.14159265358979);
    return std::remainder(aimHeading(bodyTurn, moveYaw) + beside, 360.f);
}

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

    const Vec3f aim = aimPoint(shooter.position, headPosition.z, shooter.aimOffset,
                               aimAngles(st.bodyTurn, st.moveCamera, st.aimCamera));
    Vec3f dir = aim - eye;
    dir.normalize(); // an aim point on the eye leaves a zero direction: the end stays on the eye
    return eye + dir * kShotLength;
}
