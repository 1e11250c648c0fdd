// Engine::loadMap: names from peers never become paths; a data-set map becomes the world and resets the round.
#include "combat/aflag.h"
#include "core/engine.h"
#include "core/exceptions.h"
#include "world/world_map.h"

#include <SFML/Graphics/RenderWindow.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

TEST(EngineLoadMap, RefusesNamesThatAreNotMapNamesAndLoadsADataMap)
{
    const char* data = std::getenv("VT_DATA_DIR");
    ASSERT_NE(data, nullptr);
    const fs::path saved = fs::current_path();
    fs::current_path(fs::path(data).parent_path());
    {
        sf::RenderWindow window(sf::VideoMode(64, 64), "world test", sf::Style::None);
        ASSERT_TRUE(window.setActive(true));
        Engine engine;

        for (const char* bad : {"../../etc/passwd", "/etc/passwd", "a/b", "a\\b", "..", ""}) {
            try {
                engine.loadMap(bad);
                ADD_FAILURE() << "accepted " << bad;
            } catch (const basic_exception& e) {
                EXPECT_EQ(std::string(e.what()), std::string("load map: refused map name ") + bad);
            }
        }
        EXPECT_FALSE(g_world.loaded());
        EXPECT_TRUE(g_world.wads.empty()); // nothing was opened for a refused name

        engine.roundState = 3;
        engine.scoreGign = 4;
        engine.scoreTerro = 5;
        engine.ctfMode = true;
        engine.flags[kFlagGign]->carrier = 9;
        engine.loadMap("entrepot");
        // Capture the flag: both flags and bases stand at the map's places, nobody carries a flag.
        const Vec3f places[4] = {g_world.flagPosGign, g_world.flagPosTerro, g_world.capturePosGign, g_world.capturePosTerro};
        for (int i = 0; i < 4; ++i) {
            const AFlag& f = *engine.flags[size_t(i)];
            EXPECT_EQ((f.home - places[i]).length(), 0.f) << i;
            EXPECT_EQ((f.position - places[i]).length(), 0.f) << i;
            EXPECT_EQ(f.team, i % 2) << i;
            EXPECT_EQ(f.carrier, 0u) << i;
        }
        EXPECT_GT((g_world.flagPosGign - g_world.flagPosTerro).length(), 0.f); // two distinct places
        EXPECT_TRUE(g_world.loaded());
        EXPECT_FALSE(g_world.spawnsGign.empty());
        ASSERT_FALSE(g_world.textures.empty());
        EXPECT_NE(g_world.textures.front()->glTexture, nullptr); // the Engine's loads make GPU textures
        EXPECT_EQ(engine.roundState, 0);
        EXPECT_EQ(engine.scoreGign, 0);
        EXPECT_EQ(engine.scoreTerro, 0);

        EXPECT_THROW(engine.loadMap("absente"), basic_exception);
        g_world.releaseGpu(); // GPU objects go while the context is alive
    }
    fs::current_path(saved);
}
