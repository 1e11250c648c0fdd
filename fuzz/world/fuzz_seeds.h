// Seeds for the world's fuzz targets: the generator's fixture maps, written once into a temporary folder
// that is removed when the program ends (a fuzz run writes nothing elsewhere).
#pragma once

#include "tools/mkdata/maps/map_fixtures.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

inline const std::vector<mapgen::MapFixtureFacts>& worldFuzzFixtures()
{
    struct Folder {
        std::filesystem::path path;
        ~Folder()
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Folder folder{std::filesystem::temp_directory_path() /
                               ("vt-world-fuzz-" + std::to_string(static_cast<long>(::getpid())))};
    static const std::vector<mapgen::MapFixtureFacts> facts = [] {
        const std::filesystem::path dir = folder.path / "data" / "map";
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
