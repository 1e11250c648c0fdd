// A view matrix built as gluLookAt builds it, without a GL context.
#include "tests/support/world_viewer/world_camera.h"

#include <cmath>

namespace viewer {

Camera lookAt(const Vec3f& eye, const Vec3f& target)
{
    // The target must differ from the eye and must not lie straight above or below it. f is
    // divided by its length, and s (forward × z-up) by its own, so either length being zero gives
    // infinities or NaN.
    Vec3f f = target.minus(eye);
    const float fl = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    f = f.times(1.0f / fl);
    const Vec3f up{0, 0, 1};
    Vec3f s{f.y * up.z - f.z * up.y, f.z * up.x - f.x * up.z, f.x * up.y - f.y * up.x};
    const float sl = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    s = s.times(1.0f / sl);
    const Vec3f u{s.y * f.z - s.z * f.y, s.z * f.x - s.x * f.z, s.x * f.y - s.y * f.x};
    Camera c;
    float* m = c.view.m;
    // The matrix is column-major, so m[0], m[4], m[8] form the first row. Looking from the origin
    // at (1,0,0) gives f = (1,0,0), s = (0,-1,0), u = (0,0,1).
    m[0] = s.x, m[4] = s.y, m[8] = s.z;
    m[1] = u.x, m[5] = u.y, m[9] = u.z;
    m[2] = -f.x, m[6] = -f.y, m[10] = -f.z;
    m[3] = m[7] = m[11] = 0;
    m[12] = -(s.x * eye.x + s.y * eye.y + s.z * eye.z);
    m[13] = -(u.x * eye.x + u.y * eye.y + u.z * eye.z);
    m[14] = f.x * eye.x + f.y * eye.y + f.z * eye.z;
    m[15] = 1;
    c.setPosition(eye);
    return c;
}

} // namespace viewer
