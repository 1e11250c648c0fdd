// A map described as axis-aligned boxes of air, solid blocks, ramps, brush entities, point entities and
// lights; compileMap turns it into BSP v30 + WAD3 files.
#pragma once

#include "tools/mkdata/maps/map_fixtures.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mapgen {

struct MapBox {
    MapVec mins{}, maxs{};
};

inline MapBox box(float x0, float y0, float z0, float x1, float y1, float z1) { return {{x0, y0, z0}, {x1, y1, z1}}; }

// Air carved out of the solid world. Cells covered by several boxes take the last one.
struct AirBox {
    MapBox box;
    std::string room;  // rooms group leaves for visibility and for the fixture facts
    std::string floor = "dalle", wall = "brique", ceiling = "beton";
    bool skyCeiling = false;
};

// Solid put back inside air (pillars, risers, platforms); its faces take `texture`.
struct SolidBox {
    MapBox box;
    std::string texture = "beton";
};

// A wedge rising along `axis` (0 = x, 1 = y): from box.mins.z at the low end to box.maxs.z at the high end.
struct Ramp {
    MapBox box;
    int axis = 0;
    bool risesTowardPositive = true;
    std::string texture = "beton";
    std::string sideTexture = "beton";
};

// A brush entity: one box model "*n" in the order given (n from 1).
struct BrushEntityDesc {
    std::string classname;
    MapBox box;
    std::string texture;
    std::vector<std::pair<std::string, std::string>> keys; // besides classname and model
    bool unlitTop = false; // its top face gets styles[0] 255 and no lighting
};

struct PointEntityDesc {
    std::string classname;
    std::array<int, 3> origin{};
    std::vector<std::pair<std::string, std::string>> keys;
};

struct LightDesc {
    MapVec position{};
    float radius = 600;   // reach in units (linear falloff)
    MapVec colour{1, 1, 1};
    float brightness = 200; // luxel value added at distance 0 facing the light
};

struct MapDesc {
    std::string title;    // worldspawn "message"
    std::string skyName;  // worldspawn "skyname"; empty: none
    std::vector<AirBox> air;
    std::vector<SolidBox> solids;
    std::vector<Ramp> ramps;
    std::vector<BrushEntityDesc> brushes;
    std::vector<PointEntityDesc> points;
    std::vector<LightDesc> lights;
    std::vector<std::pair<std::string, MapVec>> probes; // labelled points whose leaf the facts report
    int ambient = 48;          // luxel floor value
    bool occlusion = true;     // shadow rays through the cell grid
    bool everyLeafSeesAll = false; // one shared visibility row
    bool clipHulls = true;     // false: hulls 1-3 are a single all-empty clipnode each
    int subdivide = 256;       // world faces are cut at multiples of this along their texture axes
    bool writeThumbnail = true;
    bool writeSky = true;      // the six sky TGAs when skyName is set
};

// Writes <mapDir>/<name>.bsp, .wad, (.bmp) and the sky TGAs; throws std::runtime_error when the
// description exceeds a format limit.
// The data set's maps (the registered "maps" generator): data/map/<name>.{bsp,wad,bmp}, unknown.bmp and the
// skies in data/img/skies. Returns the map names written.
std::vector<std::string> writeDataMaps(const std::filesystem::path& dataDir);

MapFixtureFacts compileMap(const MapDesc& desc, const std::filesystem::path& mapDir, const std::string& name);

} // namespace mapgen
