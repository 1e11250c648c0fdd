// Visibility without a GPU: projection numbers, frustum culling, the chains built from a camera or a point
// (checked against the generator's facts), the lightmap atlas layout and pixels, animation and brightness.
#include "tests/support/world_viewer/world_camera.h"
#include "tools/mkdata/maps/map_fixtures.h"
#include "world/lightmap_atlas.h"
#include "world/world_arrays.h"
#include "world/occlusion_tree.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <filesystem>
#include <limits>
#include <random>
#include <set>

namespace fs = std::filesystem;

namespace {

// Copies the generator's three coordinates into the engine's vector type so fixture probe points
// can be passed to the world.
Vec3f vec(const mapgen::MapVec& v) { return {v[0], v[1], v[2]}; }

// Walks every texture chain from its head through chainNext, counting each link, and maps each
// linked surface back to its index by a linear search of world.surfaces. The set drops repeats, so
// a face linked twice shows once in the result but twice in the count; tests compare that count
// with drawnSurfaces to catch double links.
std::set<int> chainFaces(const WorldMap& world, int* linkCount = nullptr)
{
    std::set<int> faces;
    int links = 0;
    for (const WorldSurface* head : world.textureChains)
        for (const WorldSurface* s = head; s; s = s->chainNext, ++links)
            for (std::size_t f = 0; f < world.surfaces.size(); ++f)
                if (world.surfaces[f].get() == s)
                    faces.insert(static_cast<int>(f));
    // The count is optional; a null pointer skips writing it.
    if (linkCount)
        *linkCount = links;
    return faces;
}

// True when p is on the front side of the face's plane or at most 0.01 behind it, so a point lying
// on the plane counts as facing. For example, normal (0,0,1), dist 64 and p.z 63.995 give -0.005,
// which passes.
bool faces(const mapgen::FaceFact& f, const Vec3f& p)
{
    return f.normal[0] * p.x + f.normal[1] * p.y + f.normal[2] * p.z - f.dist >= -0.01f;
}

// Two fixture maps are written once for the whole suite and shared read-only by the tests: open_
// with the generator's default options and walled_ with {false, true}.
class WorldView : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // remove_all clears whatever an earlier run left, so the generator writes into an empty
        // map directory.
        dir_ = fs::current_path() / "view";
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "data" / "map");
        open_ = mapgen::writeTwoRooms(dir_ / "data" / "map", "deux");
        walled_ = mapgen::writeTwoRooms(dir_ / "data" / "map", "mur", {false, true});
    }

    // Every test loads the same way: the WAD is added before the BSP, then the projection is set
    // for 800x600 so the frustum has extents before any chains are built.
    void load(WorldMap& world, const mapgen::MapFixtureFacts& f)
    {
        world.addWad(f.wadPath.string());
        world.load(f.bspPath.string());
        world.computeProjection(800, 600);
    }

    static fs::path dir_;
    static mapgen::MapFixtureFacts open_, walled_;
};

fs::path WorldView::dir_;
mapgen::MapFixtureFacts WorldView::open_, WorldView::walled_;

} // namespace

// 801 and 800 give the same distance because the half width is taken as an integer, 801 / 2 = 400.
// The distance is then 400 / tan(40 degrees), about 476.7. The vertical half angle follows from
// the 300-pixel half height at that distance.
TEST(WorldProjection, AnglesFromTheIntegerHalfWidthAndZoomOnlyMovesTheNearPlane)
{
    WorldMap a, b;
    a.computeProjection(801, 600);
    b.computeProjection(800, 600);
    EXPECT_DOUBLE_EQ(a.projectionDistance, b.projectionDistance);
    EXPECT_NEAR(b.projectionDistance, 400 / std::tan(40 * M_PI / 180), 1e-3);
    EXPECT_NEAR(b.halfAngleH, 40 * M_PI / 180, 1e-6);
    EXPECT_NEAR(std::tan(b.halfAngleV), 300 / b.projectionDistance, 1e-9);
    b.zoom = 2;
    b.computeProjection(800, 600);
    EXPECT_DOUBLE_EQ(b.frustumExtents[1], std::tan(40 * 0.01745329238474369));
    // The vertical extent is 0.75 times the horizontal one because tan of the vertical half angle
    // is 300 / d, and the horizontal one is 400 / d.
    EXPECT_DOUBLE_EQ(b.frustumExtents[3], 0.75 * b.frustumExtents[1]);
    EXPECT_EQ(b.frustumExtents[4], 1.0);
    EXPECT_EQ(b.frustumExtents[5], 14196.0);
    // A zero-sized window would divide by a zero width; the only requirement here is that the
    // vertical extent stays finite.
    WorldMap none;
    none.computeProjection(0, 0); // a minimised window
    EXPECT_TRUE(std::isfinite(none.frustumExtents[3]));
}

// With a 40-degree horizontal half angle, the view edge at y 90 to 110 lies near x = 0.84y, about
// 75 to 92. So a box at x 200 is outside, and one at -80 to -60 is inside. Vertically the limit is
// about 0.63y, near z 69 at y 110, which culls the box at z 100 to 120.
TEST(WorldFrustum, BoxesBehindOrBesideTheViewAreCulledAndATouchingBoxIsNot)
{
    WorldMap world;
    world.computeProjection(800, 600);
    // Eye at the origin looking along +y.
    world.buildFrustum(viewer::lookAt({0, 0, 0}, {0, 100, 0}));
    struct Case {
        const char* what;
        int16_t mins[3], maxs[3];
        bool culled;
    } cases[] = {
        {"ahead", {-10, 90, -10}, {10, 110, 10}, false},
        {"behind", {-10, -110, -10}, {10, -90, 10}, true},
        {"touching the eye plane from behind", {-10, -20, -10}, {10, 0, 10}, false},
        {"far right, outside 40 degrees", {200, 90, -10}, {220, 110, 10}, true},
        {"left edge inside", {-80, 90, -10}, {-60, 110, 10}, false},
        {"above the vertical angle", {-10, 90, 100}, {10, 110, 120}, true},
    };
    // Each case's label is streamed so a failure names the box.
    for (const Case& c : cases)
        EXPECT_EQ(world.boxCulled(c.mins, c.maxs), c.culled) << c.what;

    // A NaN coordinate must report not visible, and a huge finite coordinate straight ahead must
    // still report visible.
    const Camera cam = viewer::lookAt({0, 0, 0}, {0, 100, 0});
    EXPECT_TRUE(world.isPointVisible(cam, {0, 500, 0}));
    EXPECT_FALSE(world.isPointVisible(cam, {0, -500, 0}));
    EXPECT_FALSE(world.isPointVisible(cam, {std::nanf(""), 10, 0}));
    EXPECT_TRUE(world.isPointVisible(cam, {0, 1e30f, 0})); // bounds saturate instead of overflowing
}

// The expected set is rebuilt from the generator's facts. It holds the faces listed by every leaf
// that the probe's leaf can see, kept only when they face the probe.
TEST_F(WorldView, LeafChainsAreTheFacesOfVisibleLeavesThatFaceThePoint)
{
    WorldMap world;
    load(world, open_);
    for (const char* label : {"A", "B", "door", "ramp"}) {
        const Vec3f p = vec(open_.probe(label)->point);
        world.buildLeafChains(p);
        std::set<int> expected;
        const int leaf = open_.probe(label)->leaf;
        for (int l : open_.visibleLeaves[static_cast<std::size_t>(leaf)])
            for (int f : open_.leafFaces[static_cast<std::size_t>(l)])
                if (faces(open_.faces[static_cast<std::size_t>(f)], p))
                    expected.insert(f);
        int links = 0;
        EXPECT_EQ(chainFaces(world, &links), expected) << label;
        // The set hides repeats when several leaves list one face, so the link count is checked
        // against drawnSurfaces separately.
        EXPECT_EQ(links, world.drawnSurfaces) << label; // each face linked once
        EXPECT_FALSE(expected.empty()) << label;
    }
}

TEST_F(WorldView, VisibleChainsKeepFacingFacesOfSeenLeavesInsideTheView)
{
    WorldMap world;
    load(world, open_);
    const Vec3f eye = vec(open_.probe("A")->point);
    const int leafA = open_.probe("A")->leaf;
    std::set<int> seenLeafFaces, bFaces;
    // The faces of every leaf visible from A, whatever the view direction.
    for (int l : open_.visibleLeaves[static_cast<std::size_t>(leafA)])
        for (int f : open_.leafFaces[static_cast<std::size_t>(l)])
            seenLeafFaces.insert(f);
    // roomLeaves pairs a room name with its leaves; this gathers every face listed by B's leaves.
    for (const auto& room : open_.roomLeaves)
        if (room.first == "B")
            for (int l : room.second)
                for (int f : open_.leafFaces[static_cast<std::size_t>(l)])
                    bFaces.insert(f);
    ASSERT_FALSE(bFaces.empty());

    // Looking toward B through the door: B's faces are drawn, back faces never.
    world.buildVisibleChains(viewer::lookAt(eye, {1100, 300, 100}));
    int links = 0;
    const std::set<int> toward = chainFaces(world, &links);
    EXPECT_EQ(links, world.drawnSurfaces);
    int fromB = 0;
    // Each drawn face must face the eye. World faces must also come from a leaf A can see; faces
    // of models other than 0 are exempt from the leaf check.
    for (int f : toward) {
        const auto& fact = open_.faces[static_cast<std::size_t>(f)];
        EXPECT_TRUE(faces(fact, eye)) << "back face " << f;
        EXPECT_TRUE(seenLeafFaces.count(f) || fact.model != 0) << "face of an unseen leaf " << f;
        fromB += bFaces.count(f) ? 1 : 0;
    }
    EXPECT_GT(fromB, 0);
    // Opaque brush entities of seen leaves come with their faces (func_wall *2 stands in B).
    bool entityFace = false;
    for (int f : toward)
        entityFace |= open_.faces[static_cast<std::size_t>(f)].model == 2;
    EXPECT_TRUE(entityFace);

    // Looking away from B: B's leaves are culled by the view.
    world.buildVisibleChains(viewer::lookAt(eye, {-500, 100, 100}));
    const std::set<int> away = chainFaces(world);
    EXPECT_GT(world.culledCount, 0);
    for (int f : away)
        EXPECT_FALSE(bFaces.count(f)) << f;
    EXPECT_LT(away.size(), toward.size());
}

// In the walled map, A's visibility data excludes B, so even a view aimed at B's centre links none
// of B's faces.
TEST_F(WorldView, ALeafThatCannotSeeBDrawsNothingOfB)
{
    WorldMap world;
    load(world, walled_);
    std::set<int> bFaces;
    for (const auto& room : walled_.roomLeaves)
        if (room.first == "B")
            for (int l : room.second)
                for (int f : walled_.leafFaces[static_cast<std::size_t>(l)])
                    bFaces.insert(f);
    ASSERT_FALSE(bFaces.empty());
    world.buildVisibleChains(viewer::lookAt(vec(walled_.probe("A")->point), {1100, 300, 100}));
    const std::set<int> drawn = chainFaces(world);
    EXPECT_FALSE(drawn.empty());
    for (int f : drawn)
        EXPECT_FALSE(bFaces.count(f)) << f;
}

// The leaf lump's offset and length are read from the header's lump directory (offset at 4 + 8 *
// index, length at 8 + 8 * index). In each 28-byte leaf record, the int32 at byte 4 is then set to
// -1, which this test treats as no visibility data.
TEST_F(WorldView, WithoutVisibilityDataEveryFaceIsDrawnAndNoneIsTraced)
{
    std::vector<uint8_t> bytes = mapgen::readFileBytes(open_.bspPath);
    int32_t ofs = 0, len = 0;
    std::memcpy(&ofs, bytes.data() + 4 + 8 * LUMP_LEAFS, 4);
    std::memcpy(&len, bytes.data() + 8 + 8 * LUMP_LEAFS, 4);
    // The bound p + 28 <= ofs + len stops at the last whole record.
    for (int32_t p = ofs; p + 28 <= ofs + len; p += 28) {
        const int32_t none = -1;
        std::memcpy(bytes.data() + p + 4, &none, 4);
    }
    WorldMap world;
    world.addWad(open_.wadPath.string());
    // The patched bytes are loaded from memory, so the fixture file on disk stays unchanged for
    // the other tests.
    world.load(bytes.data(), bytes.size());
    world.computeProjection(800, 600);
    world.buildVisibleChains(viewer::lookAt(vec(open_.probe("A")->point), {-500, 100, 100}));
    // With no visibility data, the camera path links every surface even when looking away, while
    // the point path links none.
    EXPECT_EQ(chainFaces(world).size(), world.surfaces.size()); // back faces and entity faces included
    world.buildLeafChains(vec(open_.probe("A")->point));
    EXPECT_TRUE(chainFaces(world).empty());
}

// findLeaf must return an index in [0, numLeafs) for far, infinite and NaN eyes.
TEST_F(WorldView, AnyEyeGivesALeafOfTheMap)
{
    WorldMap world;
    load(world, open_);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    const Vec3f eyes[] = {{5000, 0, 0}, {576, 64, 64}, {nan, nan, nan}, {inf, -inf, inf}, {-1e30f, 1e30f, 0}, {0, 0, nan}};
    for (const Vec3f& e : eyes) {
        const int leaf = world.findLeaf(e);
        EXPECT_GE(leaf, 0);
        EXPECT_LT(leaf, open_.numLeafs);
        // e.x == e.x is false only for NaN, so NaN eyes are swapped for the origin when aiming.
        // setPosition then forces the raw eye into a second camera. Only the bound on
        // drawnSurfaces is checked.
        world.buildVisibleChains(viewer::lookAt(e.x == e.x ? e : Vec3f{0, 0, 0}, {1, 2, 3}));
        Camera nanCamera = viewer::lookAt({0, 0, 0}, {1, 2, 3});
        nanCamera.setPosition(e);
        world.buildVisibleChains(nanCamera);
        world.buildLeafChains(e);
        EXPECT_LE(world.drawnSurfaces, static_cast<int>(world.surfaces.size()));
    }
}

// The fixed seed 7 makes the 3000 random blocks, each side 1 to 40, the same on every run. Blocks
// of that size cannot all fit in three 256-texel pages.
TEST(LightmapAtlas, BlocksNeverOverlapStayInsideTheirPageAndStopAtThePageLimit)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> side(1, 40);
    LightmapAtlasPacker packer(256, 3);
    struct Placed {
        AtlasSlot slot;
        int w, h;
    };
    std::vector<Placed> placed;
    int refused = 0;
    for (int i = 0; i < 3000; ++i) {
        const int w = side(rng), h = side(rng);
        const AtlasSlot s = packer.place(w, h);
        // A negative page marks a refused block; refused blocks are not checked for placement.
        if (s.page < 0) {
            ++refused;
            continue;
        }
        placed.push_back({s, w, h});
    }
    EXPECT_GT(refused, 0);               // 3000 blocks do not fit in three 256 pages
    EXPECT_EQ(packer.pagesUsed(), 3);
    EXPECT_GT(placed.size(), 150u);
    // Cells (block, border and padding) are disjoint and inside the page; blocks start past the border.
    std::vector<std::vector<int>> owner(3, std::vector<int>(256 * 256, -1));
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const auto& p = placed[i];
        // The slot gives where the block starts; its cell begins kBorder texels earlier on each
        // axis, must start on a kAlign boundary, and spans cellSide of the block size.
        const int b = LightmapAtlasPacker::kBorder;
        const int x0 = p.slot.x - b, y0 = p.slot.y - b;
        ASSERT_GE(x0, 0);
        ASSERT_GE(y0, 0);
        EXPECT_EQ(x0 % LightmapAtlasPacker::kAlign, 0);
        EXPECT_EQ(y0 % LightmapAtlasPacker::kAlign, 0);
        const int cw = LightmapAtlasPacker::cellSide(p.w), ch = LightmapAtlasPacker::cellSide(p.h);
        ASSERT_LE(x0 + cw, 256);
        ASSERT_LE(y0 + ch, 256);
        for (int y = y0; y < y0 + ch; ++y)
            for (int x = x0; x < x0 + cw; ++x) {
                int& o = owner[static_cast<std::size_t>(p.slot.page)][static_cast<std::size_t>(y * 256 + x)];
                ASSERT_EQ(o, -1) << "overlap at " << x << "," << y;
                o = static_cast<int>(i);
            }
    }
    // A block larger than a page is refused, not cut.
    LightmapAtlasPacker small(64, 4);
    EXPECT_EQ(small.place(63, 2).page, -1);
    EXPECT_EQ(small.place(62, 2).page, 0);
}

// The 3x2 block sits at (5,9) in a 16x16 RGBA page. Its cell runs x 4 to 11 and y 8 to 11: one
// border texel on each side, with the width padded from 5 to 8. The last luxel is (200,210,250),
// so padding at (11,11) repeats 200.
TEST(LightmapAtlas, BorderRepeatsTheEdgeLuxelsAndBrightnessSaturates)
{
    const int w = 3, h = 2, page = 16;
    const uint8_t rgb[w * h * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 200, 210, 250};
    std::vector<uint8_t> pixels(page * page * 4, 0);
    const AtlasSlot slot{0, 5, 9};
    writeAtlasBlock(pixels.data(), page, slot, w, h, rgb, 0);
    auto at = [&](int x, int y) { return &pixels[static_cast<std::size_t>(y * page + x) * 4]; };
    EXPECT_EQ(at(5, 9)[0], 10);          // first luxel in place
    EXPECT_EQ(at(7, 10)[2], 250);        // last luxel in place
    EXPECT_EQ(at(4, 8)[0], 10);          // corner border copies the corner luxel
    EXPECT_EQ(at(8, 10)[1], 210);        // right border copies the last column
    EXPECT_EQ(at(6, 11)[0], 130);        // bottom border copies the last row
    EXPECT_EQ(at(11, 11)[0], 200);       // padding to the cell's multiple of 4 repeats the edge too
    EXPECT_EQ(at(12, 9)[0], 0);
    EXPECT_EQ(at(3, 9)[0], 0);           // outside the cell nothing is written
    EXPECT_EQ(at(5, 9)[3], 255);         // opaque
    // At brightness 8 each channel gains 80: 10 becomes 90, and 210 saturates at 255.
    writeAtlasBlock(pixels.data(), page, slot, w, h, rgb, 8);
    EXPECT_EQ(at(5, 9)[0], 90);
    EXPECT_EQ(at(7, 10)[1], 255);
    // Adding 80: 200 and 176 saturate, 175 lands exactly on 255, and 0 and 1 become 80 and 81.
    uint8_t raw[6] = {200, 0, 175, 176, 255, 1};
    WorldMap::brightenLightmap(raw, 6, 8);
    EXPECT_EQ(std::vector<int>(raw, raw + 6), (std::vector<int>{255, 80, 255, 255, 255, 81}));
}

// Every face the generator lit must have a page, and unlit faces keep page -1. Coordinates are
// checked in texels against luxel centres, x + 0.5 to x + w - 0.5, with 0.01 slack. The vertical
// axis is scaled by the page's own height rather than the page size.
TEST_F(WorldView, EveryLitFaceIsPlacedAndItsCoordinatesPointAtItsOwnLuxels)
{
    WorldMap world;
    load(world, open_);
    ASSERT_GT(world.lightmapPageCount, 0);
    const float size = static_cast<float>(world.lightmapPageSize);
    std::vector<std::vector<uint8_t>> pages, bright;
    for (int p = 0; p < world.lightmapPageCount; ++p) {
        pages.push_back(world.lightmapPagePixels(p, 0));
        bright.push_back(world.lightmapPagePixels(p, 8));
    }
    int lit = 0;
    for (std::size_t f = 0; f < world.surfaces.size(); ++f) {
        const WorldSurface& s = *world.surfaces[f];
        const auto& fact = open_.faces[f];
        EXPECT_EQ(s.lightmapBuilt, fact.lightmapBuilt) << f;
        if (!fact.lightmapBuilt) {
            EXPECT_EQ(s.lightmapPage, -1) << f;
            continue;
        }
        ++lit;
        ASSERT_GE(s.lightmapPage, 0) << f;
        // Texture coordinates stay on the face's luxel centres, inside its own block.
        for (int k = 0; k < s.vertexCount; ++k) {
            const float* uv = g_worldLightmapCoords.at(static_cast<std::size_t>(s.firstVertex + k));
            EXPECT_GE(uv[0] * size, s.lightmapX + 0.5f - 1e-2f) << f;
            EXPECT_LE(uv[0] * size, s.lightmapX + s.lightmapWidth - 0.5f + 1e-2f) << f;
            const float rows = static_cast<float>(world.lightmapPageHeights[static_cast<std::size_t>(s.lightmapPage)]);
            EXPECT_GE(uv[1] * rows, s.lightmapY + 0.5f - 1e-2f) << f;
            EXPECT_LE(uv[1] * rows, s.lightmapY + s.lightmapHeight - 0.5f + 1e-2f) << f;
        }
        // The page holds the face's bytes of the lighting lump, and brightness 8 adds 80 up to 255.
        const auto& page = pages[static_cast<std::size_t>(s.lightmapPage)];
        const auto& up = bright[static_cast<std::size_t>(s.lightmapPage)];
        for (int j = 0; j < s.lightmapHeight; ++j)
            for (int i = 0; i < s.lightmapWidth; ++i)
                for (int c = 0; c < 3; ++c) {
                    // Page texels are 4 bytes with a row stride of lightmapPageSize, while the
                    // lighting lump packs each face's luxels as 3-byte rows of lightmapWidth
                    // starting at lightOffset.
                    const std::size_t at = (static_cast<std::size_t>(s.lightmapY + j) * world.lightmapPageSize + s.lightmapX + i) * 4 + c;
                    const int raw = world.bsp->lighting[static_cast<std::size_t>(s.lightOffset + (j * s.lightmapWidth + i) * 3 + c)];
                    ASSERT_EQ(page[at], raw) << f;
                    ASSERT_EQ(up[at], std::min(255, raw + 80)) << f;
                }
    }
    EXPECT_GT(lit, 10);
}

// A page written over a buffer that held other texels (another page, another map) is the page written fresh:
// every texel is written, the ones no cell covers white and opaque.
TEST_F(WorldView, APageWrittenOverOtherTexelsIsThePageWrittenFresh)
{
    WorldMap world;
    load(world, walled_);
    ASSERT_GT(world.lightmapPageCount, 0);
    for (int p = 0; p < world.lightmapPageCount; ++p)
        for (float brightness : {0.0f, 8.0f}) {
            const std::vector<uint8_t> fresh = world.lightmapPagePixels(p, brightness);
            for (std::size_t i = 3; i < fresh.size(); i += 4)
                ASSERT_EQ(fresh[i], 255) << "texel " << i / 4 << " of page " << p << " left unwritten";
            std::vector<uint8_t> used(fresh.size() + 4096, 0x5a);
            world.fillLightmapPage(p, brightness, used);
            ASSERT_EQ(used.size(), fresh.size() + 4096); // a larger buffer is kept as it is
            EXPECT_TRUE(std::equal(fresh.begin(), fresh.end(), used.begin())) << "page " << p;
        }
    // The white rows under the last shelf and the rest of a shelf's rows.
    const std::vector<uint8_t> page = world.lightmapPagePixels(0, 0);
    const int rows = world.lightmapPageHeights[0];
    EXPECT_EQ(page[(static_cast<std::size_t>(rows) * world.lightmapPageSize - 1) * 4], 255);
}

// 0.5 seconds is not enough for a step, but 0.51 in total is, and the timer returns to 0. A
// 2-second call still steps only once. Six more steps from frame 2 reach 8, which wraps to 0.
TEST(WorldAnimation, OneFrameStepPerCallAfterMoreThanHalfASecond)
{
    WorldMap world;
    world.animateTextures(0.5f);
    EXPECT_EQ(world.animFrame, 0);
    world.animateTextures(0.01f);
    EXPECT_EQ(world.animFrame, 1);
    EXPECT_EQ(world.animTimer, 0);
    world.animateTextures(2.0f);
    EXPECT_EQ(world.animFrame, 2);
    for (int i = 0; i < 6; ++i)
        world.animateTextures(0.6f);
    EXPECT_EQ(world.animFrame, 0); // eight frames, then around again
}

// The occlusion walk may pass over a subtree only when its box holds every face its leaves list: a box that
// leaves a face out lets a hidden-box answer drop a face that the walk must reach.
TEST_F(WorldView, OcclusionWalkReachesEveryLeafWhoseFacesMayShowNearestFirst)
{
    // The tree is built from the BSP plus a callback that returns each face's first vertex and
    // sets its vertex count.
    WorldMap world;
    load(world, open_);
    OcclusionTree tree;
    tree.build(*world.bsp, world.surfaces.size(), [&](std::size_t f, int& count) -> const float* {
        count = world.surfaces[f]->vertexCount;
        return g_worldVertices.at(static_cast<std::size_t>(world.surfaces[f]->firstVertex));
    });
    ASSERT_TRUE(tree.built());
    // Calls each for every vertex of every face the leaf lists through its marksurfaces range.
    auto leafVertices = [&](int leaf, const std::function<void(const float*)>& each) {
        const bsp_dleaf_t& d = world.bsp->leafs[static_cast<std::size_t>(leaf)].leaf;
        for (int i = 0; i < d.nummarksurfaces; ++i) {
            const WorldSurface& s = *world.surfaces[world.bsp->marksurfaces[d.firstmarksurface + static_cast<std::size_t>(i)]];
            for (int k = 0; k < s.vertexCount; ++k)
                each(g_worldVertices.at(static_cast<std::size_t>(s.firstVertex + k)));
        }
    };
    for (const char* label : {"A", "B"}) {
        const Vec3f eye = vec(open_.probe(label)->point);
        const float e[3] = {eye.x, eye.y, eye.z};
        // Nothing hidden: every leaf listing a face, once, the eye's own first.
        std::vector<int> order;
        // When no box is ever hidden, every leaf that lists a face must be reached exactly once;
        // equal sizes of the list and the set rule out repeats. The eye's own leaf must come
        // first.
        tree.walk(e, [](const OcclusionTree::Box&) { return false; }, [&](int leaf) { order.push_back(leaf); });
        std::set<int> expected;
        for (std::size_t l = 0; l < world.bsp->leafs.size(); ++l)
            if (world.bsp->leafs[l].leaf.nummarksurfaces > 0)
                expected.insert(static_cast<int>(l));
        EXPECT_EQ(std::set<int>(order.begin(), order.end()), expected) << label;
        EXPECT_EQ(order.size(), expected.size()) << label;
        ASSERT_FALSE(order.empty());
        EXPECT_EQ(order.front(), world.findLeaf(eye)) << label;

        // Boxes wholly beyond a cut across the map hidden, at several cuts: every leaf with a face vertex on
        // the near side is still reached, and some leaf is passed over.
        std::size_t fewest = expected.size();
        // Boxes whose mins x lies past the cut count as hidden. A leaf with even one face vertex
        // at x <= cut must still be reached. At least one cut must reach fewer leaves than the
        // full walk, proving the predicate prunes something.
        for (float cut : {-200.0f, 0.0f, 150.0f, 400.0f}) {
            std::set<int> reached;
            tree.walk(e, [&](const OcclusionTree::Box& b) { return b.mins[0] > cut; }, [&](int leaf) { reached.insert(leaf); });
            for (int l : expected) {
                bool near = false;
                leafVertices(l, [&](const float* v) { near = near || v[0] <= cut; });
                if (near) {
                    EXPECT_TRUE(reached.count(l)) << label << " cut " << cut << " leaf " << l;
                }
            }
            fewest = std::min(fewest, reached.size());
        }
        EXPECT_LT(fewest, expected.size()) << label;
    }
}
