// Every map of the generated data set loads as the game loads it and holds what a two-team game needs.
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

TEST(DataMaps, EveryMapLoadsWithSpawnsFlagsSkyAndAllItsTextures)
{
    const char* data = std::getenv("VT_DATA_DIR");
    ASSERT_NE(data, nullptr);
    const fs::path saved = fs::current_path();
    fs::current_path(fs::path(data).parent_path()); // the game runs beside its data/ folder

    int maps = 0;
    for (const auto& entry : fs::directory_iterator("data/map")) {
        if (entry.path().extension() != ".bsp")
            continue;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        ++maps;
        WorldMap world;
        ASSERT_NO_THROW({
            world.addWad("data/map/" + name + ".wad");
            world.load("data/map/" + name + ".bsp");
        });
        EXPECT_FALSE(world.spawnsGign.empty());
        EXPECT_FALSE(world.spawnsTerro.empty());
        EXPECT_EQ(world.hasFlags, 1);
        EXPECT_EQ(world.skyImagesFound, 6);
        EXPECT_FALSE(world.ladderModels.empty());
        EXPECT_FALSE(world.transparentEntities.empty());
        // Every face found its own texture in the archive (none fell back to another entry).
        for (std::size_t f = 0; f < world.surfaces.size(); ++f) {
            const bsp_face_t& face = world.bsp->faces[f];
            const std::string wanted = world.bsp->miptexName(static_cast<std::size_t>(world.bsp->texinfo[static_cast<std::size_t>(face.texinfo)].miptex));
            const WorldTexture& t = *world.textures[static_cast<std::size_t>(world.surfaces[f]->texture)];
            if (wanted[0] == '+')
                EXPECT_GT(t.frameCount, 1) << wanted;
            else
                EXPECT_EQ(t.name, wanted);
        }
        // Spawn points stand in open leaves, not inside walls.
        for (const Vec3f& p : world.spawnsGign)
            EXPECT_NE(world.findLeaf(p), 0);
        for (const Vec3f& p : world.spawnsTerro)
            EXPECT_NE(world.findLeaf(p), 0);
    }
    EXPECT_GE(maps, 2);
    fs::current_path(saved);
}
