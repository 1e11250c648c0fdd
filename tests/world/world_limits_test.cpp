// Crafted maps an attacker could send: each is refused with the kind of error and the limit it broke, or
// loads with the same result a plain walk would give; loads and failed loads leave no archive, descriptor
// or game state behind.
#include "core/exceptions.h"
#include "support/crafted_maps.h"
#include "tools/mkdata/maps/bsp_layout.h"
#include "tools/mkdata/maps/map_fixtures.h"
#include "world/map_limits.h"
#include "world/world_arrays.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using crafted::aliasWad;
using crafted::Bytes;
using crafted::MapBytes;
using crafted::useAliasTextures;
using crafted::writeBytes;

namespace {

// Counts the entries under /proc/self/fd, the process's open descriptors at that moment; both
// counts in a test are taken the same way, so any descriptor the walk itself opens is in both and
// cancels out.
std::size_t openDescriptors()
{
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

// Each test runs in a fresh folder named after itself and made the current directory, so the
// relative data/map paths resolve there; the two-room map is written first and its file bytes kept
// in base_.
class WorldLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = fs::current_path();
        dir_ = saved_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears whatever an earlier run of the same test left, so the generator starts from an
        // empty folder.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "data" / "map");
        fs::current_path(dir_);
        facts_ = mapgen::writeTwoRooms(dir_ / "data" / "map", "deux");
        base_.b = mapgen::readFileBytes(facts_.bspPath);
    }
    // Only the working directory is restored; the test folder stays on disk.
    void TearDown() override { fs::current_path(saved_); }

    // Loads `bytes` as a map file with the two-room archive; the error, when it fails.
    static bool tryLoad(WorldMap& world, const Bytes& bytes, const fs::path& wad, basic_exception* error)
    {
        // The crafted map always goes to the same file name, so each call replaces the previous
        // one.
        writeBytes("data/map/crafted.bsp", bytes);
        // The archive is added before every load; the tests then expect wads to be empty after a
        // refusal, so a failing load has to drop what was added here.
        world.addWad(wad.string());
        try {
            world.load("data/map/crafted.bsp");
            return true;
        } catch (const basic_exception& e) {
            // Callers that only need the outcome pass null; otherwise the exception is copied out
            // so its kind and message outlive the catch.
            if (error)
                *error = e;
            return false;
        }
    }

    fs::path saved_, dir_;
    mapgen::MapFixtureFacts facts_;
    // Unaltered bytes of the generated map; every case and test copies it before crafting, so
    // edits never carry over.
    MapBytes base_;
};

std::string lower(std::string s)
{
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

TEST_F(WorldLimits, CraftedMapsAreRefusedWithTheLimitOrDamageTheyCarry)
{
    // A case pairs an edit of the map bytes with the error kind and the message words its refusal
    // must carry.
    struct Case {
        const char* name;
        std::function<void(MapBytes&)> craft;
        ErrorKind kind;
        const char* words; // found in the message, case-insensitive
    };
    const std::vector<Case> cases = {
        {"node chain deeper than the limit", [](MapBytes& m) { m.chainInFrontOfRoot(maplimits::kMaxTreeDepth + 10); },
         ErrorKind::Limit, "deeper than the limit"},
        {"faces sharing one run of surfedges",
         [](MapBytes& m) {
             Bytes face = m.lump(mapgen::LumpFaces);
             // Faces of 32 edges that all walk the same run: with a slack of S, S/32 such faces
             // already walk S surfedges, and the original face count plus 200 more push the total
             // past it.
             const std::size_t count = face.size() / 20 + maplimits::kSharedSurfedgeSlack / 32 + 200;
             face.resize(20);
             mapgen::setI32(face, 4, 0);  // firstedge
             mapgen::setI16(face, 8, 32); // numedges
             Bytes faces;
             for (std::size_t i = 0; i < count; ++i)
                 faces.insert(faces.end(), face.begin(), face.end());
             m.replace(mapgen::LumpFaces, faces);
         },
         ErrorKind::Limit, "surfedges they walk"},
        {"more face vertices than the world arrays hold",
         [](MapBytes& m) {
             Bytes face = m.lump(mapgen::LumpFaces);
             face.resize(20);
             mapgen::setI16(face, 8, 32);
             // One face more than the vertex limit holds at 32 vertices each: with a limit of
             // 1000, 1000/32 + 1 = 32 faces give 1024 vertices.
             const std::size_t count = maplimits::kMaxWorldVertices / 32 + 1;
             Bytes faces;
             for (std::size_t i = 0; i < count; ++i) {
                 // Each face gets a separate run of surfedges, so the shared-run limit is not what
                 // refuses this map.
                 mapgen::setI32(face, 4, static_cast<int32_t>(32 * i)); // a run of its own
                 faces.insert(faces.end(), face.begin(), face.end());
             }
             m.replace(mapgen::LumpFaces, faces);
             m.replace(mapgen::LumpSurfedges, Bytes(4 * 32 * count, 0)); // every surfedge walks edge 0
         },
         ErrorKind::Limit, "world vertex limit"},
        {"more faces than the limit",
         [](MapBytes& m) { m.replace(mapgen::LumpFaces, Bytes((maplimits::kMaxFaces + 1) * 20, 0)); },
         ErrorKind::Limit, "faces above the limit"},
        {"entity text without its closing brace beyond the limit",
         [](MapBytes& m) {
             // The entity is opened and never closed, and the text grows until it passes the byte
             // limit, so the refusal comes from its size.
             std::string t = "{\n";
             while (t.size() <= maplimits::kMaxEntityTextBytes)
                 t += "\"k\" \"v\"\n";
             m.setEntityText(t);
         },
         ErrorKind::Limit, "entity text"},
        {"entity with too many pairs",
         [](MapBytes& m) {
             std::string t = m.entityText() + "\n{\n";
             // The loop runs from 0 to the limit inclusive, giving one pair over it; keys are
             // numbered so every pair is distinct.
             for (std::size_t i = 0; i <= maplimits::kMaxPairsPerEntity; ++i)
                 t += "\"k" + std::to_string(i) + "\" \"v\"\n";
             m.setEntityText(t + "}\n");
         },
         ErrorKind::Limit, "key/value pairs"},
        {"more entities than the table holds",
         [](MapBytes& m) {
             std::string t = m.entityText();
             // The existing entities stay and MAX_MAP_ENTITIES more are added, so the total
             // exceeds the table whatever the map already held.
             for (int i = 0; i < MAX_MAP_ENTITIES; ++i)
                 t += "{ \"classname\" \"info_null\" }\n";
             m.setEntityText(t);
         },
         ErrorKind::Limit, "max_map_entities"},
        {"faces spanning more collision cells than the grid holds",
         [](MapBytes& m) { crafted::addLevelSquares(m, 3, 60000, 300); }, ErrorKind::Limit, "cell entries"},
        {"one face spanning far more collision cells than a map of its size needs",
         [](MapBytes& m) { crafted::addLevelSquares(m, 1, 60000, 300); }, ErrorKind::Limit, "cell entries"},
        {"lumps sharing bytes",
         [](MapBytes& m) { m.setDir(mapgen::LumpMarksurfaces, m.ofs(mapgen::LumpFaces), 2); }, ErrorKind::Format, "overlap"},
        {"clip node child out of range",
         [](MapBytes& m) {
             Bytes c = m.lump(mapgen::LumpClipnodes);
             // An ASSERT inside the lambda returns from the lambda only; the loop checks
             // HasFatalFailure after crafting to stop the test.
             ASSERT_GE(c.size(), 8u);
             // The clip node count is written as a child of clip node 0, one past the last valid
             // index.
             mapgen::setI16(c, 4, static_cast<int16_t>(c.size() / 8));
             m.replace(mapgen::LumpClipnodes, c);
         },
         ErrorKind::Format, "clipnode 0 child index"},
        {"clip nodes in a cycle",
         [](MapBytes& m) {
             Bytes c = m.lump(mapgen::LumpClipnodes);
             // Clip node 0 is made its own child, so a walk from it would never end.
             mapgen::setI16(c, 4, 0);
             m.replace(mapgen::LumpClipnodes, c);
         },
         ErrorKind::Format, "clip node tree has a cycle"},
        {"hull head node out of range",
         [](MapBytes& m) {
             // One past the last clip node is written into the models lump as a hull head node.
             const int32_t clip = m.len(mapgen::LumpClipnodes) / 8;
             mapgen::setI32(m.b, static_cast<std::size_t>(m.ofs(mapgen::LumpModels)) + 40, clip);
         },
         ErrorKind::Format, "clip head node"},
        {"brush model head node out of range",
         [](MapBytes& m) {
             const int32_t nodes = m.len(mapgen::LumpNodes) / 24;
             // The node count, one past the last node, goes in as the head node the expected
             // message attributes to model 1.
             mapgen::setI32(m.b, static_cast<std::size_t>(m.ofs(mapgen::LumpModels)) + 64 + 36, nodes);
         },
         ErrorKind::Format, "model 1 head node"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case crafts its own copy, so earlier edits never leak into later ones.
        MapBytes m = base_;
        c.craft(m);
        if (::testing::Test::HasFatalFailure())
            return;
        WorldMap world;
        basic_exception error;
        ASSERT_FALSE(tryLoad(world, m.b, facts_.wadPath, &error)) << "accepted";
        EXPECT_EQ(error.kind(), c.kind) << errorKindName(error.kind()) << ": " << error.what();
        EXPECT_NE(lower(error.what()).find(lower(c.words)), std::string::npos) << error.what();
        // After a refusal nothing stays loaded and the archive tryLoad added is released.
        EXPECT_FALSE(world.loaded());
        EXPECT_TRUE(world.wads.empty());
    }
}

TEST_F(WorldLimits, MapFileAboveTheSizeLimitIsRefusedBeforeReading)
{
    MapBytes m = base_;
    writeBytes("data/map/big.bsp", m.b);
    fs::resize_file("data/map/big.bsp", maplimits::kMaxMapBytes + 1); // sparse: nothing is written
    WorldMap world;
    try {
        // The file is over the byte limit by one; the refusal has to name the limit rather than
        // any content.
        world.load("data/map/big.bsp");
        FAIL() << "accepted";
    } catch (const basic_exception& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Limit) << e.what();
        EXPECT_NE(std::string(e.what()).find("above the limit"), std::string::npos) << e.what();
    }
    try {
        // A file that does not exist is reported as missing, not as a limit, so the two checks
        // cannot pass for the same reason.
        world.load("data/map/none.bsp");
        FAIL() << "accepted";
    } catch (const basic_exception& e) {
        EXPECT_EQ(e.kind(), ErrorKind::MissingFile) << e.what();
    }
}

// Many entities on one model behind a deep (but allowed) tree: each lands in exactly the leaves a plain
// walk of its model's vertices finds.
TEST_F(WorldLimits, ManyEntitiesOnOneModelLinkToTheLeavesOfItsVertices)
{
    MapBytes m = base_;
    // 64 levels below the depth limit: deep enough to stress leaf walks, yet accepted.
    m.chainInFrontOfRoot(maplimits::kMaxTreeDepth - 64);
    std::string t = m.entityText();
    // Fills the entity table to one below its size: with E entities already in the map, E + extra
    // = MAX_MAP_ENTITIES - 1, the count checked after loading.
    const int extra = MAX_MAP_ENTITIES - static_cast<int>(facts_.entities.size()) - 1;
    for (int i = 0; i < extra; ++i)
        t += "{ \"classname\" \"func_wall\" \"model\" \"*2\" }\n";
    m.setEntityText(t);
    WorldMap world;
    basic_exception error;
    ASSERT_TRUE(tryLoad(world, m.b, facts_.wadPath, &error)) << error.what();
    ASSERT_EQ(world.bsp->num_entities(), MAX_MAP_ENTITIES - 1);

    // The leaves of model 2, walked point by point as the entity pass once did.
    const bsp_model_t& model = world.bsp->models[2];
    // Leaves of every vertex of every face of model 2, found one point at a time.
    std::set<int> expected;
    for (int f = model.firstface; f < model.firstface + model.numfaces; ++f) {
        const WorldSurface& s = *world.surfaces[static_cast<std::size_t>(f)];
        for (int k = 0; k < s.vertexCount; ++k)
            expected.insert(world.findLeaf(g_worldVertices.vertex(static_cast<std::size_t>(s.firstVertex + k))));
    }
    int onModel2 = 0;
    for (const BrushEntity& e : world.opaqueEntities) {
        if (e.model != 2)
            continue;
        ++onModel2;
        std::set<int> want = expected;
        // An entity also belongs to the leaf holding its origin, even when no vertex lands there.
        want.insert(world.findLeaf(e.origin));
        std::set<int> got;
        for (std::size_t l = 0; l < world.bsp->leafs.size(); ++l) {
            const auto& list = world.bsp->leafs[l].opaqueEntities;
            const auto n = std::count(list.begin(), list.end(), &e);
            // An entity may appear at most once in any leaf's list.
            EXPECT_LE(n, 1) << "leaf " << l;
            if (n)
                got.insert(static_cast<int>(l));
        }
        EXPECT_EQ(got, want);
    }
    // At least, since the map may already hold entities on model 2.
    EXPECT_GE(onModel2, extra);
}

TEST_F(WorldLimits, TexelsPerLoadCountEveryTextureEntry)
{
    const int side = 1024;
    // How many side-by-side textures fit in the per-load texel limit: a limit of 4 Mi texels with
    // side 1024 gives 4.
    const int allowed = static_cast<int>(maplimits::kMaxTexelsPerLoad / (static_cast<uint64_t>(side) * side));
    ASSERT_LT(allowed + 1, facts_.numFaces);
    writeBytes("data/map/alias.wad", aliasWad(allowed + 1, side));

    // As many names as the limit allows: every name is its own entry with the lump's pixels.
    MapBytes fits = base_;
    useAliasTextures(fits, allowed);
    WorldMap world;
    basic_exception error;
    ASSERT_TRUE(tryLoad(world, fits.b, "data/map/alias.wad", &error)) << error.what();
    // Each name is a separate entry of full width, so the texels counted are allowed times side
    // squared, within the limit.
    EXPECT_EQ(static_cast<int>(world.textures.size()), allowed);
    for (const auto& tex : world.textures)
        EXPECT_EQ(tex->width, side);

    // One name more breaks the limit, and the message says so.
    MapBytes over = base_;
    useAliasTextures(over, allowed + 1);
    ASSERT_FALSE(tryLoad(world, over.b, "data/map/alias.wad", &error));
    EXPECT_EQ(error.kind(), ErrorKind::Limit) << error.what();
    EXPECT_NE(std::string(error.what()).find("texels per load"), std::string::npos) << error.what();
}

TEST_F(WorldLimits, LoadsAndFailedLoadsLeaveNothingBehind)
{
    MapBytes bad = base_;
    // One level past the depth limit, so every load of these bytes is refused.
    bad.chainInFrontOfRoot(maplimits::kMaxTreeDepth + 1);
    const std::size_t fdsBefore = openDescriptors();
    WorldMap world;
    // Forty rounds make a leak of even one descriptor per round show as a difference of forty.
    for (int i = 0; i < 40; ++i) {
        world.addWad(facts_.wadPath.string());
        world.load(facts_.bspPath.string());
        ASSERT_TRUE(world.loaded());
        ASSERT_TRUE(world.hasFlags);
        ASSERT_FALSE(world.spawnsGign.empty());
        // Vertex count of a good load, compared with the reload after the refusal.
        const std::size_t vertices = g_worldVertices.count();

        // A failed load after a good one: nothing of the previous map stays.
        basic_exception error;
        ASSERT_FALSE(tryLoad(world, bad.b, facts_.wadPath, &error));
        EXPECT_FALSE(world.loaded());
        EXPECT_TRUE(world.wads.empty());
        // The refusal also clears the game state the previous good load set: flags, spawns,
        // ladders and the world arrays.
        EXPECT_EQ(world.hasFlags, 0);
        EXPECT_TRUE(world.spawnsGign.empty() && world.spawnsTerro.empty() && world.ladderModels.empty());
        EXPECT_EQ(world.flagPosGign, Vec3f());
        EXPECT_EQ(g_worldVertices.count(), 0u);
        EXPECT_EQ(g_worldTexCoords.count(), 0u);

        world.addWad(facts_.wadPath.string());
        world.load(facts_.bspPath.string());
        EXPECT_EQ(g_worldVertices.count(), vertices); // the arrays hold one map, whatever came before
        // Each round ends unloaded, so the final descriptor count is taken with no map open.
        world.unload();
    }
    EXPECT_EQ(openDescriptors(), fdsBefore);
    EXPECT_TRUE(world.wads.empty());
}
