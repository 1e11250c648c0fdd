// Small generated maps for tests and benchmarks, each with the facts the generator knows it wrote.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace mapgen {

using MapVec = std::array<float, 3>;

// A point placed by the generator and the BSP leaf it lies in (what a leaf search must answer).
struct ProbePoint {
    std::string label; // "roomA", "roomB", "door", "ramp", "solid", ...
    MapVec point{};
    int leaf = 0;      // 0 = the solid leaf
};

// One BSP face as written.
struct FaceFact {
    int index = 0;
    int model = 0;             // 0 = world, n = brush model "*n"
    std::string texture;       // miptex name, lower case as written
    int texinfoFlags = 0;      // 0 lightmapped, 1 special (sky)
    int numEdges = 0;
    int lightmapWidth = 0;     // luxels from the face's s/t extents (0 when texinfoFlags != 0)
    int lightmapHeight = 0;
    int lightofs = -1;         // byte offset into the lighting lump, -1 when none written
    int style0 = 255;          // styles[0]
    bool lightmapBuilt = false; // flags 0, style0 != 255 and w*h*3 <= 1000: the loader builds its lightmap
    MapVec normal{};           // front normal (the side the face is seen from)
    float dist = 0;            // front normal . p on the face
    std::vector<MapVec> vertices; // in written order (surfedge walk)
};

// One BSP model (0 = world).
struct ModelFact {
    int index = 0;
    std::string classname; // "worldspawn" for model 0
    MapVec mins{}, maxs{};
    int firstFace = 0, numFaces = 0;
    bool collidable = true;  // faces take part in traces after the entity pass
    bool kept = false;       // kept as a BrushEntity record (func_wall, func_illusionary, ...)
    bool transparent = false; // rendermode 2 or 5
};

// One entity of the entity text, pairs in file order.
struct EntityFact {
    std::string classname;
    std::vector<std::pair<std::string, std::string>> keys;
};

struct MapFixtureFacts {
    std::string name;
    std::filesystem::path bspPath, wadPath, bmpPath;

    int numLeafs = 0;    // leaf 0 (solid) included
    int visLeafs = 0;    // models[0].visleafs = numLeafs - 1
    int numNodes = 0, numPlanes = 0, numFaces = 0, numVertexes = 0, numEdges = 0, numModels = 0;
    int worldFaces = 0;  // faces 0 .. worldFaces-1 belong to model 0; entity faces follow
    int maxEdgeVertex = 0; // largest vertex index used by an edge

    std::vector<ProbePoint> probes;
    // Leaves of each named room ("A", "B", "door", ...), sorted.
    std::vector<std::pair<std::string, std::vector<int>>> roomLeaves;
    // Index = leaf: the leaves the decompressed visibility lists for it, increasing (empty for leaf 0).
    // Includes the last leaf whatever visLeafs % 8 is.
    std::vector<std::vector<int>> visibleLeaves;
    // Index = leaf: its marksurfaces (world face indices) in written order.
    std::vector<std::vector<int>> leafFaces;

    std::vector<FaceFact> faces;
    std::vector<ModelFact> models;
    std::vector<std::string> textureNames; // the BSP textures lump, in order
    std::vector<std::string> wadNames;     // every lump of the WAD, in order
    // Animated texture: the frame names written to the WAD ("+0~eau", "+1~eau", ...); empty if none.
    std::vector<std::string> animatedFrames;
    // Transparent texture name ("{grille") whose palette holds (0,0,255); empty if none.
    std::string transparentTexture;
    std::string skyName; // worldspawn "skyname"; TGAs at data/img/skies/<skyName>{ft,bk,lf,rt,up,dn}.tga

    std::vector<EntityFact> entities; // worldspawn first
    // What the entity pass must find (integer origins, as written).
    std::vector<MapVec> spawnsGign, spawnsTerro; // info_player_start / info_player_deathmatch
    bool hasFlagEntities = false;
    MapVec flagGign{}, flagTerro{}, captureGign{}, captureTerro{}; // after the game's fallbacks
    std::vector<int> ladderModels;

    int roomLeaf(const std::string& room) const; // first leaf of a named room, -1 when none
    const ProbePoint* probe(const std::string& label) const;
};

// The files go to <mapDir>/<name>.bsp, <name>.wad and <name>.bmp; the sky TGAs, when the map has a sky,
// to <mapDir>/../img/skies/ (so a mapDir of data/map fills data/img/skies).

// A 1024 x 1024 x 256 room (256-unit tiles), one empty leaf, one visibility row, a few lights.
MapFixtureFacts writeBoxRoom(const std::filesystem::path& mapDir, const std::string& name);

struct TwoRoomsOptions {
    bool doorSeesThrough = true; // false: the doorway is walled up, and A's leaves do not see B's
    bool withFlags = true;       // false: no flag or capture entities (the game falls back to spawns)
};
// Rooms "A" and "B" along x joined by a "door" corridor. Holds: a 30-degree ramp ("ramp" room, a
// sloped plane node), risers of 15 and 25 units, func_ladder (*1), func_wall (*2, its top face with
// styles[0] 255), func_wall rendermode 2 renderamt 128 with "{grille" (*3), func_illusionary
// rendermode 4 (*4, 224 x 224 top: 15 x 15 lightmap), func_illusionary rendermode 0 (*5, 288 x 272 top:
// 19 x 18 lightmap, not built), func_door (*6), a sky ceiling over B, an animated floor in A, spawns
// of both teams.
MapFixtureFacts writeTwoRooms(const std::filesystem::path& mapDir, const std::string& name,
                              const TwoRoomsOptions& options = {});

// A generated block world: pillars on a 64-unit cell grid in one hall, one quad per cell face, about
// approxFaces faces (within ~10%), more than 32768 vertices when approxFaces >= 36000 (edge indices
// above 32767), every leaf sees every leaf (one shared visibility row). Lightmaps use distance falloff
// only; hulls 1-3 are left open (one all-empty clipnode each). About one second for 40000 faces.
MapFixtureFacts writeBlockWorld(const std::filesystem::path& mapDir, const std::string& name, int approxFaces,
                                std::uint32_t seed = 1);

// A straight row of leafCount cells, each its own leaf, all seeing each other: with leafCount % 8 == 1
// the last leaf is the one a visibility loop bound of "k < visleafs" would drop.
MapFixtureFacts writeLeafRow(const std::filesystem::path& mapDir, const std::string& name, int leafCount);

// ---- corrupted variants of a valid map (for the reader's error table) ----

enum class CorruptFile { Bsp, Wad };

// A damaged copy of a valid .bsp or .wad. The reader must refuse it with basic_exception whose text
// contains `expectedWord` (case-insensitive); nothing may be read out of bounds and nothing may hang.
// Words used: "header", "lump", "index", "face" (fewer than 3 or more than 32 edges), "light" (lightmap past the
// lighting lump), "cycle", "miptex", "visibility", "model", "name", "$include", "wad".
struct CorruptCase {
    std::string name;          // unique, e.g. "bsp_face_planenum_out_of_range"
    CorruptFile file = CorruptFile::Bsp;
    std::vector<std::uint8_t> bytes;
    std::string expectedWord;
    // Wad cases: the reader refuses at open, or at the latest when this name is looked up (empty: at open).
    std::string lookupName;
    // Bsp cases: true when the damage lies in the entity text (a downloaded map's $include, a bad "*n").
    bool entityText = false;
};

// Corrupted variants of a two-room map (written with writeTwoRooms), covering: every lump past the end,
// negative offset and length, a length not a multiple of its record, a short header, each index field
// out of range (plane, texinfo, miptex, surfedge, edge, vertex, lightofs, marksurface, node child,
// leaf, model face range, model "*n"), a node cycle, miptex offset -1 / past the lump, negative texture
// count, truncated visibility, unterminated miptex name, $include outside data/map/ (absolute and
// "../"), and for the WAD: short header, negative and huge numlumps, an entry past the end, mip data
// and palette past the entry, an unterminated directory name.
std::vector<CorruptCase> corruptVariants(const MapFixtureFacts& twoRooms);

// Whole file bytes (empty when the file cannot be read).
std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path);

} // namespace mapgen
