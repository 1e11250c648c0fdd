// Map loads checked against what the map generator says it wrote: leaves of probe points, visibility,
// textures, animation frames, lightmaps, entities, spawn points and flags; reloads; the error table.
#include "core/exceptions.h"
#include "tools/mkdata/maps/map_fixtures.h"
#include "world/bsp_file.h"
#include "world/world_arrays.h"
#include "world/world_map.h"
#include "world/world_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

Vec3f vec(const mapgen::MapVec& v) { return {v[0], v[1], v[2]}; }

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Every test works in its own folder holding data/map/, as the game does beside its data.
class WorldLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = fs::current_path();
        dir_ = saved_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "data" / "map");
        fs::current_path(dir_);
    }
    void TearDown() override { fs::current_path(saved_); }

    static void load(WorldMap& world, const std::string& name)
    {
        world.addWad("data/map/" + name + ".wad");
        world.load("data/map/" + name + ".bsp");
    }

    fs::path mapDir() const { return dir_ / "data" / "map"; }

    fs::path saved_, dir_;
};

void expectNear(const Vec3f& a, const mapgen::MapVec& b, float tol = 1e-3f)
{
    EXPECT_NEAR(a.x, b[0], tol);
    EXPECT_NEAR(a.y, b[1], tol);
    EXPECT_NEAR(a.z, b[2], tol);
}

// Compares the loaded world with the generator's facts.
void checkAgainstFacts(const WorldMap& world, const mapgen::MapFixtureFacts& facts)
{
    ASSERT_TRUE(world.loaded());
    const bsp_file_t& bsp = *world.bsp;
    ASSERT_EQ(static_cast<int>(world.surfaces.size()), facts.numFaces);
    ASSERT_EQ(static_cast<int>(bsp.leafs.size()), facts.numLeafs);
    EXPECT_EQ(bsp.models[0].visleafs, facts.visLeafs);

    // Leaves of probe points and the visibility lists (the last leaf included).
    for (const auto& p : facts.probes)
        EXPECT_EQ(world.findLeaf(vec(p.point)), p.leaf) << p.label;
    ASSERT_EQ(world.visibleLeaves.size(), facts.visibleLeaves.size());
    for (std::size_t l = 0; l < facts.visibleLeaves.size(); ++l)
        EXPECT_EQ(world.visibleLeaves[l], facts.visibleLeaves[l]) << "leaf " << l;

    // Faces: vertices, planes, textures, lightmaps.
    for (const auto& f : facts.faces) {
        SCOPED_TRACE("face " + std::to_string(f.index));
        const WorldSurface& s = *world.surfaces[static_cast<std::size_t>(f.index)];
        ASSERT_EQ(s.vertexCount, f.numEdges);
        ASSERT_EQ(f.vertices.size(), static_cast<std::size_t>(f.numEdges));
        for (int k = 0; k < f.numEdges; ++k)
            expectNear(g_worldVertices.vertex(static_cast<std::size_t>(s.firstVertex + k)), f.vertices[static_cast<std::size_t>(k)]);
        expectNear(s.frontNormal, f.normal);
        EXPECT_NEAR(-s.frontOffset, f.dist, 1e-3);
        EXPECT_EQ(s.texinfoFlags, f.texinfoFlags);
        if (f.texinfoFlags == 0) {
            EXPECT_EQ(s.lightmapWidth, f.lightmapWidth);
            EXPECT_EQ(s.lightmapHeight, f.lightmapHeight);
        }
        EXPECT_EQ(s.lightmapBuilt, f.lightmapBuilt);
        ASSERT_GE(s.texture, 0);
        ASSERT_LT(s.texture, static_cast<int>(world.textures.size()));
        const WorldTexture& t = *world.textures[static_cast<std::size_t>(s.texture)];
        if (!f.texture.empty() && f.texture[0] == '+' && !facts.animatedFrames.empty()) {
            EXPECT_EQ(t.name, lower(facts.animatedFrames.front()));
            EXPECT_EQ(t.frameCount, static_cast<int>(facts.animatedFrames.size()));
        } else {
            EXPECT_EQ(t.name, lower(f.texture));
            EXPECT_EQ(t.frameCount, 1);
        }
    }

    // Each texture name is loaded once, however many faces share it.
    std::set<std::string> names;
    for (const auto& t : world.textures)
        EXPECT_TRUE(names.insert(t->name).second) << t->name;

    // Brush models: which faces take part in traces, which entities are kept and where.
    for (const auto& m : facts.models) {
        if (m.index == 0)
            continue;
        SCOPED_TRACE("model " + std::to_string(m.index) + " " + m.classname);
        for (int f = m.firstFace; f < m.firstFace + m.numFaces; ++f)
            EXPECT_EQ(world.surfaces[static_cast<std::size_t>(f)]->collidable, m.collidable ? 1 : 0);
        auto has = [&](const std::vector<BrushEntity>& list) {
            return std::any_of(list.begin(), list.end(), [&](const BrushEntity& e) { return e.model == m.index; });
        };
        EXPECT_EQ(has(world.opaqueEntities), m.kept && !m.transparent);
        EXPECT_EQ(has(world.transparentEntities), m.kept && m.transparent);
    }

    // Spawn points, flags, captures and ladders after the game's fallbacks.
    auto same = [](const std::vector<Vec3f>& got, const std::vector<mapgen::MapVec>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            expectNear(got[i], want[i]);
    };
    same(world.spawnsGign, facts.spawnsGign);
    same(world.spawnsTerro, facts.spawnsTerro);
    EXPECT_EQ(world.hasFlags != 0, facts.hasFlagEntities);
    expectNear(world.flagPosGign, facts.flagGign);
    expectNear(world.flagPosTerro, facts.flagTerro);
    expectNear(world.capturePosGign, facts.captureGign);
    expectNear(world.capturePosTerro, facts.captureTerro);
    EXPECT_EQ(world.ladderModels, facts.ladderModels);
}

} // namespace

TEST_F(WorldLoad, TwoRoomsMatchTheGeneratorsFacts)
{
    const auto facts = mapgen::writeTwoRooms(mapDir(), "deux");
    WorldMap world;
    load(world, "deux");
    checkAgainstFacts(world, facts);

    // Rooms A and B see each other through the door.
    const int a = facts.roomLeaf("A"), b = facts.roomLeaf("B");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_TRUE(world::leafSees(world, a, b));
    EXPECT_TRUE(world::leafSees(world, b, a));

    // The sky named by worldspawn was found under data/img/skies/.
    EXPECT_EQ(world.skyImagesFound, facts.skyName.empty() ? 0 : 6);

    // The fixture holds the lightmap sizes either side of the 1000-byte limit.
    bool built15 = false, skipped19 = false;
    for (const auto& s : world.surfaces) {
        built15 |= s->lightmapWidth == 15 && s->lightmapHeight == 15 && s->lightmapBuilt;
        skipped19 |= s->lightmapWidth == 19 && s->lightmapHeight == 18 && !s->lightmapBuilt && !s->currentLightmap;
    }
    EXPECT_TRUE(built15);
    EXPECT_TRUE(skipped19);

    // Every kept entity is linked to the leaves it touches, once per leaf.
    for (const auto& leaf : world.bsp->leafs) {
        std::set<const BrushEntity*> seen(leaf.opaqueEntities.begin(), leaf.opaqueEntities.end());
        EXPECT_EQ(seen.size(), leaf.opaqueEntities.size());
        std::set<const BrushEntity*> seenT(leaf.transparentEntities.begin(), leaf.transparentEntities.end());
        EXPECT_EQ(seenT.size(), leaf.transparentEntities.size());
    }
    for (const auto* list : {&world.opaqueEntities, &world.transparentEntities})
        for (const BrushEntity& e : *list) {
            bool linked = false;
            for (const auto& leaf : world.bsp->leafs)
                linked |= std::count(leaf.opaqueEntities.begin(), leaf.opaqueEntities.end(), &e) +
                              std::count(leaf.transparentEntities.begin(), leaf.transparentEntities.end(), &e) > 0;
            EXPECT_TRUE(linked) << e.classname;
        }
}

TEST_F(WorldLoad, WalledDoorAndNoFlagsVariant)
{
    const auto facts = mapgen::writeTwoRooms(mapDir(), "mur", {false, false});
    WorldMap world;
    load(world, "mur");
    checkAgainstFacts(world, facts);
    EXPECT_FALSE(world::leafSees(world, facts.roomLeaf("A"), facts.roomLeaf("B")));
    // Without flag entities the flags stand on the first spawn of each team, and so do the captures.
    ASSERT_FALSE(world.spawnsGign.empty());
    EXPECT_EQ(world.hasFlags, 0);
    EXPECT_EQ(world.flagPosGign, world.spawnsGign.front());
    EXPECT_EQ(world.capturePosTerro, world.spawnsTerro.front());
}

TEST_F(WorldLoad, LastLeafIsVisibleWhenVisLeafsModEightIsOne)
{
    const auto facts = mapgen::writeLeafRow(mapDir(), "rang", 9);
    ASSERT_EQ(facts.visLeafs % 8, 1);
    WorldMap world;
    load(world, "rang");
    checkAgainstFacts(world, facts);
    const int last = facts.visLeafs;
    EXPECT_TRUE(world::leafSees(world, 1, last));
    EXPECT_TRUE(world::leafSees(world, last, 1));
}

TEST_F(WorldLoad, SecondMapAfterFirstGivesTheSameWorldAsAlone)
{
    mapgen::writeBoxRoom(mapDir(), "boite");
    const auto facts = mapgen::writeTwoRooms(mapDir(), "deux");

    // What the map gives when loaded alone, kept by value: the world arrays hold one map at a time.
    struct Face {
        std::string texture;
        bool lightmapBuilt;
        uint8_t collidable;
        std::vector<float> coords;
    };
    auto snapshot = [](const WorldMap& w) {
        std::vector<Face> out;
        for (const auto& s : w.surfaces) {
            Face f{w.textures[static_cast<std::size_t>(s->texture)]->name, s->lightmapBuilt, s->collidable, {}};
            for (int k = 0; k < s->vertexCount; ++k) {
                const std::size_t at = static_cast<std::size_t>(s->firstVertex + k);
                const Vec3f v = g_worldVertices.vertex(at);
                const float* lm = g_worldLightmapCoords.at(at);
                f.coords.insert(f.coords.end(), {v.x, v.y, v.z, lm[0], lm[1]});
            }
            out.push_back(std::move(f));
        }
        return out;
    };
    std::vector<Face> alone;
    std::size_t aloneTextures = 0, aloneOpaque = 0, aloneTransparent = 0;
    {
        WorldMap w;
        load(w, "deux");
        alone = snapshot(w);
        aloneTextures = w.textures.size();
        aloneOpaque = w.opaqueEntities.size();
        aloneTransparent = w.transparentEntities.size();
    }

    WorldMap after;
    load(after, "boite");
    ASSERT_GT(after.textures.size(), 0u);
    after.unload();
    EXPECT_TRUE(after.wads.empty()); // the archive is closed with its map
    EXPECT_EQ(g_worldVertices.count(), 0u);
    load(after, "deux");
    checkAgainstFacts(after, facts);
    const auto again = snapshot(after);
    ASSERT_EQ(again.size(), alone.size());
    for (std::size_t i = 0; i < alone.size(); ++i) {
        EXPECT_EQ(again[i].texture, alone[i].texture) << i;
        EXPECT_EQ(again[i].lightmapBuilt, alone[i].lightmapBuilt) << i;
        EXPECT_EQ(again[i].collidable, alone[i].collidable) << i;
        EXPECT_EQ(again[i].coords, alone[i].coords) << i;
    }
    EXPECT_EQ(after.textures.size(), aloneTextures);
    EXPECT_EQ(after.opaqueEntities.size(), aloneOpaque);
    EXPECT_EQ(after.transparentEntities.size(), aloneTransparent);
    // The world arrays hold the loaded map only: its first face starts at 0.
    EXPECT_EQ(after.surfaces.front()->firstVertex, 0);
    EXPECT_EQ(g_worldVertices.count(), static_cast<std::size_t>(after.surfaces.back()->firstVertex + after.surfaces.back()->vertexCount));

    // Loading again without an unload in between gives the same lists, and the previous map's archive is
    // closed: only the one added for this load stays.
    load(after, "deux");
    ASSERT_EQ(after.visibleLeaves.size(), facts.visibleLeaves.size());
    for (std::size_t l = 0; l < facts.visibleLeaves.size(); ++l)
        EXPECT_EQ(after.visibleLeaves[l], facts.visibleLeaves[l]);
    EXPECT_EQ(after.textures.size(), aloneTextures);
    EXPECT_EQ(after.wads.size(), 1u);
}

template <class Lump> bool sameBytes(const Lump& a, const Lump& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(&*a.begin(), &*b.begin(), a.size() * sizeof(*a.begin())) == 0);
}

// A map read from its file keeps only its lighting mapped once parsed; every lump must match the same bytes
// read from memory, the lighting last, after the rest of the file's pages have been given back.
TEST_F(WorldLoad, MapFileReadsTheSameLumpsAsItsBytesInMemory)
{
    const auto facts = mapgen::writeBlockWorld(mapDir(), "blocs", 2000, 3);
    std::ifstream in(facts.bspPath, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bsp_file_t fromFile(facts.bspPath.string()), fromBytes(bytes.data(), bytes.size());
    ASSERT_GT(fromFile.lighting.size(), 4096u * 2); // spans whole pages, and starts inside one
    EXPECT_NE(fromFile.lighting.data(), fromBytes.lighting.data());
    EXPECT_TRUE(sameBytes(fromFile.faces, fromBytes.faces));
    EXPECT_TRUE(sameBytes(fromFile.vertexes, fromBytes.vertexes));
    EXPECT_TRUE(sameBytes(fromFile.edges, fromBytes.edges));
    EXPECT_TRUE(sameBytes(fromFile.surfedges, fromBytes.surfedges));
    EXPECT_TRUE(sameBytes(fromFile.planes, fromBytes.planes));
    EXPECT_TRUE(sameBytes(fromFile.visibility, fromBytes.visibility));
    EXPECT_TRUE(sameBytes(fromFile.marksurfaces, fromBytes.marksurfaces));
    EXPECT_TRUE(sameBytes(fromFile.lighting, fromBytes.lighting));
    const bsp_lump_t& light = fromFile.header.lumps[LUMP_LIGHTING];
    EXPECT_EQ(0, std::memcmp(fromFile.lighting.data(), bytes.data() + light.offset, static_cast<std::size_t>(light.length)));
}

TEST_F(WorldLoad, AnimationWithoutFrameZeroDoesNotGrowPerFace)
{
    const auto facts = mapgen::writeTwoRooms(mapDir(), "deux");
    ASSERT_GE(facts.animatedFrames.size(), 2u);
    // The same archive without frame 0: every face naming the animation asks for frame 0 by name.
    const std::string frame0 = lower(facts.animatedFrames.front());
    auto bytes = mapgen::readFileBytes(facts.wadPath);
    ASSERT_GE(bytes.size(), 12u);
    int32_t count, dirOfs;
    std::memcpy(&count, bytes.data() + 4, 4);
    std::memcpy(&dirOfs, bytes.data() + 8, 4);
    for (int i = 0; i < count; ++i) {
        char* name = reinterpret_cast<char*>(bytes.data() + dirOfs + 32 * i + 16);
        if (lower(name) == frame0)
            std::strncpy(name, "autre", 16);
    }
    std::ofstream(facts.wadPath, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    WorldMap world;
    load(world, "deux");
    int animatedFaces = 0;
    for (const auto& f : facts.faces)
        animatedFaces += !f.texture.empty() && f.texture[0] == '+';
    ASSERT_GE(animatedFaces, 2);
    const std::string frame1 = lower(facts.animatedFrames[1]);
    EXPECT_EQ(std::count_if(world.textures.begin(), world.textures.end(), [&](const auto& t) { return t->name == frame1; }), 1);
    const int first = world.findTexture(frame1);
    ASSERT_GE(first, 0);
    EXPECT_EQ(world.textures[static_cast<std::size_t>(first)]->frameCount, static_cast<int>(facts.animatedFrames.size()) - 1);
    for (const auto& f : facts.faces) {
        if (!f.texture.empty() && f.texture[0] == '+') {
            EXPECT_EQ(world.surfaces[static_cast<std::size_t>(f.index)]->texture, first);
        }
    }
}

TEST_F(WorldLoad, TexturesNoArchiveHoldsTakeAnExistingEntry)
{
    const auto facts = mapgen::writeTwoRooms(mapDir(), "deux");

    // No archive at all: every face takes the one stand-in entry, inside the table.
    WorldMap bare;
    bare.load("data/map/deux.bsp");
    ASSERT_EQ(bare.textures.size(), 1u);
    for (const auto& s : bare.surfaces)
        EXPECT_EQ(s->texture, 0);

    // One still texture missing: its faces take the entry added last when they are met, and the table does
    // not grow for them.
    std::string missing;
    for (const auto& f : facts.faces)
        if (!f.texture.empty() && f.texture[0] != '+' && f.texture[0] != '{' && f.index > 0)
            missing = lower(f.texture);
    ASSERT_FALSE(missing.empty());
    WorldMap full;
    load(full, "deux");
    auto bytes = mapgen::readFileBytes(facts.wadPath);
    int32_t count, dirOfs;
    std::memcpy(&count, bytes.data() + 4, 4);
    std::memcpy(&dirOfs, bytes.data() + 8, 4);
    for (int i = 0; i < count; ++i) {
        char* name = reinterpret_cast<char*>(bytes.data() + dirOfs + 32 * i + 16);
        if (lower(name) == missing)
            std::strncpy(name, "autre", 16);
    }
    WorldMap partial;
    partial.addWad(std::make_unique<wad_file_t>(bytes.data(), bytes.size()));
    partial.load("data/map/deux.bsp");
    EXPECT_EQ(partial.findTexture(missing), -1);
    EXPECT_EQ(partial.textures.size() + 1, full.textures.size());
    for (const auto& f : facts.faces) {
        if (lower(f.texture) != missing)
            continue;
        const int t = partial.surfaces[static_cast<std::size_t>(f.index)]->texture;
        ASSERT_GE(t, 0);
        ASSERT_LT(t, static_cast<int>(partial.textures.size()));
    }
}

TEST_F(WorldLoad, BoxRoomAndBlockWorldLoad)
{
    const auto box = mapgen::writeBoxRoom(mapDir(), "boite");
    WorldMap world;
    load(world, "boite");
    checkAgainstFacts(world, box);

    const auto blocks = mapgen::writeBlockWorld(mapDir(), "blocs", 50000, 7);
    EXPECT_GT(blocks.maxEdgeVertex, 32767); // edge indices above the signed 16-bit range
    load(world, "blocs");
    checkAgainstFacts(world, blocks);
}

TEST_F(WorldLoad, NoMapAnswersQueriesSafely)
{
    WorldMap world;
    EXPECT_EQ(world.findLeaf({1, 2, 3}), 0);
    EXPECT_EQ(world::contentsAt(world, {1, 2, 3}), -2);
    EXPECT_FALSE(world::leafSees(world, 1, 1));
    EXPECT_EQ(world.randomSpawnPoint(true), Vec3f());
    world.spawnsTerro = {{5, 6, 7}};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(world.randomSpawnPoint(false), Vec3f(5, 6, 7));
}

TEST_F(WorldLoad, SkyNamesCannotLeaveTheSkiesFolder)
{
    std::array<std::string, 6> paths;
    ASSERT_TRUE(WorldMap::skyImagePaths("nuit", paths));
    EXPECT_EQ(paths[0], "data/img/skies/nuitft.tga");
    EXPECT_EQ(paths[5], "data/img/skies/nuitdn.tga");
    EXPECT_FALSE(WorldMap::skyImagePaths(std::string(60, 'a'), paths));
    ASSERT_TRUE(WorldMap::skyImagePaths("", paths)); // no skyname: the six files directly in the folder
    EXPECT_EQ(paths[2], "data/img/skies/lf.tga");
    for (const std::string bad : {"../../../etc/x", "a/b", "a\\b", "..", "nuit.."})
        EXPECT_FALSE(WorldMap::skyImagePaths(bad, paths)) << bad;
}

TEST_F(WorldLoad, CorruptedFilesAreRefusedWithAClearText)
{
    const auto facts = mapgen::writeTwoRooms(mapDir(), "deux");
    const auto cases = mapgen::corruptVariants(facts);
    ASSERT_FALSE(cases.empty());
    std::set<std::string> words;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        words.insert(c.expectedWord);
        std::string error;
        try {
            if (c.file == mapgen::CorruptFile::Bsp) {
                const std::string path = "data/map/bad.bsp";
                std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
                WorldMap world;
                world.addWad(facts.wadPath.string());
                world.load(path);
                EXPECT_FALSE(world.loaded());
            } else {
                wad_file_t wad(c.bytes.data(), c.bytes.size());
                if (!c.lookupName.empty()) {
                    WadTexture t;
                    wad.findTexture(c.lookupName, t);
                }
            }
        } catch (const basic_exception& e) {
            error = e.what();
            EXPECT_EQ(e.kind(), ErrorKind::Format) << errorKindName(e.kind()) << ": " << error;
        }
        ASSERT_FALSE(error.empty()) << "accepted";
        EXPECT_NE(lower(error).find(lower(c.expectedWord)), std::string::npos) << error;
    }
    EXPECT_GE(words.size(), 8u); // the table covers many kinds of damage, not one
}
