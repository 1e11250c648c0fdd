// Box queries on a generated two-room map: ramp, steps, ceiling, corners, push-out, other players, and fast
// boxes thrown at the walls.
#include "core/gl_texture.h"
#include "support/scratch_dir.h"
#include "support/world/thrown_boxes.h"
#include "tools/mkdata/maps/map_fixtures.h"
#include "world/collision.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

class BoxQueries : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scratch_ = new testsupport::ScratchDir("vt_box_queries_test");
        const fs::path dir = scratch_->path() / "data" / "map";
        fs::create_directories(dir);
        facts_ = new mapgen::MapFixtureFacts(mapgen::writeTwoRooms(dir, "deux"));
        room_ = new mapgen::MapFixtureFacts(mapgen::writeBoxRoom(dir, "salle"));
    }
    static void TearDownTestSuite()
    {
        delete facts_;
        delete room_;
        delete scratch_;
    }
    static void load(WorldMap& map, const mapgen::MapFixtureFacts& f)
    {
        map.addWad(f.wadPath.string());
        map.load(f.bspPath.string());
    }
    struct Move {
        bool hit = false, onGround = false, hitCeiling = false, stepped = false;
        Vec3f to;
    };
    static Move collide(WorldMap& map, int size, const Vec3f& from, const Vec3f& to, const std::vector<NearbyPlayer>& nearby = {})
    {
        Move m;
        m.to = to;
        m.hit = map.collideWithBoxes(size, m.onGround, m.hitCeiling, m.stepped, nearby, from, m.to);
        return m;
    }
    static testsupport::ScratchDir* scratch_;
    static mapgen::MapFixtureFacts* facts_;
    static mapgen::MapFixtureFacts* room_;
};

testsupport::ScratchDir* BoxQueries::scratch_ = nullptr;
mapgen::MapFixtureFacts* BoxQueries::facts_ = nullptr;
mapgen::MapFixtureFacts* BoxQueries::room_ = nullptr;

} // namespace

TEST_F(BoxQueries, FreeMoveTouchesNothing)
{
    WorldMap map;
    load(map, *facts_);
    ASSERT_NE(map.faceGrid, nullptr);
    const Move m = collide(map, HullStanding, {100, 100, 31}, {110, 105, 31});
    EXPECT_FALSE(m.hit || m.onGround || m.hitCeiling || m.stepped);
    EXPECT_EQ(m.to, Vec3f(110, 105, 31));
    EXPECT_FALSE(collide(map, HullStanding, {100, 100, 31}, {100, 100, 31}).hit);
    // A NaN or absurdly long move leaves the box where it was.
    EXPECT_EQ(collide(map, HullStanding, {100, 100, 31}, {std::nanf(""), 100, 31}).to, Vec3f(100, 100, 31));
    EXPECT_EQ(collide(map, HullStanding, {100, 100, 31}, {1e30f, 100, 31}).to, Vec3f(100, 100, 31));
}

TEST_F(BoxQueries, RampStepsCeilingAndCorner)
{
    WorldMap map;
    load(map, *facts_);
    // The 30-degree ramp (x 256..464 in room A, rising toward +x): ground, and the move follows the slope.
    const Move ramp = collide(map, HullStanding, {230, 384, 30.5f}, {250, 384, 30.5f});
    EXPECT_TRUE(ramp.hit);
    EXPECT_TRUE(ramp.onGround);
    EXPECT_FALSE(ramp.stepped);
    EXPECT_GT(ramp.to.z, 31);
    EXPECT_NEAR(ramp.to.x, 250, 0.5f);

    // Risers in room B at x = 700: the 15-unit one can be stepped onto, the 25-unit one cannot.
    const Move low = collide(map, HullStanding, {675, 128, 30.2f}, {690, 128, 30.2f});
    EXPECT_TRUE(low.hit);
    EXPECT_TRUE(low.stepped);
    EXPECT_NEAR(low.to.x, 700 - 17 - 0.1f, 0.01f);
    const Move high = collide(map, HullStanding, {675, 384, 30.2f}, {690, 384, 30.2f});
    EXPECT_TRUE(high.hit);
    EXPECT_FALSE(high.stepped);
    EXPECT_NEAR(high.to.x, 700 - 17 - 0.1f, 0.01f);
    // Crouching fits under nothing lower here, but steps the same way.
    EXPECT_TRUE(collide(map, HullCrouching, {675, 128, 19.2f}, {690, 128, 19.2f}).stepped);

    // Ceiling of room A at z = 256.
    const Move up = collide(map, HullStanding, {100, 100, 200}, {100, 100, 240});
    EXPECT_TRUE(up.hitCeiling);
    EXPECT_NEAR(up.to.z, 256 - 30 - 0.1f, 0.01f);

    // Into the corner of room A at (0, 0): stops 0.1 from both walls.
    const Move corner = collide(map, HullStanding, {40, 40, 31}, {-10, -10, 31});
    EXPECT_TRUE(corner.hit);
    EXPECT_NEAR(corner.to.x, 17.1f, 0.05f);
    EXPECT_NEAR(corner.to.y, 17.1f, 0.05f);
}

TEST_F(BoxQueries, PushOutAndOverlap)
{
    WorldMap map;
    load(map, *room_);
    // Sunk 10 units into the floor, on the seam of two floor tiles (x = 256): out on top, 0.1 above.
    const Vec3f out = map.getOutCollBox(HullStanding, {256, 100, 20});
    EXPECT_NEAR(out.z, 30.1f, 1e-4);
    EXPECT_EQ(out.x, 256);
    EXPECT_FALSE(map.inBoxes(HullStanding, out, {}));
    const Vec3f small = map.getOutCollBox(HullSmall, {300, 300, 2});
    EXPECT_NEAR(small.z, 5.1f, 1e-4);
    // Within 0.1 of the floor hull's top counts as outside; 0.2 inside.
    EXPECT_FALSE(map.inBoxes(HullStanding, {100, 100, 29.95f}, {}));
    EXPECT_TRUE(map.inBoxes(HullStanding, {100, 100, 29.8f}, {}));
    // A point outside the grid with no lookup since the load: nothing to push against.
    WorldMap fresh;
    load(fresh, *room_);
    EXPECT_EQ(fresh.getOutCollBox(HullStanding, {5000, 5000, 5000}), Vec3f(5000, 5000, 5000));
}

TEST_F(BoxQueries, OtherPlayersBlockAndTheNearbyListFiltersThem)
{
    WorldMap map;
    load(map, *room_);
    const std::vector<NearbyPlayer> one{{200, 100, 31, 0}};
    EXPECT_TRUE(map.inBoxes(HullStanding, {230, 100, 31}, one));
    EXPECT_FALSE(map.inBoxes(HullStanding, {240, 100, 31}, one));
    EXPECT_FALSE(map.inBoxes(HullStanding, {230, 100, 31}, {}));
    // Walking into a standing player stops at its prism (a vertex at x = 183), 0.1 short.
    const Move m = collide(map, HullStanding, {150, 100, 31}, {190, 100, 31}, one);
    EXPECT_TRUE(m.hit);
    EXPECT_NEAR(m.to.x, 183 - 17 - 0.1f, 0.01f);
    // A crouching player (38 high, centred 19 above the floor) can be passed over.
    const std::vector<NearbyPlayer> low{{200, 100, 19, 1}};
    EXPECT_FALSE(map.inBoxes(HullStanding, {200, 100, 19 + 19 + 30 + 1}, low));
    EXPECT_TRUE(map.inBoxes(HullStanding, {200, 100, 19 + 19 + 30 - 1}, low));

    std::vector<PlayerBody> players(5);
    players[0].position = {0, 0, 0};
    players[1].position = {199, 0, 0};        // near
    players[2].position = {200, 0, 0};        // exactly 200: not near
    players[3].position = {0, 50, 0};
    players[3].dead = true;                   // dead
    players[4].position = {10, 10, 10};
    players[4].crouching = true;
    std::vector<NearbyPlayer> out{{1, 2, 3, 0}}; // appended to, not cleared
    collectNearbyPlayers(players, 0, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1].x, 199);
    EXPECT_EQ(out[2].crouching, 1);
    collectNearbyPlayers(players, 7, out); // no such local player
    EXPECT_EQ(out.size(), 3u);
}

TEST_F(BoxQueries, FastBoxesThrownAtEveryWallStayInside)
{
    WorldMap map;
    load(map, *room_);
    // The box room: air 0..1024 x 0..1024 x 0..256.
    const auto inside = [](const Vec3f& p, const Vec3d& half) {
        return p.x >= half.x - 0.01 && p.x <= 1024 - half.x + 0.01 && p.y >= half.y - 0.01 && p.y <= 1024 - half.y + 0.01 &&
               p.z >= half.z - 0.01 && p.z <= 256 - half.z + 0.01;
    };
    for (int size = 0; size < 3; ++size) {
        const Vec3d half = kHullBoxes[size] * 0.5;
        const auto bad = testworld::throwBoxes(map, static_cast<HullSize>(size), {512, 512, 128}, 24,
                                               [&](const Vec3f& p) { return inside(p, half); });
        EXPECT_EQ(bad, "") << "size " << size;
    }

    WorldMap two;
    load(two, *facts_);
    for (const Vec3f& spawn : two.spawnsGign) {
        const auto bad = testworld::throwBoxes(two, HullStanding, spawn, 12, [&](const Vec3f& p) { return two.findLeaf(p) != 0; });
        EXPECT_EQ(bad, "");
    }
}

TEST_F(BoxQueries, HullsAreBuiltByTheQueriesThatNeedThemAndEqualTheirFacesExpansion)
{
    WorldMap map;
    load(map, *facts_);
    auto builtCount = [&](int size) {
        int n = 0;
        for (const auto& s : map.surfaces)
            n += s && s->hulls.built(size) ? 1 : 0;
        return n;
    };
    for (int size = 0; size < 3; ++size)
        EXPECT_EQ(builtCount(size), 0) << size;
    // A query builds the standing hulls of its cell's surfaces, and no others.
    EXPECT_TRUE(collide(map, HullStanding, {100, 100, 31}, {100, 100, 20}).hit);
    const FaceGrid::Cell* cell = map.faceGrid->cellNear({100, 100, 20});
    ASSERT_NE(cell, nullptr);
    EXPECT_GT(builtCount(0), 0);
    EXPECT_LE(static_cast<std::size_t>(builtCount(0)), cell->size());
    EXPECT_EQ(builtCount(1) + builtCount(2), 0);
    // Every hull, however it is reached, is the expansion of its face, element for element, built once.
    map.buildFaceHulls();
    int compared = 0;
    for (const auto& s : map.surfaces) {
        for (int size = 0; size < 3; ++size) {
            const CollisionHull* h = map.faceHull(*s, size);
            ASSERT_EQ(h, s->hulls.built(size));
            const CollisionHull fresh = buildFaceHull(map.faceToPolygon(*s), kHullBoxes[size]);
            if (!h) {
                EXPECT_EQ(fresh.faceCount(), 0u);
                continue;
            }
            ASSERT_EQ(h->faceCount(), fresh.faceCount());
            for (std::size_t f = 0; f < h->faceCount(); ++f)
                ASSERT_EQ(h->face(f), fresh.face(f));
            EXPECT_EQ(h->mins, fresh.mins);
            EXPECT_EQ(h->maxs, fresh.maxs);
            ++compared;
        }
    }
    EXPECT_GT(compared, 100);
}

TEST_F(BoxQueries, AnEntryNamingNoFaceIsSkippedAndReportedOnTheConsole)
{
    WorldMap map;
    load(map, *facts_);
    std::vector<std::pair<std::string, int>> lines;
    map.console = [&](const char* text, int colour) { lines.emplace_back(text, colour); };
    // The face list changes under the grid: every floor face of room A is gone.
    const Vec3f at(100, 100, 30.5f);
    const Move before = collide(map, HullStanding, at, {100, 100, 20});
    ASSERT_TRUE(before.onGround);
    for (auto& s : map.surfaces)
        if (s && s->vertexCount > 2 && std::fabs(s->plane.normal.z) > 0.99f && std::fabs(s->plane.dist) < 1)
            s.reset();
    const Move after = collide(map, HullStanding, at, {100, 100, 20});
    EXPECT_FALSE(after.onGround);
    EXPECT_FALSE(map.inBoxes(HullStanding, {100, 100, 20}, {}));
    map.getOutCollBox(HullStanding, {100, 100, 20});
    auto count = [&](const std::string& text) {
        return std::count_if(lines.begin(), lines.end(), [&](auto& l) { return l.first == text && l.second == 2; });
    };
    EXPECT_GT(count("collideWithBoxes: erreur lecture face"), 0);
    EXPECT_GT(count("inBoxes: erreur lecture face"), 0);
    EXPECT_GT(count("getOutCollBox: erreur lecture face"), 0);
}
