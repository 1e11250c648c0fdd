// Seeds for the world's fuzz targets: the generator's fixture maps, written once into the working folder.
#pragma once

#include "tools/mkdata/maps/map_fixtures.h"

#include <filesystem>

inline const std::vector<mapgen::MapFixtureFacts>& worldFuzzFixtures()
{
    static const std::vector<mapgen::MapFixtureFacts> facts = [] {
        const std::filesystem::path dir = std::filesystem::current_path() / "seeds" / "data" / "map";
        std::filesystem::create_directories(dir);
        std::vector<mapgen::MapFixtureFacts> all;
        all.push_back(mapgen::writeTwoRooms(dir, "deux"));
        all.push_back(mapgen::writeTwoRooms(dir, "mur", {false, false}));
        all.push_back(mapgen::writeBoxRoom(dir, "boite"));
        all.push_back(mapgen::writeLeafRow(dir, "rang", 9));
        all.push_back(mapgen::writeBlockWorld(dir, "blocs", 800, 3));
        return all;
    }();
    return facts;
}
