// The view: projection for the window and the zoom, the five frustum planes, box and point culling.
#include "world/world_map.h"

#include "core/matrix4f.h"

#include <GL/gl.h>

#include <cmath>

namespace {

// Multiplying by this turns degrees into radians, as done for the 80-degree field and its
// 40-degree half below.
constexpr double kDegToRad = 0.01745329238474369;
// Far plane distance, used both as the stored extent and as the far value handed to glFrustum in
// setViewport.
constexpr double kFar = 14196.0;

// Truncation toward zero to a 16-bit box bound; out-of-range values stop at the type's limits.
int16_t toBoxBound(double v)
{
    // The negated test also sends NaN to the lower limit; for example 40000 gives 32767, -5.7
    // gives -5 and 123.9 gives 123.
    if (!(v > -32768.0))
        return -32768;
    if (!(v < 32767.0))
        return 32767;
    return static_cast<int16_t>(v);
}

} // namespace

void WorldMap::computeProjection(int width, int height)
{
    // A window of no width (minimised) keeps a square aspect instead of dividing by zero.
    const int w = width > 0 ? width : 1;
    // Half-width of the near plane at distance 1 for an 80-degree horizontal field, about 0.839.
    const double t = std::tan(80 * kDegToRad * 0.5);
    // Height is not guarded like width; an 800x600 window gives a = 0.75, so the vertical extents
    // are about plus or minus 0.629.
    const double a = static_cast<double>(height) / w;
    frustumExtents[0] = -t;
    frustumExtents[1] = t;
    frustumExtents[2] = -a * t;
    frustumExtents[3] = a * t;
    frustumExtents[4] = 1.0;
    frustumExtents[5] = kFar;
    const int halfW = width >> 1, halfH = height >> 1;
    // Pixel distance at which half the width spans 40 degrees; width 800 gives 400 times cot 40,
    // about 476.7.
    projectionDistance = halfW * std::cos(40 * kDegToRad) / std::sin(40 * kDegToRad);
    halfAngleH = std::atan2(static_cast<double>(halfW), projectionDistance);
    // With that distance, 600 pixels of height give a vertical half-angle of about 32.2 degrees.
    halfAngleV = std::atan2(static_cast<double>(halfH), projectionDistance);
    sinHalfH = std::sin(halfAngleH);
    cosHalfH = std::cos(halfAngleH);
    sinHalfV = std::sin(halfAngleV);
    cosHalfV = std::cos(halfAngleV);
}

void WorldMap::setViewport(int width, int height)
{
    // Extents must be refreshed before glFrustum reads them.
    computeProjection(width, height);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The near plane at the zoom: zooming narrows the view by moving the near plane out.
    glFrustum(frustumExtents[0], frustumExtents[1], frustumExtents[2], frustumExtents[3], zoom, kFar);
    glMatrixMode(GL_MODELVIEW);
}

void WorldMap::applyZoom()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The near plane stays at 1 and the extents shrink instead, so a zoom of 2 halves the visible
    // width and height.
    glFrustum(frustumExtents[0] / zoom, frustumExtents[1] / zoom, frustumExtents[2] / zoom, frustumExtents[3] / zoom,
              1.0, frustumExtents[5]);
    glMatrixMode(GL_MODELVIEW);
}

void WorldMap::buildFrustum(const Camera& camera)
{
    const Vec3f viewNormals[5] = {
        {0, 0, 1},
        {static_cast<float>(cosHalfH), 0, static_cast<float>(sinHalfH)},
        {static_cast<float>(-cosHalfH), 0, static_cast<float>(sinHalfH)},
        {0, static_cast<float>(cosHalfV), static_cast<float>(sinHalfV)},
        {0, static_cast<float>(-cosHalfV), static_cast<float>(sinHalfV)},
    };
    const Vec3f& eye = camera.position();
    for (int i = 0; i < 5; ++i) {
        // Each eye-space normal is turned into world space; the distance then places every plane
        // through the eye position.
        const Vec3f n = camera.view.transposedRotate(viewNormals[i]);
        frustumPlanes[i].normal = n;
        frustumPlanes[i].distance = n.x * eye.x + n.y * eye.y + n.z * eye.z;
    }
}

bool WorldMap::boxCulled(const int16_t mins[3], const int16_t maxs[3]) const
{
    for (const FramePlane& p : frustumPlanes) {
        const float n[3] = {p.normal.x, p.normal.y, p.normal.z};
        float s = -p.distance;
        for (int k = 0; k < 3; ++k)
            s += n[k] * static_cast<float>(n[k] > 0 ? mins[k] : maxs[k]);
        if (s > 0)
            return true;
    }
    return false;
}

bool WorldMap::isPointVisible(const Camera& camera, const Vec3f& p)
{
    // The shared planes are rebuilt on every call, so this overwrites frustumPlanes for any later
    // boxCulled.
    buildFrustum(camera);
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        return false;
    // The point becomes a 20-unit box, clamped to the 16-bit range boxCulled takes.
    const int16_t mins[3] = {toBoxBound(p.x - 10.0), toBoxBound(p.y - 10.0), toBoxBound(p.z - 10.0)};
    const int16_t maxs[3] = {toBoxBound(p.x + 10.0), toBoxBound(p.y + 10.0), toBoxBound(p.z + 10.0)};
    return !boxCulled(mins, maxs);
}

void WorldMap::probeHook(const PhysParticle&, const Vec3f&) const {}
