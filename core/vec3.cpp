// Vector operations that need more than one line: lengths, segment-plane intersection, deflection.
#include "core/vec3.h"

#include <cmath>

float Vec3f::length() const { return std::sqrt(x * x + y * y + z * z); }

void Vec3f::normalize()
{
    const float len = length();
    // A zero vector is left as it is instead of dividing by zero.
    if (len != 0.0f)
        scaleInPlace(1.0f / len);
}

namespace {

bool intersect(const Vec3f& n, const Vec3f& start, const Vec3f& dir, const Vec3f& planePoint, Vec3f& out, float eps)
{
    const float d = n.dot(dir);
    // n . dir near zero means the segment runs parallel to the plane.
    if (d > -eps && d < eps)
        return false;
    // Solves n . (start + t*dir - planePoint) = 0: with n (0,0,1), start (0,0,2), dir (0,0,-4) and
    // planePoint at the origin, t = -2 / -4 = 0.5 and out is the origin.
    const float t = n.dot(planePoint.minus(start)) / d;
    // Written as a negation so a NaN t is refused too; t = 0 (start on the plane) is refused.
    if (!(t > 0.0f && t <= 1.0f))
        return false;
    out = start.plus(dir.times(t));
    return true;
}

} // namespace

bool Vec3f::intersectSegment(const Vec3f& start, const Vec3f& dir, const Vec3f& planePoint, Vec3f& out) const
{
    return intersect(*this, start, dir, planePoint, out, 0.00001f);
}

bool Vec3f::intersectSegmentCoarse(const Vec3f& start, const Vec3f& dir, const Vec3f& planePoint, Vec3f& out) const
{
    return intersect(*this, start, dir, planePoint, out, 0.0003f);
}

Vec3f& Vec3f::deflect(float a1, float a2)
{
    const float len = length();
    normalize();
    Vec3f up(0.0f, 0.0f, 1.0f);
    // A vector along z would cross with up to zero, so x is used instead.
    if (std::fabs(dot(up)) == 1.0f)
        up.set(1.0f, 0.0f, 0.0f);
    const Vec3f b1 = cross(up);
    const Vec3f b2 = cross(b1);
    // Turns toward b1 by a1, then toward b2 by a2; the order matters.
    scaleInPlace(float(std::cos(double(a1))));
    addInPlace(b1.times(float(std::sin(double(a1)))));
    scaleInPlace(float(std::cos(double(a2))));
    addInPlace(b2.times(float(std::sin(double(a2)))));
    // normalize set the length to 1; the entry length is put back.
    return scaleInPlace(len);
}

double Vec3d::length() const { return std::sqrt(x * x + y * y + z * z); }

Vec3d Vec3d::normalized() const
{
    const double len = length();
    if (len == 0.0)
        return {};
    return {x / len, y / len, z / len};
}
