// Segment and sphere traces, the slide move and the ladder test, over hand-made faces and a generated map.
#include "core/gl_texture.h"
#include "support/scratch_dir.h"
#include "support/world/world_chains.h"
#include "tools/mkdata/maps/map_fixtures.h"
#include "world/traces.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A floor (0..100)^2 at z = 0 facing up, a sky face at z = 200 facing down, a "{grille" wall at x = 60 facing
// -x, a non-collidable floor at z = -50 (x 200..300), and a floor far below at z = -14200.
struct TraceWorld {
    WorldMap map;
    TraceWorld()
    {
        testworld::addFace(map, "dalle", {{0, 0, 0}, {0, 100, 0}, {100, 100, 0}, {100, 0, 0}});
        testworld::addFace(map, "sky", {{0, 0, 200}, {100, 0, 200}, {100, 100, 200}, {0, 100, 200}});
        testworld::addFace(map, "{grille", {{60, 0, 0}, {60, 0, 100}, {60, 100, 100}, {60, 100, 0}});
        testworld::addFace(map, "bois", {{200, 0, -50}, {200, 100, -50}, {300, 100, -50}, {300, 0, -50}}, false);
        testworld::addFace(map, "beton", {{0, 0, -14200}, {0, 1e5f, -14200}, {1e5f, 1e5f, -14200}, {1e5f, 0, -14200}});
    }
};

} // namespace

TEST(Traces, SegmentTable)
{
    TraceWorld w;
    EXPECT_EQ(w.map.surfaces[0]->frontNormal, Vec3f(0, 0, 1));
    struct Row {
        const char* what;
        Vec3f start, delta;
        bool lineHit, lineSky;
        float lineDistance;
        bool rayHit;
        float rayDistance;
    };
    const Row rows[] = {
        {"start on the plane", {50, 50, 0}, {0, 0, -10}, false, false, 10, false, 0},
        {"0.001 in front", {50, 50, 0.001f}, {0, 0, -10}, true, false, 0.001f, true, 0.001f},
        {"0.001 behind", {50, 50, -0.001f}, {0, 0, -10}, false, false, 10, false, 0},
        {"beside the face", {150, 50, 10}, {0, 0, -20}, false, false, 20, false, 0},
        {"plane out of reach", {50, 50, 30}, {0, 0, -20}, false, false, 20, false, 0},
        {"sky face", {50, 50, 150}, {0, 0, 100}, true, true, 50, false, 0},
        {"see-through face", {20, 50, 10}, {80, 0, 0}, false, false, 80, false, 0},
        {"non-collidable face: only traceRay", {250, 50, -40}, {0, 0, -20}, false, false, 20, true, 10},
        {"beyond the reach", {50, 50, 14190 - 14200}, {0, 0, -20000}, false, false, 20000, false, 0},
        {"inside the reach", {50, 50, 14180 - 14200}, {0, 0, -20000}, true, false, 14180, true, 14180},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const TraceHit line = w.map.traceLine(r.start, r.delta);
        EXPECT_EQ(line.hit != 0, r.lineHit);
        EXPECT_EQ(line.sky != 0, r.lineSky);
        EXPECT_NEAR(line.distance, r.lineDistance, 0.01f);
        const Vec3f lineEnd = r.lineHit ? r.start + r.delta * (r.lineDistance / r.delta.length()) : r.start + r.delta;
        EXPECT_NEAR((line.point - lineEnd).length(), 0, 0.01f);
        EXPECT_EQ(line.normal, r.lineHit ? Vec3f(0, 0, r.lineSky ? -1.0f : 1.0f) : Vec3f());

        const TraceHit ray = w.map.traceRay(r.start, r.delta, 5);
        EXPECT_EQ(ray.hit != 0, r.rayHit);
        EXPECT_EQ(ray.sky, 0);
        EXPECT_NEAR(ray.distance, r.rayDistance, 0.01f);
        const Vec3f rayEnd = r.rayHit ? r.start + r.delta * (r.rayDistance / r.delta.length()) : r.start;
        EXPECT_NEAR((ray.point - rayEnd).length(), 0, 0.01f);
    }
    // n = 0: nothing traced, the start and the length of the move.
    const TraceHit none = w.map.traceRay({50, 50, 10}, {0, 0, -20}, 0);
    EXPECT_FALSE(none.hit);
    EXPECT_EQ(none.point, Vec3f(50, 50, 10));
    EXPECT_FLOAT_EQ(none.distance, 20);
}

TEST(Traces, FaceHelpers)
{
    TraceWorld w;
    const WorldSurface& floor = *w.map.surfaces[0];
    EXPECT_TRUE(pointInFace({50, 50, 0}, floor));
    EXPECT_TRUE(pointInFace({0.0001f, 50, 0}, floor));
    EXPECT_FALSE(pointInFace({101, 50, 0}, floor));
    // Points on a diagonal edge see its two ends in opposite directions: a dot product rounded past -1
    // must not turn the angle sum into NaN (which would let a shot through the seam of two faces).
    WorldMap m;
    const WorldSurface& tri = testworld::addFace(m, "dalle", {{0, 0, 0}, {0, 100, 0}, {100, 0, 0}});
    int inside = 0;
    for (int i = 1; i < 400; ++i) {
        const float t = static_cast<float>(i) / 400;
        inside += pointInFace({100 * t, 100 - 100 * t, 0}, tri) ? 1 : 0;
    }
    EXPECT_EQ(inside, 399);
    EXPECT_EQ(closestPointOnFaceEdges({150, 50, 0}, floor), Vec3f(100, 50, 0));
    EXPECT_EQ(closestPointOnSegment({0, 0, 0}, {10, 0, 0}, {-5, 3, 0}), Vec3f(0, 0, 0));
    EXPECT_EQ(closestPointOnSegment({0, 0, 0}, {10, 0, 0}, {15, 3, 0}), Vec3f(10, 0, 0));
    EXPECT_FLOAT_EQ(sphereContactDistance({0, 0, 0}, {0, 0, 1}, {0, 0, 10}, 5), 5);
    EXPECT_FLOAT_EQ(sphereContactDistance({0, 0, 0}, {0, 0, 1}, {8, 0, 10}, 5), -1);
    EXPECT_FLOAT_EQ(planeFraction({0, 0, 10}, {0, 0, -20}, {0, 0, 0}, {0, 0, 1}), 0.5f);
    EXPECT_FLOAT_EQ(planeFraction({0, 0, 10}, {1, 0, -0.2f}, {0, 0, 0}, {0, 0, 1}), -1);
}

TEST(Traces, SphereSweepAndSlideMove)
{
    TraceWorld w;
    const float small[3] = {0, 0, -0.009f};
    TraceHit r;
    r.distance = 123;
    w.map.sweepSphere({50, 50, 10}, small, r, 5);
    EXPECT_FALSE(r.hit);
    EXPECT_EQ(r.distance, 123);

    const float down[3] = {0, 0, -20};
    w.map.sweepSphere({30, 50, 10}, down, r, 5);
    EXPECT_TRUE(r.hit);
    EXPECT_NEAR(r.distance, 5, 1e-3);
    EXPECT_EQ(r.normal, Vec3f(0, 0, 1));

    // Too short, and too deep: the start.
    w.map.sphereRadius = 10;
    EXPECT_EQ(w.map.slideMove({30, 50, 20}, {0.04f, 0, 0}, 0), Vec3f(30, 50, 20));
    EXPECT_EQ(w.map.slideMove({30, 50, 20}, {0, 0, -50}, 5), Vec3f(30, 50, 20));
    // No contact: stops 0.05 short.
    const Vec3f free = w.map.slideMove({30, 50, 100}, {10, 0, 0}, 0);
    EXPECT_NEAR(free.x, 39.95f, 1e-4);
    EXPECT_FALSE(w.map.hitWall);
    // Down and along into the floor: slides along it, never below the radius.
    const Vec3f slid = w.map.slideMove({20, 50, 15}, {10, 0, -20}, 0);
    EXPECT_TRUE(w.map.hitWall);
    EXPECT_EQ(w.map.hitNormal, Vec3f(0, 0, 1));
    EXPECT_GE(slid.z, 10 - 0.06f);
    EXPECT_GT(slid.x, 20.5f);
}

TEST(Traces, SlideMoveStopsInACorner)
{
    WorldMap map;
    // Two walls meeting at x = 100, y = 100, facing into the room, and a floor.
    testworld::addFace(map, "brique", {{100, 0, 0}, {100, 100, 0}, {100, 100, 100}, {100, 0, 100}});
    testworld::addFace(map, "brique", {{0, 100, 0}, {0, 100, 100}, {100, 100, 100}, {100, 100, 0}});
    testworld::addFace(map, "dalle", {{0, 0, 0}, {0, 100, 0}, {100, 100, 0}, {100, 0, 0}});
    ASSERT_EQ(map.surfaces[0]->frontNormal, Vec3f(-1, 0, 0));
    ASSERT_EQ(map.surfaces[1]->frontNormal, Vec3f(0, -1, 0));
    map.sphereRadius = 5;
    Vec3f p(80, 80, 50);
    for (int i = 0; i < 20; ++i)
        p = map.slideMove(p, {8, 8, 0}, 0);
    EXPECT_LE(p.x, 95.01f);
    EXPECT_LE(p.y, 95.01f);
    EXPECT_GT(p.x, 90);
    EXPECT_GT(p.y, 90);
}

TEST(Traces, LadderBoxClasses)
{
    struct Row { float a, b, c, d; int cls; };
    const Row rows[] = {{0, 10, 11, 20, 0}, {0, 10, -5, -1, 0}, {0, 10, 0, 10, 1}, {2, 8, 0, 10, 2},
                        {0, 10, 2, 8, 4},   {0, 10, 5, 15, 8},  {0, 10, 10, 20, 8}};
    for (const Row& r : rows)
        EXPECT_EQ(WorldMap::classifyIntervals(r.a, r.b, r.c, r.d), r.cls) << r.a << ' ' << r.b << ' ' << r.c << ' ' << r.d;
    // Equal on x, inside on y, partly overlapping on z.
    EXPECT_EQ(WorldMap::classifyBoxes({0, 2, 0}, {10, 8, 10}, {0, 0, 5}, {10, 10, 15}), 8);
    EXPECT_EQ(WorldMap::classifyBoxes({2, 2, 2}, {8, 8, 8}, {0, 0, 0}, {10, 10, 10}), 2);
    EXPECT_EQ(WorldMap::classifyBoxes({0, 0, 0}, {10, 10, 10}, {0, 0, 11}, {10, 10, 15}), 0);
}

TEST(Traces, GeneratedMapLadderSkyAndGrate)
{
    const testsupport::ScratchDir scratch("vt_traces_test");
    const fs::path dir = scratch.path() / "data" / "map";
    fs::create_directories(dir);
    const auto facts = mapgen::writeTwoRooms(dir, "deux");
    WorldMap map;
    map.addWad((dir / "deux.wad").string());
    map.load((dir / "deux.bsp").string());
    testworld::linkWorldFaces(map);

    // Ladder *1 spans x 0..16: a query box reaching x = 16 touches it, one stopping at 17 does not; huge and
    // NaN positions are clamped rather than converted out of range.
    ASSERT_FALSE(facts.ladderModels.empty());
    EXPECT_TRUE(map.isOnLadder(46, 256, 100));
    EXPECT_FALSE(map.isOnLadder(47.5f, 256, 100));
    EXPECT_FALSE(map.isOnLadder(1e20f, 256, 100));
    EXPECT_FALSE(map.isOnLadder(std::nanf(""), 256, 100));

    // Room B has a sky ceiling at z = 256: traceLine reports it, traceRay passes through.
    const TraceHit up = map.traceLine({1100, 300, 200}, {0, 0, 100});
    EXPECT_TRUE(up.hit);
    EXPECT_TRUE(up.sky);
    EXPECT_NEAR(up.point.z, 256, 0.01f);
    EXPECT_FALSE(map.traceRay({1100, 300, 200}, {0, 0, 100}, 5).hit);
    // Room A's ceiling is not sky.
    const TraceHit upA = map.traceLine({100, 100, 200}, {0, 0, 100});
    EXPECT_TRUE(upA.hit);
    EXPECT_FALSE(upA.sky);
    EXPECT_EQ(upA.normal, Vec3f(0, 0, -1));
    // The transparent "{grille" wall (*3, x 1000..1008) is looked through; the wall of B behind it is hit.
    const TraceHit across = map.traceLine({950, 300, 64}, {300, 0, 0});
    EXPECT_TRUE(across.hit);
    EXPECT_NEAR(across.point.x, 1152, 0.01f);

    // The same traces over the chains the renderer builds for the leaf of the start point.
    map.buildLeafChains({1100, 300, 200});
    const TraceHit leafUp = map.traceLine({1100, 300, 200}, {0, 0, 100});
    EXPECT_TRUE(leafUp.hit);
    EXPECT_TRUE(leafUp.sky);
    EXPECT_NEAR(map.traceLine({950, 300, 64}, {300, 0, 0}).point.x, 1152, 0.01f);
}
