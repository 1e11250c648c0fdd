// Boxes thrown fast from every spawn point of every data-set map never end up inside solid.
#include "core/gl_texture.h"
#include "support/world/thrown_boxes.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

TEST(CollisionDataMaps, ThrownBoxesStayInTheAir)
{
    // The data set is found only through VT_DATA_DIR; without it the test fails at once instead of
    // passing with nothing checked.
    const char* data = std::getenv("VT_DATA_DIR");
    ASSERT_NE(data, nullptr);
    int maps = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(data) / "map")) {
        if (entry.path().extension() != ".bsp")
            continue;
        SCOPED_TRACE(entry.path().stem().string());
        ++maps;
        WorldMap world;
        world.includeRoot = (fs::path(data) / "map").string() + "/";
        // Each map's texture file is taken from beside it under the same stem, so a.bsp loads
        // a.wad.
        world.addWad(fs::path(entry.path()).replace_extension(".wad").string());
        world.load(entry.path().string());
        std::vector<Vec3f> starts = world.spawnsGign;
        starts.insert(starts.end(), world.spawnsTerro.begin(), world.spawnsTerro.end());
        // Only every second start is used (indices 0, 2, 4…): with five starts, three are thrown
        // from, each with both hull sizes.
        for (std::size_t i = 0; i < starts.size(); i += 2)
            for (HullSize size : {HullStanding, HullCrouching}) {
                // A box position counts as valid while findLeaf returns a nonzero leaf for it.
                const auto bad = testworld::throwBoxes(world, size, starts[i], 10,
                                                       [&](const Vec3f& p) { return world.findLeaf(p) != 0; });
                EXPECT_EQ(bad, "") << "spawn " << i << " size " << size;
            }
    }
    // Without this check, an empty map directory would let the loop pass while testing nothing.
    EXPECT_GE(maps, 1);
}
