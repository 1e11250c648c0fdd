// Vec3f, the single-precision vector of positions and directions, and Vec3d of the collision code.
#pragma once

struct Vec3f {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr Vec3f() = default;
    constexpr Vec3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    Vec3f& set(float x_, float y_, float z_)
    {
        x = x_;
        y = y_;
        z = z_;
        return *this;
    }
    Vec3f& assign(const Vec3f& u) { return *this = u; }
    // 0 x, 1 y, 2 z; callers pass 0 to 2.
    float& at(int i) { return i == 0 ? x : i == 1 ? y : z; }
    float at(int i) const { return i == 0 ? x : i == 1 ? y : z; }

    Vec3f plus(const Vec3f& u) const { return {x + u.x, y + u.y, z + u.z}; }
    Vec3f minus(const Vec3f& u) const { return {x - u.x, y - u.y, z - u.z}; }
    Vec3f negated() const { return {-x, -y, -z}; }
    Vec3f times(float s) const { return {x * s, y * s, z * s}; }
    // Multiplies by the reciprocal rounded to float, as the game always has.
    Vec3f dividedBy(float s) const
    {
        const float r = 1.0f / s;
        return {x * r, y * r, z * r};
    }
    Vec3f& addInPlace(const Vec3f& u) { return set(x + u.x, y + u.y, z + u.z); }
    Vec3f& subtractInPlace(const Vec3f& u) { return set(x - u.x, y - u.y, z - u.z); }
    Vec3f& scaleInPlace(float s) { return set(x * s, y * s, z * s); }
    Vec3f& divideInPlace(float s) { return set(x / s, y / s, z / s); }
    float dot(const Vec3f& u) const { return x * u.x + y * u.y + z * u.z; }
    Vec3f cross(const Vec3f& u) const { return {y * u.z - z * u.y, z * u.x - x * u.z, x * u.y - y * u.x}; }
    float length() const;
    // Unit length; a zero vector stays zero.
    void normalize();

    // With this vector as a plane normal: where the segment start + t*dir, 0 < t <= 1, meets the plane
    // through planePoint. False (out untouched) when |n . dir| < 0.00001 or t is outside (0, 1].
    bool intersectSegment(const Vec3f& start, const Vec3f& dir, const Vec3f& planePoint, Vec3f& out) const;
    // The same with the coarser parallel threshold 0.0003.
    bool intersectSegmentCoarse(const Vec3f& start, const Vec3f& dir, const Vec3f& planePoint, Vec3f& out) const;
    // Turns the vector away from itself by two angles (radians), keeping its entry length as scale.
    Vec3f& deflect(float a1, float a2);

    Vec3f operator+(const Vec3f& u) const { return plus(u); }
    Vec3f operator-(const Vec3f& u) const { return minus(u); }
    Vec3f operator-() const { return negated(); }
    Vec3f operator*(float s) const { return times(s); }
    Vec3f& operator+=(const Vec3f& u) { return addInPlace(u); }
    Vec3f& operator-=(const Vec3f& u) { return subtractInPlace(u); }
    Vec3f& operator*=(float s) { return scaleInPlace(s); }
    bool operator==(const Vec3f&) const = default;
};
static_assert(sizeof(Vec3f) == 3 * sizeof(float), "arrays of Vec3f are contiguous float triples");

struct Vec3d {
    double x = 0.0, y = 0.0, z = 0.0;

    constexpr Vec3d() = default;
    constexpr Vec3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    Vec3d& set(double x_, double y_, double z_)
    {
        x = x_;
        y = y_;
        z = z_;
        return *this;
    }
    Vec3d& setFromFloat(const Vec3f& v) { return set(v.x, v.y, v.z); }
    Vec3f& toFloat(Vec3f& out) const { return out.set(float(x), float(y), float(z)); }
    Vec3f toFloat() const { return {float(x), float(y), float(z)}; }

    Vec3d plus(const Vec3d& u) const { return {x + u.x, y + u.y, z + u.z}; }
    Vec3d minus(const Vec3d& u) const { return {x - u.x, y - u.y, z - u.z}; }
    Vec3d negated() const { return {0.0 - x, 0.0 - y, 0.0 - z}; }
    Vec3d times(double s) const { return {x * s, y * s, z * s}; }
    Vec3d dividedBy(double s) const { return {x / s, y / s, z / s}; }
    Vec3d mulComponents(const Vec3d& u) const { return {x * u.x, y * u.y, z * u.z}; }
    Vec3d& addInPlace(const Vec3d& u) { return set(x + u.x, y + u.y, z + u.z); }
    Vec3d& subtractInPlace(const Vec3d& u) { return set(x - u.x, y - u.y, z - u.z); }
    Vec3d& scaleInPlace(double s) { return set(x * s, y * s, z * s); }
    double dot(const Vec3d& u) const { return x * u.x + y * u.y + z * u.z; }
    Vec3d cross(const Vec3d& u) const { return {y * u.z - z * u.y, z * u.x - x * u.z, x * u.y - y * u.x}; }
    double length() const;
    // Divided by the length; a zero vector gives a zero vector rather than NaNs.
    Vec3d normalized() const;
    Vec3d& normalize() { return *this = normalized(); }
    bool equals(const Vec3d& u) const { return x == u.x && y == u.y && z == u.z; }
    bool notEquals(const Vec3d& u) const { return !equals(u); }
    // Component-wise <=, the grid bounds test.
    bool allLessOrEqual(const Vec3d& u) const { return x <= u.x && y <= u.y && z <= u.z; }

    Vec3d operator+(const Vec3d& u) const { return plus(u); }
    Vec3d operator-(const Vec3d& u) const { return minus(u); }
    Vec3d operator-() const { return negated(); }
    Vec3d operator*(double s) const { return times(s); }
    Vec3d& operator+=(const Vec3d& u) { return addInPlace(u); }
    Vec3d& operator-=(const Vec3d& u) { return subtractInPlace(u); }
    Vec3d& operator*=(double s) { return scaleInPlace(s); }
    bool operator==(const Vec3d& u) const { return equals(u); }
};

// One component by its index: 0 is x, 1 is y, 2 is z.
inline float axis(const Vec3f& v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }
inline double axis(const Vec3d& v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }
