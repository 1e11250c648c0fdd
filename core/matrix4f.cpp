// Matrix and camera arithmetic; only load() touches OpenGL.
#include "core/matrix4f.h"

#include <GL/gl.h>
#include <cmath>

// 90 degrees gives about 1.5708, the float product being the result with no double step.
float degreesToRadians(float degrees) { return degrees * 0.017453292f; }

Matrix4f& Matrix4f::setIdentity() { return *this = Matrix4f(); }

Matrix4f& Matrix4f::setRotationX(float degrees)
{
    const float a = degreesToRadians(degrees);
    // cos and sin run in double and are rounded to float, so at 90 degrees c is near zero but not
    // always exactly zero.
    const float c = float(std::cos(double(a))), s = float(std::sin(double(a)));
    m[5] = c;
    m[6] = s;
    m[9] = -s;
    m[10] = c;
    return *this;
}

Matrix4f& Matrix4f::setRotationY(float degrees)
{
    const float a = degreesToRadians(degrees);
    const float c = float(std::cos(double(a))), s = float(std::sin(double(a)));
    m[0] = c;
    m[2] = -s;
    m[8] = s;
    m[10] = c;
    return *this;
}

Matrix4f& Matrix4f::setRotationZ(float degrees)
{
    const float a = degreesToRadians(degrees);
    const float c = float(std::cos(double(a))), s = float(std::sin(double(a)));
    m[0] = c;
    m[1] = s;
    m[4] = -s;
    m[5] = c;
    return *this;
}

Matrix4f& Matrix4f::translate(float x, float y, float z)
{
    // Adds row r of the first three columns times (x, y, z) to column 3, which is this * T; from
    // the identity, translate(1, 2, 3) puts 1, 2, 3 in m[12..14] and leaves m[15] at 1.
    for (int r = 0; r < 4; ++r)
        m[12 + r] += m[r] * x + m[4 + r] * y + m[8 + r] * z;
    return *this;
}

Matrix4f& Matrix4f::multiply(Matrix4f& out, const Matrix4f& b) const
{
    // Summing into a temporary before the copy is what lets out be this or b.
    Matrix4f t;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += m[k * 4 + r] * b.m[c * 4 + k];
            t.m[c * 4 + r] = sum;
        }
    return out = t;
}

Matrix4f& Matrix4f::transposed(Matrix4f& out) const
{
    Matrix4f t;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            t.m[r * 4 + c] = m[c * 4 + r];
    return out = t;
}

Vec3f Matrix4f::transposedRotate(const Vec3f& p) const
{
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z, m[4] * p.x + m[5] * p.y + m[6] * p.z,
            m[8] * p.x + m[9] * p.y + m[10] * p.z};
}

Vec3f Matrix4f::transformPoint(const Vec3f& p) const
{
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

void Matrix4f::load() const { glLoadMatrixf(m); }

Camera::Camera(float px, float py, float pz, float ax, float ay, float az) : pos(px, py, pz), angles(ax, ay, az) {}

void Camera::updateView()
{
    view.setIdentity();
    Matrix4f r;
    view.multiply(view, r.setRotationX(angles.x));
    // setRotation writes only four cells, so r goes back to the identity first; otherwise the X
    // rotation's cells 5, 6 and 9 would stay inside the Y rotation.
    r.setIdentity();
    view.multiply(view, r.setRotationY(angles.y));
    r.setIdentity();
    view.multiply(view, r.setRotationZ(angles.z));
    // Applied last, on the right, T(-pos) moves a point by minus the camera's position before the
    // rotations turn it.
    view.translate(-pos.x, -pos.y, -pos.z);
}
