// The world drawn under Xvfb (Mesa): read-back pixels checked as properties between renders of one view,
// so the checks hold whatever the generated textures and lights look like.
#include "core/gl_texture.h"
#include "tests/support/world_viewer/world_viewer.h"
#include "tools/mkdata/maps/map_fixtures.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

namespace fs = std::filesystem;

namespace {

constexpr int kW = 200, kH = 150;

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// Mean colour of a square of pixels around (x, y).
Rgb mean(const std::vector<uint8_t>& px, int x, int y, int half = 2)
{
    Rgb m;
    int n = 0;
    for (int j = y - half; j <= y + half; ++j)
        for (int i = x - half; i <= x + half; ++i, ++n) {
            const uint8_t* p = &px[(static_cast<std::size_t>(j) * kW + i) * 3];
            m.r += p[0], m.g += p[1], m.b += p[2];
        }
    m.r /= n, m.g /= n, m.b /= n;
    return m;
}

class WorldRender : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gl_ = new viewer::GlWindow(kW, kH);
        saved_ = fs::current_path();
        const fs::path dir = saved_ / "render";
        fs::remove_all(dir);
        fs::create_directories(dir / "data" / "map");
        fs::current_path(dir); // the sky images are found under data/img/skies
        facts_ = mapgen::writeTwoRooms(dir / "data" / "map", "deux");
    }
    static void TearDownTestSuite()
    {
        delete gl_;
        fs::current_path(saved_);
    }
    void SetUp() override { viewer::loadMap(world_, "data/map/deux.bsp", "data/map/deux.wad"); }
    void TearDown() override
    {
        world_.releaseGpu();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    std::vector<uint8_t> render(const Camera& cam, const viewer::FrameOptions& o = {})
    {
        viewer::drawFrame(world_, cam, kW, kH, o);
        return viewer::readPixels(kW, kH);
    }

    // Every lightmap page becomes one grey level (the GL remakes the smaller levels).
    void fillLightmaps(uint8_t level)
    {
        const std::vector<uint8_t> grey(static_cast<std::size_t>(world_.lightmapPageSize) * world_.lightmapPageSize * 3, level);
        for (const auto& page : world_.lightmapPages) {
            glBindTexture(GL_TEXTURE_2D, page->name);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, page->width, page->height, GL_RGB, GL_UNSIGNED_BYTE, grey.data());
        }
    }

    static viewer::GlWindow* gl_;
    static fs::path saved_;
    static mapgen::MapFixtureFacts facts_;
    WorldMap world_;
};

viewer::GlWindow* WorldRender::gl_ = nullptr;
fs::path WorldRender::saved_;
mapgen::MapFixtureFacts WorldRender::facts_;

// Standing in room B, looking down at open floor.
Camera floorView() { return viewer::lookAt({1100, 100, 120}, {1050, 160, 0}); }

} // namespace

TEST_F(WorldRender, FloorIsItsTextureTimesItsLightmap)
{
    // Both ways of drawing: one pass with two texture units, or a lightmap pass over the texture pass.
    for (uint8_t units : {1, 0}) {
    SCOPED_TRACE(units ? "one pass" : "two passes");
    world_.multitexture = units;
    world_.rebuildLightmaps(0);
    const Camera cam = floorView();
    const Rgb lit = mean(render(cam), kW / 2, kH / 2);
    fillLightmaps(255);
    const Rgb texture = mean(render(cam), kW / 2, kH / 2);
    fillLightmaps(128);
    const Rgb half = mean(render(cam), kW / 2, kH / 2);
    ASSERT_GT(texture.r + texture.g + texture.b, 60);
    EXPECT_NEAR(half.r, texture.r * 128 / 255, 2.0);
    EXPECT_NEAR(half.g, texture.g * 128 / 255, 2.0);
    EXPECT_NEAR(half.b, texture.b * 128 / 255, 2.0);
    // The map's own light darkens the texture without blacking it out.
    EXPECT_LT(lit.r + lit.g + lit.b, texture.r + texture.g + texture.b - 10);
    EXPECT_GT(lit.r + lit.g + lit.b, 20);
    }
}

TEST_F(WorldRender, GammaEightAddsEightyToTheLightmaps)
{
    const Camera cam = floorView();
    world_.rebuildLightmaps(0);
    const Rgb plain = mean(render(cam), kW / 2, kH / 2, 0);
    world_.rebuildLightmaps(8);
    const Rgb bright = mean(render(cam), kW / 2, kH / 2, 0);
    fillLightmaps(255);
    const Rgb texture = mean(render(cam), kW / 2, kH / 2, 0);
    // pixel = texture x light / 255, so eight steps add texture x 80 / 255 while the light stays below 175.
    for (auto [p, b, t] : {std::tuple{plain.r, bright.r, texture.r}, {plain.g, bright.g, texture.g}, {plain.b, bright.b, texture.b}}) {
        ASSERT_GT(t, 20);
        ASSERT_LT(p * 255 / t, 170) << "the floor is too bright for the check";
        EXPECT_NEAR(b - p, t * 80 / 255, 3.0);
    }
}

TEST_F(WorldRender, SkyFacesShowTheSkyBoxNotAWall)
{
    const Camera up = viewer::lookAt({900, 300, 100}, {901, 300, 1000}); // under B's sky ceiling
    const auto world = render(up);
    const auto skyOnly = render(up, {true, false, false});
    const auto noSky = render(up, {false, true, true});
    const Rgb w = mean(world, kW / 2, kH / 2), s = mean(skyOnly, kW / 2, kH / 2), n = mean(noSky, kW / 2, kH / 2);
    EXPECT_GT(s.r + s.g + s.b, 30);
    EXPECT_NEAR(w.r, s.r, 1.0);
    EXPECT_NEAR(w.g, s.g, 1.0);
    EXPECT_NEAR(w.b, s.b, 1.0);
    EXPECT_EQ(n.r + n.g + n.b, 0); // nothing else is drawn there
    // Under A's concrete ceiling the world hides the sky.
    const Camera upA = viewer::lookAt({200, 200, 100}, {201, 200, 1000});
    const Rgb a = mean(render(upA), kW / 2, kH / 2), aSky = mean(render(upA, {true, false, false}), kW / 2, kH / 2);
    EXPECT_GT(std::abs(a.r - aSky.r) + std::abs(a.g - aSky.g) + std::abs(a.b - aSky.b), 10);
}

TEST_F(WorldRender, GrateCutsOutItsHolesAndBlendsItsBarsAtItsAlpha)
{
    const Camera cam = viewer::lookAt({800, 300, 64}, {1100, 300, 64});
    ASSERT_EQ(world_.transparentEntities.size(), 1u);
    BrushEntity& grate = world_.transparentEntities.front();
    const float alpha = grate.alpha;
    ASSERT_NEAR(alpha, 128 / 255.0, 1e-6);
    const auto behind = render(cam, {true, true, false});
    const auto half = render(cam);
    grate.alpha = 1;
    const auto full = render(cam);
    // Holes: the grate leaves the wall behind untouched. Bars: blending is linear in the source alpha,
    // half = a x full + (1 - a) x behind; a filtered bar edge whose alpha passes the 0.3 test at full
    // opacity may fall under it at half opacity and show the wall.
    int holes = 0, bars = 0, edges = 0, wrong = 0;
    for (int y = kH / 2 - 20; y < kH / 2 + 20; ++y)
        for (int x = kW / 2 - 20; x < kW / 2 + 20; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * kW + x) * 3;
            bool same = true, linear = true, cut = true;
            for (int c = 0; c < 3; ++c) {
                same &= full[i + c] == behind[i + c];
                linear &= std::abs(half[i + c] - (alpha * full[i + c] + (1 - alpha) * behind[i + c])) <= 3.0;
                cut &= half[i + c] == behind[i + c];
            }
            if (same) {
                holes += 1;
                wrong += !cut;
            } else if (linear) {
                bars += 1;
            } else {
                edges += cut;
                wrong += !cut;
            }
        }
    EXPECT_GT(holes, 200);
    EXPECT_GT(bars, 200);
    EXPECT_LT(edges, bars);
    EXPECT_EQ(wrong, 0);
}

TEST_F(WorldRender, DataSetMapsDrawFromTheirSpawnsWithoutGlErrors)
{
    const char* data = std::getenv("VT_DATA_DIR");
    ASSERT_NE(data, nullptr);
    int maps = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(data) / "map")) {
        if (entry.path().extension() != ".bsp")
            continue;
        ++maps;
        WorldMap world;
        const fs::path wad = fs::path(entry.path()).replace_extension(".wad");
        viewer::loadMap(world, entry.path().string(), wad.string());
        const Vec3f eye = world.spawnsGign.front().plus({0, 0, 28});
        viewer::drawFrame(world, viewer::lookAt(eye, world.spawnsTerro.front().plus({0, 0, 28})), kW, kH);
        EXPECT_GT(world.drawnSurfaces, 0) << entry.path();
        EXPECT_LT(world.drawnSurfaces, static_cast<int>(world.surfaces.size())) << entry.path();
        const auto px = viewer::readPixels(kW, kH);
        int black = 0;
        for (std::size_t i = 0; i < px.size(); i += 3)
            black += px[i] + px[i + 1] + px[i + 2] == 0;
        EXPECT_LT(black, kW * kH / 50) << entry.path(); // no holes in the world
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        world.releaseGpu();
    }
    EXPECT_GE(maps, 2);
}

// Faces that nearer faces hide are left out of the draw, and the frame stays the same to the bit: in both
// ways of drawing, on the two-room map (cut-out grate, sky, transparent walls, doorway) and on a block world
// where most faces lie behind pillars.
TEST_F(WorldRender, FacesLeftOutBehindNearerOnesLeaveTheFrameUnchanged)
{
    struct View {
        Vec3f eye, target;
    };
    auto compare = [&](const std::vector<View>& views) {
        int leftOut = 0, linked = 0, steps = 0;
        world_.indicesPerDrawStep = 600; // many steps even on these small views
        for (uint8_t units : {1, 0}) {
            world_.multitexture = units;
            for (const View& v : views) {
                const Camera cam = viewer::lookAt(v.eye, v.target);
                world_.occlusionCulling = false;
                const auto all = render(cam);
                EXPECT_EQ(world_.occludedCount, 0);
                world_.occlusionCulling = true;
                const auto some = render(cam);
                int differ = 0;
                for (std::size_t i = 0; i < all.size(); ++i)
                    differ += all[i] != some[i];
                EXPECT_EQ(differ, 0) << "eye " << v.eye.x << " " << v.eye.y << " " << v.eye.z << (units ? " one pass" : " two passes");
                leftOut += world_.occludedCount;
                linked += world_.drawnSurfaces;
                if (!units) {
                    EXPECT_EQ(world_.drawSteps, 1); // both passes follow the whole build
                }
                steps = std::max(steps, world_.drawSteps);
            }
        }
        return std::tuple{leftOut, linked, steps};
    };
    const auto [roomsOut, roomsLinked, roomsSteps] = compare({{{1100, 100, 120}, {1050, 160, 0}},
                                                  {{200, 200, 60}, {1200, 300, 60}},
                                                  {{900, 300, 100}, {901, 300, 1000}},
                                                  {{1200, 500, 60}, {100, 100, 40}}});
    EXPECT_GT(roomsOut, 0);
    EXPECT_LT(roomsOut, roomsLinked);

    world_.releaseGpu();
    const auto blocks = mapgen::writeBlockWorld(fs::current_path() / "data" / "map", "blocs", 3000, 5);
    viewer::loadMap(world_, blocks.bspPath.string(), blocks.wadPath.string());
    const float side = blocks.probes.front().point[0] * 2, top = 8 * 64 - 8;
    const auto [blocksOut, blocksLinked, blocksSteps] = compare({{{32, 32, top}, {side, side, 0}},
                                                    {{side - 32, side - 32, 100}, {0, 0, 60}},
                                                    {{side / 2, 32, top}, {side / 2, side, 200}}});
    EXPECT_GT(blocksOut, blocksLinked / 4);
    EXPECT_GT(blocksSteps, 1); // the one-pass frames above were drawn while the walk went on
}

TEST_F(WorldRender, ChainsChangedAfterTheChainPassAreWhatIsDrawn)
{
    // The draw may find the linked faces from the chain pass's marks; chains edited since must win. Here
    // each chain of two faces or more is cut to its second face after the pass.
    const Camera cam = floorView();
    auto frame = [&](bool occlusion, bool cut) {
        world_.occlusionCulling = occlusion;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        world_.setViewport(kW, kH);
        glMatrixMode(GL_MODELVIEW);
        cam.view.load();
        world_.buildVisibleChains(cam);
        for (WorldSurface*& head : world_.textureChains)
            if (head && head->chainNext && cut) {
                head = head->chainNext; // the texture is still drawn, with one face
                head->chainNext = nullptr;
            }
        glColor4f(1, 1, 1, 1);
        glEnable(GL_TEXTURE_2D);
        world_.drawChains(cam.position(), false);
        glDisable(GL_ALPHA_TEST); // left on by a cut-out texture's chain
        return viewer::readPixels(kW, kH);
    };
    const auto cutFrame = frame(false, true);
    ASSERT_NE(cutFrame, frame(false, false)); // a face cut off shows in the view
    EXPECT_EQ(frame(true, true), cutFrame);
    EXPECT_GT(world_.occludedCount, 0); // the faces were judged
}
