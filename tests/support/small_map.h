// The two files of a small map that loads (the data generator's box room), for the tests of what installs
// downloaded maps: the installer takes only files that load as a map.
#pragma once

#include "support/scratch_dir.h"
#include "tools/mkdata/maps/map_fixtures.h"

#include <string>

namespace testmap {

struct MapFiles {
    std::string bsp, wad;
};

// Made once per test program.
inline const MapFiles& boxRoom()
{
    static const MapFiles files = [] {
        testsupport::ScratchDir dir("vt_box_room");
        mapgen::writeBoxRoom(dir.path() / "map", "box");
        auto text = [&](const char* name) {
            const auto bytes = mapgen::readFileBytes(dir.path() / "map" / name);
            return std::string(bytes.begin(), bytes.end());
        };
        return MapFiles{text("box.bsp"), text("box.wad")};
    }();
    return files;
}

} // namespace testmap
