// The test maps: box room, two rooms with a doorway, a generated block world and a row of leaves.
#include "tools/mkdata/maps/map_desc.h"

#include <fstream>
#include <iterator>
#include <random>

namespace mapgen {

// Reads in binary mode through streambuf iterators, so every byte is kept, whitespace included. A
// file that cannot be opened and an empty file both give an empty vector.
std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return {};
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Builds one 1024 x 1024 x 256 air box with two lights and one spawn per team. The "corner" probe
// sits one unit inside the minimum corner, and "solid" sits 16 units below the floor.
MapFixtureFacts writeBoxRoom(const std::filesystem::path& mapDir, const std::string& name)
{
    MapDesc d;
    d.title = "Salle";
    // The fields, in order, are the box, the room, and the floor, wall and ceiling textures.
    d.air.push_back({box(0, 0, 0, 1024, 1024, 256), "room", "dalle", "brique", "beton"});
    // The light fields, in order, are position, radius, colour and brightness.
    d.lights.push_back({{512, 512, 200}, 900, {1, 1, 1}, 180});
    d.lights.push_back({{200, 200, 120}, 500, {1, 0.9f, 0.8f}, 120});
    d.points.push_back({"info_player_start", {128, 128, 40}, {}});
    d.points.push_back({"info_player_deathmatch", {896, 896, 40}, {{"angle", "180"}}});
    d.probes = {{"room", {512, 512, 128}}, {"corner", {1, 1, 1}}, {"solid", {512, 512, -16}}};
    return compileMap(d, mapDir, name);
}

// Room A spans x 0 to 512 and room B spans 640 to 1152. The corridor filling 512 to 640 exists
// only with doorSeesThrough; otherwise that 128-unit gap stays solid.
MapFixtureFacts writeTwoRooms(const std::filesystem::path& mapDir, const std::string& name, const TwoRoomsOptions& o)
{
    MapDesc d;
    d.title = "Deux salles";
    d.skyName = "vt_fixture";
    d.air.push_back({box(0, 0, 0, 512, 512, 256), "A", "+0~eau", "brique", "beton"});
    if (o.doorSeesThrough)
        d.air.push_back({box(512, 192, 0, 640, 320, 128), "door", "dalle", "bois", "beton"});
    AirBox b{box(640, 0, 0, 1152, 512, 256), "B", "dalle", "metal", "beton"};
    b.skyCeiling = true;
    d.air.push_back(b);
    // 30-degree ramp in A rising toward +x (rise 120 over a run of 208), and risers of 15 and 25 in B.
    d.ramps.push_back({box(256, 320, 0, 464, 448, 120), 0, true, "beton", "brique"});
    d.solids.push_back({box(700, 64, 0, 764, 192, 15), "bois"});
    d.solids.push_back({box(700, 320, 0, 764, 448, 25), "bois"});

    // The push order fixes the model numbers, from the ladder at *1 to the door at *6. The ladder
    // stands against A's x = 0 wall.
    d.brushes.push_back({"func_ladder", box(0, 240, 0, 16, 272, 192), "echelle", {}, false});
    d.brushes.push_back({"func_wall", box(900, 64, 0, 964, 128, 128), "caisse", {}, true});
    d.brushes.push_back({"func_wall", box(1000, 200, 0, 1008, 400, 128), "{grille",
                         {{"rendermode", "2"}, {"renderamt", "128"}, {"rendercolor", "255 255 255"}}, false});
    d.brushes.push_back({"func_illusionary", box(768, 272, 0, 992, 496, 16), "metal",
                         {{"rendermode", "4"}, {"renderamt", "255"}}, false});
    d.brushes.push_back({"func_illusionary", box(32, 16, 200, 320, 288, 216), "bois", {{"rendermode", "0"}}, false});
    // The door fills the corridor's full width (y 192 to 320) and its full height of 128. Without
    // the corridor, it stands in solid.
    d.brushes.push_back({"func_door", box(568, 192, 0, 584, 320, 128), "porte", {{"angle", "90"}, {"speed", "100"}},
                         false});

    d.points.push_back({"info_player_start", {64, 448, 40}, {{"angle", "0"}}});
    d.points.push_back({"info_player_start", {160, 448, 40}, {{"angle", "0"}}});
    d.points.push_back({"info_player_deathmatch", {1100, 64, 40}, {{"angle", "180"}}});
    d.points.push_back({"info_player_deathmatch", {1100, 448, 40}, {{"angle", "180"}}});
    d.points.push_back({"armoury_entity", {200, 100, 16}, {{"item", "1"}}});
    if (o.withFlags) {
        d.points.push_back({"flag_gign", {96, 96, 16}, {}});
        d.points.push_back({"flag_gign_rec", {200, 96, 16}, {}});
        d.points.push_back({"flag_terro", {1100, 256, 16}, {}});
        d.points.push_back({"flag_terro_rec", {1050, 300, 16}, {}});
    }
    d.lights.push_back({{256, 200, 220}, 700, {1, 0.95f, 0.85f}, 200});
    d.lights.push_back({{900, 256, 220}, 700, {0.85f, 0.9f, 1}, 200});
    if (o.doorSeesThrough)
        d.lights.push_back({{576, 256, 100}, 300, {1, 1, 1}, 120});
    // "solid" at x 576 lies in the gap between the rooms, and its y of 64 is outside the
    // corridor's 192 to 320, so it is solid with or without the door. "outside" lies past every
    // box.
    d.probes = {{"A", {100, 100, 100}},      {"B", {1100, 300, 200}},  {"ramp", {400, 384, 115}},
                {"under_ramp", {400, 384, 20}}, {"solid", {576, 64, 64}}, {"outside", {5000, 0, 0}}};
    if (o.doorSeesThrough)
        d.probes.push_back({"door", {576, 256, 64}});
    return compileMap(d, mapDir, name);
}

// Works out the grid side from the face count. An approxFaces of 40000 gives sqrt(40000 / 19) ≈
// 45.9, which rounds to 46, so the grid is 46 x 46 sites. Below 16 the input counts as 16, and
// side never drops below 2.
MapFixtureFacts writeBlockWorld(const std::filesystem::path& mapDir, const std::string& name, int approxFaces,
                                std::uint32_t seed)
{
    // Pillars two cells wide on a 64-unit cell grid, their boundary cut into one quad per cell face: about
    // 19 faces per pillar site, so the leaves (and the per-leaf visibility lists) stay few.
    int side = std::max(2, int(std::lround(std::sqrt(std::max(approxFaces, 16) / 19.0))));
    MapDesc d;
    d.title = "Blocs";
    // Turns occlusion off, leaves the hulls open and uses one shared visibility row. The 64-unit
    // subdivide matches the cell size, so each face is cut once per cell.
    d.occlusion = false;
    d.clipHulls = false;
    d.everyLeafSeesAll = true;
    d.subdivide = 64;
    const float cell = 64, pillar = 2 * cell, height = 8 * cell;
    d.air.push_back({box(0, 0, 0, side * pillar, side * pillar, height), "hall", "dalle", "brique", "beton"});
    // The same seed gives the same layout on a given standard library: the standard fixes
    // mt19937's sequence but not how the distribution maps it.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> h(0, 6);
    const char* tex[] = {"beton", "brique", "metal", "bois"};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Heights run from 0 to 6 cells, and 0 leaves the site empty. The tallest pillar (384)
            // stays 128 units below the 512 ceiling.
            int hh = h(rng);
            if (hh == 0)
                continue;
            // Textures cycle along diagonals through (x + y) % 4.
            d.solids.push_back(
                {box(x * pillar, y * pillar, 0, (x + 1) * pillar, (y + 1) * pillar, hh * cell), tex[(x + y) % 4]});
        }
    // i % 2 puts x a quarter or three quarters across, and i / 2 does the same for y. This places
    // the four lights at the quadrant centres, just under the ceiling.
    for (int i = 0; i < 4; ++i)
        d.lights.push_back({{side * pillar * (0.25f + 0.5f * (i % 2)), side * pillar * (0.25f + 0.5f * (i / 2)), height - 16},
                            side * pillar * 0.8f, {1, 1, 1}, 200});
    // The spawns sit at z 472, above the tallest pillar top of 384, so neither lands inside a
    // pillar.
    d.points.push_back({"info_player_start", {32, 32, int(height) - 40}, {}});
    d.points.push_back({"info_player_deathmatch", {int(side * pillar) - 32, int(side * pillar) - 32, int(height) - 40}, {}});
    // The centre, side * 64, is a multiple of 64 and so lies on a cell boundary; the +1 moves the
    // probe off it.
    d.probes = {{"top", {side * pillar / 2 + 1, side * pillar / 2 + 1, height - 8}}};
    return compileMap(d, mapDir, name);
}

// Lays one 128-unit cube per leaf along x. Each cube is its own room "c<i>" with a probe at its
// centre. A single light of radius 2000 sits in the first cell, and the deathmatch spawn is at the
// last cell's centre, leafCount * 128 - 64.
MapFixtureFacts writeLeafRow(const std::filesystem::path& mapDir, const std::string& name, int leafCount)
{
    MapDesc d;
    d.title = "Rangee";
    for (int i = 0; i < leafCount; ++i) {
        std::string room = "c" + std::to_string(i);
        d.air.push_back({box(i * 128.0f, 0, 0, (i + 1) * 128.0f, 128, 128), room, "dalle", "beton", "beton"});
        d.probes.push_back({room, {i * 128.0f + 64, 64, 64}});
    }
    d.lights.push_back({{64, 64, 100}, 2000, {1, 1, 1}, 150});
    d.points.push_back({"info_player_start", {64, 64, 40}, {}});
    d.points.push_back({"info_player_deathmatch", {leafCount * 128 - 64, 64, 40}, {}});
    return compileMap(d, mapDir, name);
}

} // namespace mapgen
