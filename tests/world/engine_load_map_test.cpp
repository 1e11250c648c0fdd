// Engine::loadMap: names from peers never become paths; a data-set map becomes the world and resets the round.
#include "combat/aflag.h"
#include "core/engine.h"
#include "core/exceptions.h"
#include "world/current_map_for_tests.h"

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
        WorldMap& map = world::testing::currentMap();
        EXPECT_FALSE(map.loaded());
        EXPECT_TRUE(map.wads.empty()); // nothing was opened for a refused name

        engine.roundState = 3;
        engine.scoreGign = 4;
        engine.scoreTerro = 5;
        engine.ctfMode = true;
        engine.flags[kFlagGign]->carrier = 9;
        engine.loadMap("entrepot");
        // Capture the flag: both flags and bases stand at the map's places, nobody carries a flag.
        const Vec3f places[4] = {map.flagPosGign, map.flagPosTerro, map.capturePosGign, map.capturePosTerro};
        for (int i = 0; i < 4; ++i) {
            const AFlag& f = *engine.flags[size_t(i)];
            EXPECT_EQ((f.home - places[i]).length(), 0.f) << i;
            EXPECT_EQ((f.position - places[i]).length(), 0.f) << i;
            EXPECT_EQ(f.team, i % 2) << i;
            EXPECT_EQ(f.carrier, 0u) << i;
        }
        EXPECT_GT((map.flagPosGign - map.flagPosTerro).length(), 0.f); // two distinct places
        EXPECT_TRUE(map.loaded());
        EXPECT_FALSE(map.spawnsGign.empty());
        ASSERT_FALSE(map.textures.empty());
        EXPECT_NE(map.textures.front()->glTexture, nullptr); // the Engine's loads make GPU textures
        EXPECT_EQ(engine.roundState, 0);
        EXPECT_EQ(engine.scoreGign, 0);
        EXPECT_EQ(engine.scoreTerro, 0);

        EXPECT_THROW(engine.loadMap("absente"), basic_exception);
        map.releaseGpu(); // GPU objects go while the context is alive
    }
    fs::current_path(saved);
}
