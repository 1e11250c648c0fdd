// The "maps" generator: the data set's playable two-team maps "entrepot" and "citadelle", and the small
// "duel" arena whose two spawn points face each other.
#include "tools/mkdata/maps/map_desc.h"
#include "tools/mkdata/maps/map_textures.h"
#include "tools/mkdata/registry.h"

namespace mapgen {
namespace {

// Shorthand for a box given as its minimum corner, then its maximum corner. The compiler rejects
// any box whose mins are not strictly below its maxs on each axis.
MapBox box(float x0, float y0, float z0, float x1, float y1, float z1) { return {{x0, y0, z0}, {x1, y1, z1}}; }

// With sky set, the compiler gives this box's downward-facing faces the "sky" texture instead of
// its ceiling texture.
AirBox air(MapBox b, std::string room, std::string floor, std::string wall, std::string ceiling, bool sky = false)
{
    AirBox a{b, std::move(room), std::move(floor), std::move(wall), std::move(ceiling)};
    a.skyCeiling = sky;
    return a;
}

// Adds one spawn point per origin. The first list becomes info_player_start and the second
// info_player_deathmatch, and each point gets its side's angle as a decimal string.
void addTeams(MapDesc& d, std::initializer_list<std::array<int, 3>> gign, std::initializer_list<std::array<int, 3>> terro,
              int gignAngle, int terroAngle)
{
    for (const auto& o : gign)
        d.points.push_back({"info_player_start", o, {{"angle", std::to_string(gignAngle)}}});
    for (const auto& o : terro)
        d.points.push_back({"info_player_deathmatch", o, {{"angle", std::to_string(terroAngle)}}});
}

// A warehouse: two bases east and west, a sky-lit hall between them with a raised platform (ladder and
// ramp), a water pool and a see-through fence, and a north gallery that links the bases.
MapDesc entrepot()
{
    MapDesc d;
    d.title = "Entrepot";
    d.skyName = "vt_ciel_jour";
    // Grid lines come from every box face plus 32 units around the air boxes, so here the grid
    // spans -1568..1568 in x, -800..800 in y and -44..416 in z.
    d.air.push_back(air(box(-1280, 512, 0, 1280, 640, 128), "galerie", "beton", "brique", "beton"));
    d.air.push_back(air(box(-1536, -512, 0, -896, 512, 256), "base_gign", "dalle", "metal", "beton"));
    d.air.push_back(air(box(-896, -96, 0, -512, 96, 128), "couloir_ouest", "beton", "brique", "beton"));
    d.air.push_back(air(box(-512, -768, 0, 512, 768, 384), "hall", "beton", "brique", "beton", true));
    d.air.push_back(air(box(512, -96, 0, 896, 96, 128), "couloir_est", "beton", "brique", "beton"));
    d.air.push_back(air(box(896, -512, 0, 1536, 512, 256), "base_terro", "sable", "bois", "beton"));
    // The pool is an air box sunk 12 units below the hall floor, inside the hall's footprint. Its
    // room name matches the hall's, so both share one room index. No face is emitted between two
    // air cells, so the pool is open to the hall above.
    d.air.push_back(air(box(-384, -640, -12, -160, -384, 0), "hall", "+0~eau", "beton", "beton"));
    // The platform runs against the hall's north wall and is 128 high. Solids are painted after
    // all air boxes and override them.
    d.solids.push_back({box(-128, 384, 0, 128, 768, 128), "beton"});
    // A 4-unit strip on the platform's south face, so the faces there that border air take its
    // texture.
    d.solids.push_back({box(-32, 380, 0, 32, 384, 128), "echelle"});
    // With axis 0 and not rising toward +x, the low edge lies at x = 352 and the top at x = 128.
    // There it meets the platform at height 128, a slope of 128/224 ≈ 0.57.
    d.ramps.push_back({box(128, 384, 0, 352, 768, 128), 0, false, "beton", "brique"});

    // The ladder volume reaches 24 units in front of the strip and 8 above the platform top. Brush
    // entities get six faces of their own and take no part in the cell grid.
    d.brushes.push_back({"func_ladder", box(-32, 360, 0, 32, 384, 136), "echelle", {}, false});
    d.brushes.push_back({"func_wall", box(-8, -400, 0, 8, -100, 112), "{grille",
                         {{"rendermode", "2"}, {"renderamt", "160"}, {"rendercolor", "255 255 255"}}, false});
    d.brushes.push_back({"func_wall", box(-1400, -400, 0, -1336, -336, 64), "caisse", {}, false});
    d.brushes.push_back({"func_wall", box(1336, 336, 0, 1400, 400, 64), "caisse", {}, false});
    d.brushes.push_back({"func_wall", box(200, -300, 0, 264, -236, 64), "caisse", {}, false});

    // Each side gets four spawns along its base's back wall and one in front, with angles 0 and
    // 180.
    addTeams(d, {{-1440, -300, 40}, {-1440, -100, 40}, {-1440, 100, 40}, {-1440, 300, 40}, {-1200, 0, 40}},
             {{1440, -300, 40}, {1440, -100, 40}, {1440, 100, 40}, {1440, 300, 40}, {1200, 0, 40}}, 0, 180);
    d.points.push_back({"flag_gign", {-1480, 0, 16}, {}});
    d.points.push_back({"flag_gign_rec", {-1280, 0, 16}, {}});
    d.points.push_back({"flag_terro", {1480, 0, 16}, {}});
    d.points.push_back({"flag_terro_rec", {1280, 0, 16}, {}});
    // One armoury point stands at the hall's centre. The other is on the platform, 16 units above
    // its 128-unit top.
    d.points.push_back({"armoury_entity", {0, 0, 16}, {{"item", "1"}}});
    d.points.push_back({"armoury_entity", {0, 700, 144}, {{"item", "2"}}});

    // The lights sit over each base, in each corridor, high in the hall and at both ends of the
    // gallery. Each light starts with its position.
    d.lights = {{{-1216, 0, 220}, 800, {1, 1, 1}, 190},    {{1216, 0, 220}, 800, {1, 0.95f, 0.85f}, 190},
                {{-704, 0, 110}, 400, {1, 0.9f, 0.7f}, 140}, {{704, 0, 110}, 400, {1, 0.9f, 0.7f}, 140},
                {{0, -400, 360}, 1100, {1, 1, 0.95f}, 220},  {{0, 400, 360}, 1100, {1, 1, 0.95f}, 220},
                {{-900, 576, 110}, 500, {0.9f, 0.9f, 1}, 130}, {{900, 576, 110}, 500, {0.9f, 0.9f, 1}, 130}};
    return d;
}

// A fortress: two keeps north and south around a grass courtyard open to the sky, crossed by a water
// channel, with ramparts along both sides (a ramp to the east one, a ladder to the west one).
MapDesc citadelle()
{
    MapDesc d;
    d.title = "Citadelle";
    d.skyName = "vt_ciel_soir";
    // The courtyard is the only sky box. After padding, the grid spans ±672 in x and ±1312 in y.
    d.air.push_back(air(box(-640, -640, 0, 640, 640, 512), "cour", "herbe", "brique", "beton", true));
    d.air.push_back(air(box(-384, -1280, 0, 384, -768, 256), "donjon_gign", "dalle", "brique", "bois"));
    d.air.push_back(air(box(-96, -768, 0, 96, -640, 160), "porte_sud", "dalle", "brique", "bois"));
    d.air.push_back(air(box(-384, 768, 0, 384, 1280, 256), "donjon_terro", "dalle", "metal", "bois"));
    d.air.push_back(air(box(-96, 640, 0, 96, 768, 160), "porte_nord", "dalle", "metal", "bois"));
    // The water channel lies between the two ramparts, sunk 12 units, and shares the courtyard's
    // room.
    d.air.push_back(air(box(-448, -64, -12, 448, 64, 0), "cour", "+0~eau", "beton", "beton"));
    // The east rampart is 144 high and runs from y = -384 to the north wall. The ramp fills the
    // rest of that side.
    d.solids.push_back({box(448, -384, 0, 640, 640, 144), "brique"});
    // With axis 1 and rising toward +y, the ramp starts at floor height at y = -640 and reaches
    // 144 at y = -384, the rampart top. That is a slope of 144/256 ≈ 0.56.
    d.ramps.push_back({box(448, -640, 0, 640, -384, 144), 1, true, "beton", "brique"});
    d.solids.push_back({box(-640, -384, 0, -448, 384, 144), "brique"});
    // A 4-unit ladder strip sits on the west rampart's east face, at y 160 to 224.
    d.solids.push_back({box(-448, 160, 0, -444, 224, 144), "echelle"});

    d.brushes.push_back({"func_ladder", box(-448, 160, 0, -424, 224, 152), "echelle", {}, false});
    d.brushes.push_back({"func_wall", box(-8, 200, 0, 8, 500, 112), "{grille",
                         {{"rendermode", "2"}, {"renderamt", "140"}, {"rendercolor", "255 255 255"}}, false});
    d.brushes.push_back({"func_wall", box(160, -400, 0, 224, -336, 64), "caisse", {}, false});
    d.brushes.push_back({"func_wall", box(-224, 336, 0, -160, 400, 64), "caisse", {}, false});

    // Spawns line each keep's back wall; angles 90 and 270 turn the sides toward each other.
    addTeams(d, {{-300, -1200, 40}, {-100, -1200, 40}, {100, -1200, 40}, {300, -1200, 40}, {0, -1000, 40}},
             {{-300, 1200, 40}, {-100, 1200, 40}, {100, 1200, 40}, {300, 1200, 40}, {0, 1000, 40}}, 90, 270);
    d.points.push_back({"flag_gign", {0, -1240, 16}, {}});
    d.points.push_back({"flag_gign_rec", {-250, -900, 16}, {}});
    d.points.push_back({"flag_terro", {0, 1240, 16}, {}});
    d.points.push_back({"flag_terro_rec", {250, 900, 16}, {}});
    d.points.push_back({"armoury_entity", {544, 0, 160}, {{"item", "3"}}});
    d.points.push_back({"armoury_entity", {-544, 0, 160}, {{"item", "1"}}});

    d.lights = {{{0, -1024, 220}, 800, {1, 0.95f, 0.85f}, 200}, {{0, 1024, 220}, 800, {0.9f, 0.95f, 1}, 200},
                {{0, -704, 140}, 350, {1, 0.9f, 0.7f}, 140},    {{0, 704, 140}, 350, {1, 0.9f, 0.7f}, 140},
                {{-320, -320, 480}, 1200, {1, 0.85f, 0.7f}, 220}, {{320, 320, 480}, 1200, {1, 0.85f, 0.7f}, 220}};
    return d;
}

// A small sky-lit arena for two: one spawn point of each side, 320 units apart on the x axis and facing
// each other with nothing between them, so two players meet at once and in the same places every time.
// The flags, the pool, the fence and the ladder stand out of that line.
MapDesc duel()
{
    MapDesc d;
    d.title = "Duel";
    d.skyName = "vt_ciel_jour";
    // The spawns at x = ±160 stand on the line y = 0, which no solid, fence, pool or flag crosses.
    d.air.push_back(air(box(-512, -384, 0, 512, 384, 256), "arene", "dalle", "brique", "beton", true));
    d.air.push_back(air(box(-448, 224, -12, -256, 352, 0), "arene", "+0~eau", "beton", "beton"));
    d.solids.push_back({box(384, 256, 0, 512, 384, 128), "beton"});
    d.solids.push_back({box(380, 288, 0, 384, 352, 128), "echelle"});

    d.brushes.push_back({"func_ladder", box(360, 288, 0, 384, 352, 136), "echelle", {}, false});
    d.brushes.push_back({"func_wall", box(-8, -360, 0, 8, -224, 112), "{grille",
                         {{"rendermode", "2"}, {"renderamt", "160"}, {"rendercolor", "255 255 255"}}, false});

    // One spawn per side, 320 units apart on x, at angles 0 and 180.
    addTeams(d, {{-160, 0, 40}}, {{160, 0, 40}}, 0, 180);
    d.points.push_back({"flag_gign", {-448, -256, 16}, {}});
    d.points.push_back({"flag_gign_rec", {-448, -128, 16}, {}});
    d.points.push_back({"flag_terro", {448, -256, 16}, {}});
    d.points.push_back({"flag_terro_rec", {448, -128, 16}, {}});

    d.lights = {{{-256, 0, 200}, 700, {1, 1, 1}, 200}, {{256, 0, 200}, 700, {1, 0.95f, 0.85f}, 200},
                {{0, 256, 200}, 500, {0.9f, 0.9f, 1}, 150}, {{0, -256, 200}, 500, {0.9f, 0.9f, 1}, 150}};
    return d;
}

// Adapts writeDataMaps to the registry's callback and discards the returned names.
void writeMaps(const std::filesystem::path& dataDir) { writeDataMaps(dataDir); }

// Registers this generator under the name "maps" with order 50, so "mkdata DATA_DIR maps" runs it
// alone.
mkdata::Register registerMaps("maps", 50, &writeMaps);

} // namespace

// Compiles each map into DATA_DIR/map and writes the thumbnail for unknown maps there. It returns
// the names in the order they were compiled. An exception from any step propagates, and main
// reports it as this generator's failure.
std::vector<std::string> writeDataMaps(const std::filesystem::path& dataDir)
{
    std::filesystem::path mapDir = dataDir / "map";
    compileMap(entrepot(), mapDir, "entrepot");
    compileMap(citadelle(), mapDir, "citadelle");
    compileMap(duel(), mapDir, "duel");
    writeUnknownThumbnail(mapDir / "unknown.bmp");
    return {"entrepot", "citadelle", "duel"};
}

} // namespace mapgen
