// The map generator's output read back by an independent reader: structure, tree, visibility, probes,
// lightmaps, textures, entities, the corrupted variants and the data set's maps.
#include "bsp_check.h"
#include "tools/mkdata/maps/map_desc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;
using mapgen::MapFixtureFacts;

fs::path fixtureDir(const std::string& sub)
{
    fs::path d = fs::current_path() / "mapgen_fixtures" / sub / "map";
    fs::create_directories(d);
    return d;
}

mapcheck::Bsp loadOrFail(const MapFixtureFacts& f)
{
    mapcheck::Bsp b;
    std::string e = mapcheck::load(mapgen::readFileBytes(f.bspPath), b);
    EXPECT_EQ(e, "") << f.name;
    return b;
}

// Invariants every generated map keeps, checked against the facts the generator reports.
void checkMap(const MapFixtureFacts& f)
{
    SCOPED_TRACE(f.name);
    mapcheck::Bsp b = loadOrFail(f);
    if (b.models.empty())
        return;
    ASSERT_EQ(int(b.leafs.size()), f.numLeafs);
    ASSERT_EQ(int(b.faces.size()), f.numFaces);
    EXPECT_EQ(b.models[0].visleafs, f.numLeafs - 1);
    EXPECT_EQ(b.models[0].numFaces, f.worldFaces);
    EXPECT_EQ(b.leafs[0].visofs, -1);
    EXPECT_EQ(b.leafs[0].numMarks, 0);
    EXPECT_EQ(int(b.models.size()), f.numModels);

    // Faces: planar, wound clockwise seen from the front, as reported.
    for (int i = 0; i < int(b.faces.size()); ++i) {
        auto v = mapcheck::faceVertices(b, i);
        const auto& pl = b.planes[b.faces[i].plane];
        float sign = b.faces[i].side ? -1.0f : 1.0f;
        for (const auto& p : v)
            ASSERT_NEAR(pl.n[0] * p[0] + pl.n[1] * p[1] + pl.n[2] * p[2], pl.d, 0.05) << "face " << i;
        float a[3] = {v[2][0] - v[0][0], v[2][1] - v[0][1], v[2][2] - v[0][2]};
        float c[3] = {v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]};
        float n[3] = {a[1] * c[2] - a[2] * c[1], a[2] * c[0] - a[0] * c[2], a[0] * c[1] - a[1] * c[0]};
        ASSERT_GT(sign * (n[0] * pl.n[0] + n[1] * pl.n[1] + n[2] * pl.n[2]), 0) << "face " << i;
        const auto& ff = f.faces[i];
        ASSERT_EQ(b.texNames[b.texinfo[b.faces[i].texinfo].miptex], ff.texture);
        if (ff.texinfoFlags == 0) {
            auto sz = mapcheck::lightmapSize(b, i);
            EXPECT_EQ(sz[0], ff.lightmapWidth);
            EXPECT_EQ(sz[1], ff.lightmapHeight);
        }
        EXPECT_EQ(b.texinfo[b.faces[i].texinfo].flags, ff.texture == "sky" ? 1 : 0);
    }

    // Leaves: marksurfaces as reported, world faces only, each world face listed once, boxes enclose them.
    std::vector<int> listed(f.worldFaces, 0);
    for (int l = 1; l < f.numLeafs; ++l) {
        const auto& leaf = b.leafs[l];
        std::vector<int> marks(b.marks.begin() + leaf.firstMark, b.marks.begin() + leaf.firstMark + leaf.numMarks);
        EXPECT_EQ(marks, f.leafFaces[l]) << "leaf " << l;
        for (int m : marks) {
            ASSERT_LT(m, f.worldFaces);
            ++listed[m];
            for (const auto& p : mapcheck::faceVertices(b, m))
                for (int k = 0; k < 3; ++k) {
                    EXPECT_GE(p[k], leaf.mins[k] - 0.01f);
                    EXPECT_LE(p[k], leaf.maxs[k] + 0.01f);
                }
        }
    }
    EXPECT_TRUE(std::all_of(listed.begin(), listed.end(), [](int c) { return c == 1; }));

    // Visibility decompresses to what the generator meant, and each leaf sees itself.
    for (int l = 1; l < f.numLeafs; ++l) {
        auto vis = mapcheck::visibleLeaves(b, l);
        EXPECT_EQ(vis, f.visibleLeaves[l]) << "leaf " << l;
        EXPECT_TRUE(std::find(vis.begin(), vis.end(), l) != vis.end());
    }

    // Probe points land in the reported leaves, inside the leaf boxes.
    for (const auto& p : f.probes) {
        int leaf = mapcheck::findLeaf(b, p.point);
        EXPECT_EQ(leaf, p.leaf) << p.label;
        if (leaf > 0)
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(p.point[k], b.leafs[leaf].mins[k]) << p.label;
                EXPECT_LE(p.point[k], b.leafs[leaf].maxs[k]) << p.label;
            }
    }

    // Textures: every name of the BSP is in the WAD (with all animation frames), decodable.
    mapcheck::Wad w;
    ASSERT_EQ(mapcheck::loadWad(mapgen::readFileBytes(f.wadPath), w), "");
    EXPECT_EQ(w.names, f.wadNames);
    EXPECT_EQ(b.texNames, f.textureNames);
    for (const auto& n : b.texNames)
        EXPECT_TRUE(std::find(w.names.begin(), w.names.end(), n) != w.names.end() || n[0] == '+') << n;
    for (const auto& n : f.animatedFrames)
        EXPECT_TRUE(std::find(w.names.begin(), w.names.end(), n) != w.names.end()) << n;
    for (size_t i = 0; i < w.names.size(); ++i) {
        bool blueUsed = false, bluePal = false;
        for (int c = 0; c < 256; ++c)
            if (w.palettes[i][c * 3] == 0 && w.palettes[i][c * 3 + 1] == 0 && w.palettes[i][c * 3 + 2] == 255)
                bluePal = true;
        for (auto idx : w.mip0[i])
            if (w.palettes[i][idx * 3] == 0 && w.palettes[i][idx * 3 + 1] == 0 && w.palettes[i][idx * 3 + 2] == 255)
                blueUsed = true;
        // Only see-through textures hold (0,0,255), and they use it.
        EXPECT_EQ(bluePal, w.names[i][0] == '{') << w.names[i];
        EXPECT_EQ(blueUsed, w.names[i][0] == '{') << w.names[i];
    }

    // Entities: worldspawn first, and the spawn and flag lists the facts report.
    std::vector<mapcheck::Entity> ents;
    ASSERT_EQ(mapcheck::parseEntities(b.entities, ents), "");
    ASSERT_FALSE(ents.empty());
    EXPECT_EQ(mapcheck::value(ents[0], "classname"), "worldspawn");
    EXPECT_EQ(mapcheck::value(ents[0], "skyname"), f.skyName);
    std::vector<mapgen::MapVec> gign, terro;
    for (const auto& e : ents) {
        std::string cls = mapcheck::value(e, "classname");
        int x = 0, y = 0, z = 0;
        std::sscanf(mapcheck::value(e, "origin").c_str(), "%d %d %d", &x, &y, &z);
        mapgen::MapVec o{float(x), float(y), float(z)};
        if (cls == "info_player_start")
            gign.push_back(o);
        if (cls == "info_player_deathmatch")
            terro.push_back(o);
        if (cls == "info_player_start" || cls == "info_player_deathmatch") {
            // A standing body (60 high, centred) fits: its centre and feet are in air.
            EXPECT_GT(mapcheck::findLeaf(b, o), 0) << cls;
            EXPECT_GT(mapcheck::findLeaf(b, {o[0], o[1], o[2] - 29}), 0) << cls;
        }
    }
    EXPECT_EQ(gign, f.spawnsGign);
    EXPECT_EQ(terro, f.spawnsTerro);
}

TEST(MapGenerator, FixturesAreWellFormedAndMatchTheirFacts)
{
    fs::path dir = fixtureDir("wellformed");
    std::vector<MapFixtureFacts> maps{
        mapgen::writeBoxRoom(dir, "box"),
        mapgen::writeTwoRooms(dir, "two"),
        mapgen::writeTwoRooms(dir, "two_closed", {false, false}),
        mapgen::writeLeafRow(dir, "row9", 9),
    };
    for (const auto& f : maps)
        checkMap(f);

    const auto& box = maps[0];
    EXPECT_EQ(box.numLeafs, 2);
    EXPECT_EQ(box.visibleLeaves[1], std::vector<int>{1});
    EXPECT_EQ(box.probe("room")->leaf, 1);
    EXPECT_EQ(box.probe("solid")->leaf, 0);
    // 256-unit tiles on a 16-unit grid: 17 x 17 luxels, all built.
    for (const auto& face : box.faces) {
        EXPECT_EQ(face.lightmapWidth, 17);
        EXPECT_EQ(face.lightmapHeight, 17);
        EXPECT_TRUE(face.lightmapBuilt);
    }
}

// Contents of a point in clipping hull h (1..3) of model m: -1 empty, -2 solid.
int hullContents(const mapcheck::Bsp& b, int m, int h, const std::array<float, 3>& p)
{
    int c = b.models[m].head[h];
    for (std::size_t guard = 0; c >= 0 && guard <= b.clipnodes.size(); ++guard) {
        const auto& pl = b.planes[b.clipnodes[c][0]];
        float d = pl.n[0] * p[0] + pl.n[1] * p[1] + pl.n[2] * p[2] - pl.d;
        c = b.clipnodes[c][d >= 0 ? 1 : 2];
    }
    return c;
}

TEST(MapGenerator, ClippingHullsKeepBoxesOutOfWallsAndBrushes)
{
    fs::path dir = fixtureDir("hulls");
    mapcheck::Bsp box = loadOrFail(mapgen::writeBoxRoom(dir, "box"));
    // Hulls 1..3 hold boxes of half sizes (16,16,36), (32,32,32), (16,16,18) centred on the point.
    struct Case {
        int hull;
        std::array<float, 3> p;
        int contents;
    } cases[] = {
        {1, {512, 512, 128}, -1}, {1, {17, 512, 128}, -1}, {1, {15, 512, 128}, -2}, {1, {512, 512, 37}, -1},
        {1, {512, 512, 35}, -2},  {1, {512, 512, 219}, -1}, {1, {512, 512, 221}, -2}, {2, {33, 33, 33}, -1},
        {2, {31, 512, 128}, -2},  {3, {512, 512, 19}, -1}, {3, {512, 512, 17}, -2}, {1, {512, 512, -50}, -2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hullContents(box, 0, c.hull, c.p), c.contents)
            << "hull " << c.hull << " at " << c.p[0] << " " << c.p[1] << " " << c.p[2];

    // A brush model's hull is its box grown by the hull size, solid inside.
    MapFixtureFacts two = mapgen::writeTwoRooms(dir, "two");
    mapcheck::Bsp b = loadOrFail(two);
    const auto& wall = two.models[2]; // func_wall 900..964, 64..128, 0..128
    EXPECT_EQ(hullContents(b, 2, 1, {932, 96, 100}), -2);
    EXPECT_EQ(hullContents(b, 2, 1, {890, 96, 100}), -2); // within 16 of the side
    EXPECT_EQ(hullContents(b, 2, 1, {880, 96, 100}), -1);
    EXPECT_EQ(hullContents(b, 2, 1, {932, 96, wall.maxs[2] + 37}), -1);
    // Spawn points are free in the standing hull.
    for (const auto& s : two.spawnsGign)
        EXPECT_EQ(hullContents(b, 0, 1, s), -1);
}

TEST(MapGenerator, TwoRoomsHoldTheFeaturesTheLoaderTestsNeed)
{
    fs::path dir = fixtureDir("two");
    MapFixtureFacts open = mapgen::writeTwoRooms(dir, "open");
    MapFixtureFacts closed = mapgen::writeTwoRooms(dir, "closed", {false, true});
    mapcheck::Bsp bo = loadOrFail(open), bc = loadOrFail(closed);

    auto sees = [](const mapcheck::Bsp& b, const MapFixtureFacts& f, const std::string& from, const std::string& to) {
        int leaf = f.roomLeaf(from);
        auto vis = mapcheck::visibleLeaves(b, leaf);
        for (const auto& [room, leaves] : f.roomLeaves)
            if (room == to)
                for (int l : leaves)
                    if (std::find(vis.begin(), vis.end(), l) != vis.end())
                        return true;
        return false;
    };
    EXPECT_TRUE(sees(bo, open, "A", "B"));
    EXPECT_TRUE(sees(bo, open, "B", "door"));
    EXPECT_FALSE(sees(bc, closed, "A", "B"));
    EXPECT_FALSE(sees(bc, closed, "B", "A"));
    EXPECT_TRUE(sees(bc, closed, "A", "A"));

    // The ramp: a sloped node plane, air above the slope in room A, solid under it.
    EXPECT_TRUE(std::any_of(bo.planes.begin(), bo.planes.end(), [](const auto& p) { return p.type >= 3; }));
    int rampLeaf = open.probe("ramp")->leaf;
    const auto& aLeaves = open.roomLeaves[0].second;
    EXPECT_EQ(open.roomLeaves[0].first, "A");
    EXPECT_TRUE(std::find(aLeaves.begin(), aLeaves.end(), rampLeaf) != aLeaves.end());
    EXPECT_EQ(open.probe("under_ramp")->leaf, 0);
    bool slopeFace = false;
    for (const auto& face : open.faces)
        if (face.model == 0 && std::fabs(face.normal[2] - std::cos(30 * M_PI / 180)) < 0.01)
            slopeFace = true;
    EXPECT_TRUE(slopeFace);

    // Brush models: ladder, opaque wall (top unlit), see-through wall, illusionaries (15x15 lightmap built,
    // 19x18 not), door.
    ASSERT_EQ(open.numModels, 7);
    const char* classes[] = {"worldspawn", "func_ladder", "func_wall", "func_wall", "func_illusionary",
                             "func_illusionary", "func_door"};
    for (int m = 0; m < 7; ++m)
        EXPECT_EQ(open.models[m].classname, classes[m]);
    EXPECT_EQ(open.ladderModels, std::vector<int>{1});
    EXPECT_TRUE(open.models[3].transparent);
    EXPECT_TRUE(open.models[4].collidable);
    EXPECT_FALSE(open.models[5].collidable);
    EXPECT_FALSE(open.models[6].collidable || open.models[6].kept);
    auto topOf = [&](int model) {
        for (const auto& face : open.faces)
            if (face.model == model && face.normal[2] > 0.5f)
                return face;
        return mapgen::FaceFact{};
    };
    EXPECT_EQ(topOf(2).style0, 255);
    EXPECT_EQ(bo.faces[topOf(2).index].style0, 255);
    EXPECT_EQ(topOf(4).lightmapWidth * topOf(4).lightmapHeight, 15 * 15);
    EXPECT_TRUE(topOf(4).lightmapBuilt);
    EXPECT_EQ(topOf(5).lightmapWidth, 19);
    EXPECT_EQ(topOf(5).lightmapHeight, 18);
    EXPECT_FALSE(topOf(5).lightmapBuilt);
    EXPECT_EQ(mapcheck::lightmapSize(bo, topOf(5).index), (std::array<int, 2>{19, 18}));
    // Entity faces follow the world's and are in no leaf.
    for (int m = 1; m < 7; ++m) {
        EXPECT_GE(bo.models[m].firstFace, open.worldFaces);
        for (int mark : bo.marks)
            EXPECT_FALSE(mark >= bo.models[m].firstFace && mark < bo.models[m].firstFace + bo.models[m].numFaces);
    }

    // Sky over B, an animated floor in A with frames 0-3, the see-through texture.
    EXPECT_TRUE(std::any_of(open.faces.begin(), open.faces.end(), [](const auto& f) { return f.texture == "sky"; }));
    EXPECT_EQ(open.animatedFrames, (std::vector<std::string>{"+0~eau", "+1~eau", "+2~eau", "+3~eau"}));
    EXPECT_EQ(open.transparentTexture, "{grille");
    EXPECT_TRUE(open.hasFlagEntities);
    EXPECT_EQ(open.flagGign, (mapgen::MapVec{96, 96, 16}));
    EXPECT_EQ(open.captureTerro, (mapgen::MapVec{1050, 300, 16}));
    // Without flag entities the flags and captures fall back to the first spawn of each team.
    MapFixtureFacts noFlags = mapgen::writeTwoRooms(dir, "noflags", {true, false});
    EXPECT_FALSE(noFlags.hasFlagEntities);
    EXPECT_EQ(noFlags.flagGign, noFlags.spawnsGign.front());
    EXPECT_EQ(noFlags.captureTerro, noFlags.spawnsTerro.front());

    // Lighting: lit faces differ from one another (lights, falloff and shadows), and the room lit by a
    // light is brighter near it than in the far corner.
    std::set<std::uint8_t> values(bo.lighting.begin(), bo.lighting.end());
    EXPECT_GT(values.size(), 20u);

    // Edges are shared between neighbouring faces in both directions.
    EXPECT_TRUE(std::any_of(bo.surfedges.begin(), bo.surfedges.end(), [](int e) { return e < 0; }));
}

TEST(MapGenerator, WallsCastShadowsAndLightFallsOff)
{
    // Two boxes side by side, sealed from each other by a wall 64 thick; one light in the first box.
    mapgen::MapDesc d;
    d.ambient = 20;
    d.air.push_back({{{0, 0, 0}, {256, 256, 128}}, "lit"});
    d.air.push_back({{{320, 0, 0}, {576, 256, 128}}, "dark"});
    d.lights.push_back({{250, 128, 64}, 600, {1, 1, 1}, 200});
    MapFixtureFacts f = mapgen::compileMap(d, fixtureDir("shadow"), "shadow");
    mapcheck::Bsp b = loadOrFail(f);
    EXPECT_FALSE(f.visibleLeaves[f.roomLeaf("lit")].empty());
    int darkFloors = 0, litFloors = 0;
    for (const auto& face : f.faces) {
        if (face.normal[2] < 0.5f || face.lightofs < 0)
            continue; // floors only
        int w = face.lightmapWidth, h = face.lightmapHeight;
        const std::uint8_t* lm = &b.lighting[face.lightofs];
        if (face.vertices[0][0] >= 320) {
            // Behind the wall: ambient only, although the light is within reach.
            ++darkFloors;
            for (int i = 0; i < w * h * 3; ++i)
                EXPECT_EQ(lm[i], 20);
            continue;
        }
        // The light stands near x = 250: the luxel column there is brighter than the one at x = 0.
        ++litFloors;
        auto column = [&](int x) {
            double sum = 0;
            for (int y = 0; y < h; ++y)
                sum += lm[(y * w + x) * 3];
            return sum / h;
        };
        EXPECT_GT(column(w - 2), column(0) + 20);
        EXPECT_GT(column(0), 20);
    }
    EXPECT_EQ(darkFloors, 2); // cut at x = 512
    EXPECT_EQ(litFloors, 1);
}

TEST(MapGenerator, LeafRowPinsTheLastLeafOfTheVisibility)
{
    fs::path dir = fixtureDir("row");
    MapFixtureFacts row = mapgen::writeLeafRow(dir, "row9", 9);
    mapcheck::Bsp b = loadOrFail(row);
    ASSERT_EQ(row.visLeafs, 9);
    EXPECT_EQ(row.visLeafs % 8, 1);
    int last = row.numLeafs - 1;
    for (int l = 1; l < row.numLeafs; ++l) {
        auto full = mapcheck::visibleLeaves(b, l, true);
        auto shortLoop = mapcheck::visibleLeaves(b, l, false);
        EXPECT_EQ(int(full.size()), 9);
        EXPECT_TRUE(std::find(full.begin(), full.end(), last) != full.end());
        // A loop bound of k < visleafs stops before the byte that holds the last leaf.
        EXPECT_TRUE(std::find(shortLoop.begin(), shortLoop.end(), last) == shortLoop.end());
    }
}

TEST(MapGenerator, BlockWorldIsLargeAndWellFormed)
{
    fs::path dir = fixtureDir("blocks");
    MapFixtureFacts f = mapgen::writeBlockWorld(dir, "blocks", 40000);
    EXPECT_GT(f.numFaces, 30000);
    EXPECT_GT(f.maxEdgeVertex, 32767);
    checkMap(f);
    mapcheck::Bsp b = loadOrFail(f);
    // Every leaf shares the one all-visible row.
    for (int l = 1; l < f.numLeafs; ++l)
        EXPECT_EQ(b.leafs[l].visofs, b.leafs[1].visofs);
    int top = f.probe("top")->leaf;
    EXPECT_EQ(int(f.visibleLeaves[top].size()), f.numLeafs - 1);
}

TEST(MapGenerator, OutputIsDeterministic)
{
    fs::path a = fixtureDir("det_a"), b = fixtureDir("det_b");
    auto fa = mapgen::writeTwoRooms(a, "two");
    auto fb = mapgen::writeTwoRooms(b, "two");
    EXPECT_EQ(mapgen::readFileBytes(fa.bspPath), mapgen::readFileBytes(fb.bspPath));
    EXPECT_EQ(mapgen::readFileBytes(fa.wadPath), mapgen::readFileBytes(fb.wadPath));
    EXPECT_EQ(mapgen::readFileBytes(fa.bmpPath), mapgen::readFileBytes(fb.bmpPath));
}

TEST(MapGenerator, EveryCorruptedVariantBreaksAnInvariant)
{
    fs::path dir = fixtureDir("corrupt");
    MapFixtureFacts two = mapgen::writeTwoRooms(dir, "two");
    auto cases = mapgen::corruptVariants(two);
    auto bsp = mapgen::readFileBytes(two.bspPath), wad = mapgen::readFileBytes(two.wadPath);
    std::set<std::string> names;
    ASSERT_GT(cases.size(), 40u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(names.insert(c.name).second);
        EXPECT_FALSE(c.expectedWord.empty());
        if (c.file == mapgen::CorruptFile::Bsp) {
            EXPECT_NE(c.bytes, bsp);
            mapcheck::Bsp b;
            EXPECT_NE(mapcheck::load(c.bytes, b), "");
        } else {
            EXPECT_NE(c.bytes, wad);
            mapcheck::Wad w;
            std::string e = mapcheck::loadWad(c.bytes, w);
            EXPECT_NE(e, "");
        }
    }
}

TEST(MapGenerator, DataSetMapsArePlayableForTwoTeams)
{
    fs::path data = fs::current_path() / "mapgen_fixtures" / "data";
    auto names = mapgen::writeDataMaps(data);
    ASSERT_GE(names.size(), 2u);
    EXPECT_TRUE(fs::exists(data / "map" / "unknown.bmp"));
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        fs::path map = data / "map";
        for (const char* ext : {".bsp", ".wad", ".bmp"})
            EXPECT_TRUE(fs::exists(map / (name + ext))) << ext;
        auto bmp = mapgen::readFileBytes(map / (name + ".bmp"));
        ASSERT_GE(bmp.size(), 54u);
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[28], 24);
        EXPECT_EQ((bmp[18] | bmp[19] << 8) % 4, 0);

        mapcheck::Bsp b;
        ASSERT_EQ(mapcheck::load(mapgen::readFileBytes(map / (name + ".bsp")), b), "");
        std::vector<mapcheck::Entity> ents;
        ASSERT_EQ(mapcheck::parseEntities(b.entities, ents), "");
        std::multiset<std::string> classes;
        bool seeThroughWall = false;
        for (const auto& e : ents) {
            classes.insert(mapcheck::value(e, "classname"));
            if (mapcheck::value(e, "classname") == "func_wall" && mapcheck::value(e, "rendermode") == "2") {
                int m = std::atoi(mapcheck::value(e, "model").c_str() + 1);
                int tex = b.texinfo[b.faces[b.models[m].firstFace].texinfo].miptex;
                seeThroughWall = b.texNames[tex][0] == '{';
            }
        }
        // The duel arena has one spawn point a side, facing each other at short range on open ground.
        const size_t spawnsASide = name == "duel" ? 1u : 2u;
        EXPECT_GE(classes.count("info_player_start"), spawnsASide);
        EXPECT_GE(classes.count("info_player_deathmatch"), spawnsASide);
        if (name == "duel") {
            EXPECT_EQ(classes.count("info_player_start"), 1u);
            EXPECT_EQ(classes.count("info_player_deathmatch"), 1u);
            std::map<std::string, std::array<int, 4>> spawn; // x, y, z, angle
            for (const auto& e : ents) {
                std::array<int, 4> v{};
                if (std::sscanf(mapcheck::value(e, "origin").c_str(), "%d %d %d", &v[0], &v[1], &v[2]) == 3) {
                    v[3] = std::atoi(mapcheck::value(e, "angle").c_str());
                    spawn[mapcheck::value(e, "classname")] = v;
                }
            }
            const auto& g = spawn["info_player_start"];
            const auto& t = spawn["info_player_deathmatch"];
            const double dx = t[0] - g[0], dy = t[1] - g[1];
            EXPECT_LT(std::hypot(dx, dy), 512.0);
            const double towardT = std::atan2(dy, dx) * 180 / M_PI, towardG = std::atan2(-dy, -dx) * 180 / M_PI;
            EXPECT_NEAR(std::remainder(g[3] - towardT, 360.0), 0, 1);
            EXPECT_NEAR(std::remainder(t[3] - towardG, 360.0), 0, 1);
            // Nothing solid between them: every point of the line lies in an open leaf.
            for (int i = 0; i <= 16; ++i) {
                const float f = float(i) / 16;
                EXPECT_GT(mapcheck::findLeaf(b, {float(g[0] + f * dx), float(g[1] + f * dy), float(g[2])}), 0) << i;
            }
        }
        for (const char* c : {"flag_gign", "flag_terro", "flag_gign_rec", "flag_terro_rec", "func_ladder"})
            EXPECT_EQ(classes.count(c), 1u) << c;
        EXPECT_TRUE(seeThroughWall);
        std::string sky = mapcheck::value(ents[0], "skyname");
        ASSERT_FALSE(sky.empty());
        for (const char* side : {"ft", "bk", "lf", "rt", "up", "dn"})
            EXPECT_TRUE(fs::exists(data / "img" / "skies" / (sky + side + ".tga"))) << side;
        bool skyFace = false, animated = false;
        for (const auto& f : b.faces) {
            const auto& t = b.texinfo[f.texinfo];
            skyFace |= b.texNames[t.miptex] == "sky" && t.flags == 1;
            animated |= b.texNames[t.miptex].rfind("+0~", 0) == 0;
        }
        EXPECT_TRUE(skyFace);
        EXPECT_TRUE(animated);
        // Rooms connect: every leaf sees at least one other leaf, and both teams' spawns are in air.
        for (size_t l = 1; l < b.leafs.size(); ++l)
            EXPECT_GT(mapcheck::visibleLeaves(b, int(l)).size(), 1u);
        for (const auto& e : ents) {
            std::string cls = mapcheck::value(e, "classname");
            if (cls.rfind("info_player", 0) == 0 || cls.rfind("flag_", 0) == 0) {
                int x, y, z;
                ASSERT_EQ(std::sscanf(mapcheck::value(e, "origin").c_str(), "%d %d %d", &x, &y, &z), 3);
                EXPECT_GT(mapcheck::findLeaf(b, {float(x), float(y), float(z)}), 0) << cls;
            }
        }
    }
}

} // namespace
