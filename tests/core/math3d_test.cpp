// Vectors, matrices and the camera as tables of cases against hand-computed results.
#include "core/math_globals.h"
#include "core/math_util.h"
#include "core/matrix4f.h"
#include "core/vec3.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks each component within tol and tags any failure with what; a tol of 0 passes only on exact
// equality.
void expectNear(const Vec3f& a, const Vec3f& b, float tol, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

TEST(Math, RoundHalfUpAndRandomFloat)
{
    // Halves round toward plus infinity, so 2.5 gives 3 and -2.5 gives -2. Values beyond int range
    // saturate to INT32_MAX or INT32_MIN, and NaN gives 0.
    const struct { double x; int expected; } rounds[] = {
        {0.49999, 0}, {0.5, 1}, {-0.5, 0}, {-0.6, -1}, {2.5, 3}, {-2.5, -2}, {7.0, 7}, {1e30, INT32_MAX}, {-1e30, INT32_MIN}, {NAN, 0}};
    for (auto c : rounds)
        EXPECT_EQ(roundHalfUp(c.x), c.expected) << c.x;

    // Equal bounds leave no range, so the bound itself comes back.
    EXPECT_EQ(randomFloat(3, 3), 3.0f);
    // A draw of 0 maps to the low bound and a draw of 32767 to the high bound, so both ends of
    // [min, max] can be reached.
    EXPECT_EQ(randomFloatFromDraw(-2.0f, 5.0f, 0), -2.0f);
    EXPECT_EQ(randomFloatFromDraw(-2.0f, 5.0f, 32767), 5.0f);
    // A thousand real draws check that the range is inclusive and never exceeded.
    for (int i = 0; i < 1000; ++i) {
        const float r = randomFloat(10.0f, 20.0f);
        ASSERT_GE(r, 10.0f);
        ASSERT_LE(r, 20.0f);
    }
}

TEST(Math, VectorOperations)
{
    // A zero-length vector has no direction; normalizing it must leave zero rather than divide by
    // zero.
    Vec3f zero;
    zero.normalize();
    EXPECT_EQ(zero, Vec3f(0, 0, 0));
    Vec3f v(3, 0, 4);
    EXPECT_FLOAT_EQ(v.length(), 5.0f);
    // The length is 5, so (3, 0, 4) becomes (0.6, 0, 0.8).
    v.normalize();
    expectNear(v, {0.6f, 0.0f, 0.8f}, 1e-6f, "normalize");
    expectNear(Vec3f(1, 0, 0).cross({0, 1, 0}), {0, 0, 1}, 0, "x cross y");
    expectNear(Vec3f(1, 2, 3).dividedBy(2.0f), {0.5f, 1.0f, 1.5f}, 0, "dividedBy");
    EXPECT_EQ(Vec3d().normalized(), Vec3d()) << "zero vector gives zero, not NaN";
    EXPECT_TRUE(Vec3d(1, 2, 3).allLessOrEqual({1, 2, 3}));
    EXPECT_FALSE(Vec3d(1, 2, 3.5).allLessOrEqual({1, 2, 3}));
    EXPECT_EQ(Vec3d(1, -2, 3).negated(), Vec3d(-1, 2, -3));
}

// The segment runs from start to start + dir and hits when its parameter t is in (0, 1]. For
// example, start z = -10 with dir z = 20 gives t = 0.5, which is (1, 2, 0).
TEST(Math, IntersectSegment)
{
    const Vec3f up(0, 0, 1);
    const Vec3f planePoint(0, 0, 0);
    // In the fine test, a plane-normal component of dir at 0.00001 still counts as crossing, while
    // 0.0000099 counts as parallel. The coarse test treats 0.0002 as parallel.
    const struct {
        const char* name;
        Vec3f start, dir;
        bool coarse, hit;
        Vec3f at;
    } cases[] = {
        {"crosses the plane", {1, 2, -10}, {0, 0, 20}, false, true, {1, 2, 0}},
        {"from above, both sides accepted", {0, 0, 10}, {4, 0, -20}, false, true, {2, 0, 0}},
        {"end exactly on the plane", {0, 0, -10}, {0, 0, 10}, false, true, {0, 0, 0}},
        {"start on the plane", {0, 0, 0}, {0, 0, 5}, false, false, {}},
        {"stops short (t > 1)", {0, 0, -10}, {0, 0, 5}, false, false, {}},
        {"points away (t < 0)", {0, 0, -10}, {0, 0, -5}, false, false, {}},
        {"parallel", {0, 0, -10}, {5, 0, 0}, false, false, {}},
        {"d equal to eps is not parallel", {0, 0, -0.000005f}, {1, 0, 0.00001f}, false, true, {0.5f, 0, 0}},
        {"d just below eps is parallel", {0, 0, -0.000005f}, {1, 0, 0.0000099f}, false, false, {}},
        {"fine eps hits where coarse says parallel", {0, 0, -0.0001f}, {1, 0, 0.0002f}, false, true, {0.5f, 0, 0}},
        {"coarse: below its eps is parallel", {0, 0, -0.0001f}, {1, 0, 0.0002f}, true, false, {}},
        {"coarse: above its eps hits", {0, 0, -10}, {0, 0, 20}, true, true, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        // The -7 sentinel shows that a miss leaves out untouched.
        Vec3f out(-7, -7, -7);
        const bool hit = c.coarse ? up.intersectSegmentCoarse(c.start, c.dir, planePoint, out)
                                  : up.intersectSegment(c.start, c.dir, planePoint, out);
        EXPECT_EQ(hit, c.hit) << c.name;
        expectNear(out, c.hit ? c.at : Vec3f(-7, -7, -7), 1e-3f, c.name);
    }
}

// Angles are in degrees and positive turns are counterclockwise, so z by 90 maps x to y.
TEST(Math, Rotations)
{
    const struct {
        char axis;
        float degrees;
        Vec3f in, out;
    } cases[] = {
        {'z', 90, {1, 0, 0}, {0, 1, 0}},   {'z', 90, {0, 1, 0}, {-1, 0, 0}}, {'z', -90, {1, 0, 0}, {0, -1, 0}},
        {'x', 90, {0, 1, 0}, {0, 0, 1}},   {'y', 90, {0, 0, 1}, {1, 0, 0}},  {'y', 180, {1, 0, 0}, {-1, 0, 0}},
        {'x', 0, {1, 2, 3}, {1, 2, 3}},    {'z', 45, {1, 0, 0}, {0.70710678f, 0.70710678f, 0}},
    };
    for (const auto& c : cases) {
        Matrix4f m;
        if (c.axis == 'x')
            m.setRotationX(c.degrees);
        else if (c.axis == 'y')
            m.setRotationY(c.degrees);
        else
            m.setRotationZ(c.degrees);
        // A pure rotation is orthonormal, so its transpose is its inverse.
        expectNear(m.transformPoint(c.in), c.out, 1e-6f, "rotation");
        // The transposed rotation undoes it.
        expectNear(m.transposedRotate(c.out), c.in, 1e-6f, "transposedRotate");
    }
}

TEST(Math, MatrixProductTranslateAndTranspose)
{
    Matrix4f rz, t, product;
    rz.setRotationZ(90);
    t.translate(10, 0, 0);
    EXPECT_EQ(t.m[12], 10.0f);
    // Rz * T translates (1,0,0) to (11,0,0), then rotates it to (0,11,0).
    rz.multiply(product, t); // rotate after translating
    expectNear(product.transformPoint({1, 0, 0}), {0, 11, 0}, 1e-5f, "Rz * T");
    // An in-place translate must equal multiplying by T on the right.
    Matrix4f inPlace = rz;
    inPlace.translate(10, 0, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(inPlace.m[i], product.m[i], 1e-6f) << i;
    // Squaring a 90 degree turn gives 180, so x maps to -x; this only holds if the product is safe
    // when out is also an input.
    rz.multiply(rz, rz); // out aliases both operands
    expectNear(rz.transformPoint({1, 0, 0}), {-1, 0, 0}, 1e-6f, "aliased product");
    Matrix4f tr;
    product.transposed(tr);
    // The translation sits in m[12], so transposing moves it to m[3].
    EXPECT_EQ(tr.m[3], product.m[12]);
    EXPECT_EQ(tr.m[1], product.m[4]);
    // getRight and getUp read rows 0 and 1, which are strided by 4 in this layout.
    expectNear(product.getRight(), {product.m[0], product.m[4], product.m[8]}, 0, "right");
    expectNear(product.getUp(), {product.m[1], product.m[5], product.m[9]}, 0, "up");
}

// The view maps world points to eye space: the camera position maps to the origin, and a camera at
// (10,0,0) with no angles maps (11,2,3) to (1,2,3).
TEST(Math, CameraUpdateView)
{
    const struct {
        Vec3f pos, angles, world, eye;
    } cases[] = {
        {{388, 545, -73}, {0, 0, 90}, {388, 545, -73}, {0, 0, 0}},
        {{388, 545, -73}, {-90, 0, 35}, {388, 545, -73}, {0, 0, 0}},
        {{0, 0, 0}, {0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
        {{10, 0, 0}, {0, 0, 0}, {11, 2, 3}, {1, 2, 3}},
        // Rx then Rz: the z rotation turns the world first, then x tilts it.
        {{0, 0, 0}, {90, 0, 90}, {1, 0, 0}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        Camera cam(c.pos.x, c.pos.y, c.pos.z, c.angles.x, c.angles.y, c.angles.z);
        cam.updateView();
        expectNear(cam.view.transformPoint(c.world), c.eye, 1e-3f, "updateView");
    }
    Camera cam;
    cam.rotate({0, 0, 350});
    cam.rotate({0, 0, 20});
    // Rotations add raw, so 350 + 20 gives 370, not 10.
    EXPECT_FLOAT_EQ(cam.yaw(), 370.0f) << "angles do not wrap";
    cam.setPosition({1, 2, 3});
    EXPECT_EQ(cam.position(), Vec3f(1, 2, 3));
}

// The angles are in radians and the length is kept. For (2,0,0), v x up is (0,-2,0), and v x (v x
// up) points to -z. A v along plus or minus z is parallel to up, so the x axis is crossed instead:
// (0,0,5) x (1,0,0) = (0,5,0).
TEST(Math, Deflect)
{
    const struct {
        const char* name;
        Vec3f in;
        float a1, a2;
        Vec3f out;
    } cases[] = {
        {"no angles, unchanged", {3, 4, 0}, 0, 0, {3, 4, 0}},
        {"a1 turns toward v x up", {2, 0, 0}, float(M_PI / 2), 0, {0, -2, 0}},
        {"a2 turns toward v x (v x up)", {2, 0, 0}, 0, float(M_PI / 2), {0, 0, -2}},
        {"along z uses the x axis", {0, 0, 5}, float(M_PI / 2), 0, {0, 5, 0}},
        {"along -z too", {0, 0, -1}, float(M_PI / 2), 0, {0, -1, 0}},
    };
    for (const auto& c : cases) {
        Vec3f v = c.in;
        v.deflect(c.a1, c.a2);
        expectNear(v, c.out, 1e-5f, c.name);
    }
}

// The globals are corrupted first so that initMathGlobals must really reset them, not just leave
// their start values in place.
TEST(Math, GlobalsStartAsIdentityAndAxes)
{
    viewWeaponMatrix.m[5] = 9;
    unitAxes[1].set(0, 0, 0);
    initMathGlobals();
    EXPECT_EQ(viewWeaponMatrix.m[5], 1.0f);
    EXPECT_EQ(unitAxes[1], Vec3f(0, 1, 0));
    // z x x = y holds only for a right-handed set of axes.
    EXPECT_EQ(unitAxes[2].cross(unitAxes[0]), unitAxes[1]);
    // The diagonal of a 4x4 matrix is indices 0, 5, 10 and 15, which are exactly those with i % 5
    // == 0.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(viewEffectsMatrix.m[i], i % 5 == 0 ? 1.0f : 0.0f);
}

} // namespace
