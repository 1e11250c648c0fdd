// The world's face on the current map: a map loaded by name, a view drawn as the viewer's in-game world pass
// draws it, and the collision queries answering for that map.
#include "core/exceptions.h"
#include "tests/support/world_viewer/world_viewer.h"
#include "tools/mkdata/maps/map_fixtures.h"
#include "world/current_map_for_tests.h"
#include "world/world.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr int kW = 160, kH = 120;

// Standing in room B, looking down at open floor.
Camera floorView() { return viewer::lookAt({1100, 100, 120}, {1050, 160, 0}); }

std::vector<uint8_t> drawThroughTheFace(const Camera& cam)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    world::setViewport(kW, kH);
    glMatrixMode(GL_MODELVIEW);
    cam.view.load();
    world::drawView(cam, 0.f);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    return viewer::readPixels(kW, kH);
}

std::array<GLdouble, 16> projection()
{
    std::array<GLdouble, 16> m{};
    glGetDoublev(GL_PROJECTION_MATRIX, m.data());
    return m;
}

} // namespace

TEST(WorldFace, LoadsByNameDrawsTheViewAndAnswersQueriesOnThatMap)
{
    viewer::GlWindow gl(kW, kH);
    const fs::path saved = fs::current_path();
    const fs::path dir = saved / "face";
    fs::remove_all(dir);
    fs::create_directories(dir / "data" / "map");
    fs::current_path(dir);
    mapgen::writeTwoRooms(dir / "data" / "map", "deux");

    EXPECT_THROW(world::loadMap("../map/deux", false), basic_exception);
    EXPECT_FALSE(world::mapLoaded());
    world::loadMap("deux", false);
    ASSERT_TRUE(world::mapLoaded());

    // The face draws what the viewer's frame draws without the see-through entities.
    const Camera cam = floorView();
    const std::vector<uint8_t> face = drawThroughTheFace(cam);
    viewer::FrameOptions o;
    o.transparent = false;
    viewer::drawFrame(world::testing::currentMap(), cam, kW, kH, o);
    const std::vector<uint8_t> reference = viewer::readPixels(kW, kH);
    EXPECT_EQ(face, reference);
    const uint8_t* centre = &face[(static_cast<std::size_t>(kH / 2) * kW + kW / 2) * 3];
    EXPECT_GT(centre[0] + centre[1] + centre[2], 20); // the floor, not the clear colour

    // Queries: the eye stands in open space above the floor the view showed.
    const Vec3f eye{1100, 100, 120};
    EXPECT_NE(world::leafOf(eye), 0);
    EXPECT_NE(world::contentsAt(eye), -2);
    const TraceHit down = world::traceLine(eye, {0, 0, -500});
    ASSERT_TRUE(down.hit);
    EXPECT_LT(down.point.z, eye.z);
    EXPECT_GT(down.point.z, eye.z - 500);
    const world::BoxMove fall = world::moveBox(HullStanding, eye, {1100, 100, -400});
    EXPECT_TRUE(fall.onGround);
    EXPECT_GT(fall.position.z, down.point.z);
    EXPECT_FALSE(world::boxBlocked(HullStanding, eye));
    EXPECT_EQ(world::leafOf({1e6f, 1e6f, 1e6f}), 0); // outside the map: the solid leaf

    world::releaseGpu();
    fs::current_path(saved);
    fs::remove_all(dir);
}

TEST(WorldFace, ZoomNarrowsTheViewAtOnceAndTheNextViewportKeepsTheAngle)
{
    viewer::GlWindow gl(kW, kH);
    world::setZoom(1);
    world::setViewport(kW, kH);
    const auto wide = projection();
    ASSERT_GT(wide[0], 0.5); // a projection was read back

    // At once: twice the magnification on both axes, depth mapped as before (the near plane stays at 1).
    world::setZoom(2);
    EXPECT_DOUBLE_EQ(world::zoom(), 2.0);
    const auto zoomed = projection();
    EXPECT_NEAR(zoomed[0], 2 * wide[0], 1e-5);
    EXPECT_NEAR(zoomed[5], 2 * wide[5], 1e-5);
    EXPECT_NEAR(zoomed[10], wide[10], 1e-5);
    EXPECT_NEAR(zoomed[14], wide[14], 1e-5);

    // The next frame's viewport shows the same angle of view with the zoom as its near plane.
    world::setViewport(kW, kH);
    const auto next = projection();
    EXPECT_NEAR(next[0], zoomed[0], 1e-5);
    EXPECT_NEAR(next[5], zoomed[5], 1e-5);
    EXPECT_GT(std::abs(next[14] - zoomed[14]), 0.5);

    world::setZoom(1);
    EXPECT_NEAR(projection()[0], wide[0], 1e-5);
    EXPECT_DOUBLE_EQ(world::zoom(), 1.0);
}
