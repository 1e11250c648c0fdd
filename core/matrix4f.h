// Matrix4f: a 4x4 float matrix in OpenGL column-major order (m[c*4 + r]), rotations in degrees.
#pragma once

#include "core/vec3.h"

struct Matrix4f {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    constexpr Matrix4f() = default;

    Matrix4f& setIdentity();
    // Each writes only its four cells; callers start from the identity.
    Matrix4f& setRotationX(float degrees);
    Matrix4f& setRotationY(float degrees);
    Matrix4f& setRotationZ(float degrees);
    // this := this * T(x, y, z).
    Matrix4f& translate(float x, float y, float z);
    // out := this * b; out may be this or b.
    Matrix4f& multiply(Matrix4f& out, const Matrix4f& b) const;
    Matrix4f& transposed(Matrix4f& out) const;
    // The transpose of the upper 3x3 applied to p: turns a view-space direction into world space.
    Vec3f transposedRotate(const Vec3f& p) const;
    // Rows 0 and 1 of the rotation.
    Vec3f getRight() const { return {m[0], m[4], m[8]}; }
    Vec3f getUp() const { return {m[1], m[5], m[9]}; }
    // this * (p, 1), the homogeneous w dropped.
    Vec3f transformPoint(const Vec3f& p) const;
    // glLoadMatrixf of the sixteen floats (needs a current GL context).
    void load() const;
};

// Degrees to radians as the game converts them: the float product rounded to float.
float degreesToRadians(float degrees);

// A view matrix rebuilt from a position and three angles (degrees about x, y and z).
class Camera {
public:
    Camera() = default;
    Camera(float px, float py, float pz, float ax, float ay, float az);

    void setPosition(float x, float y, float z) { pos.set(x, y, z); }
    void setPosition(const Vec3f& p) { pos = p; }
    // angles += d, without wrapping.
    void rotate(const Vec3f& d) { angles.addInPlace(d); }
    // view := Rx(angles.x) * Ry(angles.y) * Rz(angles.z) * T(-position): world to eye coordinates.
    void updateView();
    float yaw() const { return angles.z; }
    Vec3f& position() { return pos; }
    const Vec3f& position() const { return pos; }

    Matrix4f view;
    Vec3f pos;
    Vec3f angles;
};
