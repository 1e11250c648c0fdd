// Fuzz target: a map file from bytes, read and built into a world without a display.
#include "core/exceptions.h"
#include "fuzz/world/fuzz_seeds.h"
#include "world/world_map.h"

#include <cstdint>
#include <vector>

extern "C" std::vector<std::vector<uint8_t>> vtFuzzSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    for (const auto& f : worldFuzzFixtures())
        seeds.push_back(mapgen::readFileBytes(f.bspPath));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The textures come from the two-room archive, so faces decode real pixels and animations. The archive
    // goes with each load (a load or an unload releases it), as the game adds one per map.
    static WorldMap world;
    static const std::vector<uint8_t> wad = mapgen::readFileBytes(worldFuzzFixtures().front().wadPath);
    world.addWad(std::make_unique<wad_file_t>(wad.data(), wad.size()));
    try {
        world.load(data, size);
        if (world.loaded()) {
            world.findLeaf({0, 0, 0});
            world.randomSpawnPoint(true);
        }
    } catch (const basic_exception&) {
    }
    world.unload();
    return 0;
}
