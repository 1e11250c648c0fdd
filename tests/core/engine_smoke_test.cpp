// The Engine starts on the generated data: window, start-up loading, frames, and an orderly release.
#include "combat/energy_meter.h"
#include "core/cmp3.h"
#include "core/engine.h"
#include "core/sn_sound.h"
#include "platform/core/error_sink.h"
#include "platform/core/user_messages.h"
#include "online/player_profile.h"
#include "ui/cchat.h"
#include "ui/error_lines.h"

#include <SFML/OpenGL.hpp>
#include "tests/support/in_data_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

TEST(EngineOnDisplay, StartsRunsFramesAndReleases)
{
    InDataFolder here;
    ASSERT_TRUE(std::filesystem::exists("data/config.ini"));
    auto engine = std::make_unique<Engine>();
    g_engine = engine.get();
    EXPECT_EQ(engine->state, MenuState::MainMenu); // 0 until onCreate
    EXPECT_EQ(engine->allowedSkins.size(), 14u);
    EXPECT_EQ(std::string(engine->weaponMask), std::string(29, '*'));

    engine->create(400, 300, 32, 0, false);

    // The splash as start-up shows it: the sun of the generated picture sits right of centre, low, and
    // the sky above is dark blue, so an upside-down, cropped or missing splash shows here.
    glClear(GL_COLOR_BUFFER_BIT);
    engine->drawSplash();
    unsigned char sun[4] = {}, sky[4] = {};
    glReadPixels(297, 116, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, sun);
    glReadPixels(200, 295, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, sky);
    EXPECT_GT(sun[0], 200);
    EXPECT_GT(sun[1], 150);
    EXPECT_LT(sky[0], 60);
    EXPECT_GT(sky[2], sky[0]);
    EXPECT_EQ(engine->state, MenuState::Start);
    EXPECT_TRUE(engine->menuMode);
    EXPECT_EQ(engine->damageMode, 1);
    EXPECT_FLOAT_EQ(engine->mouseSensitivity, engine->config.mouse / 1000.f);
    EXPECT_EQ(engine->windowCenterX, 200);
    EXPECT_EQ(engine->windowCenterY, 150);
    ASSERT_TRUE(engine->messagePanel && engine->infoPanel && engine->killFeed);
    EXPECT_TRUE(engine->hud && engine->scoreBoard && engine->decals);
    EXPECT_FALSE(engine->infoPanel->ageing);
    EXPECT_FLOAT_EQ(engine->infoPanel->x, 200.f);
    EXPECT_NE(engine->vehicleTexture, 0u);
    ASSERT_TRUE(engine->energy);
    EXPECT_DOUBLE_EQ(engine->energy->value(), 100.0);
    ASSERT_TRUE(engine->music);
    EXPECT_GT(engine->sounds[67].getSampleCount(), 0u); // the MP3 slot
    EXPECT_GT(engine->fallbackSound->getSampleCount(), 0u);
    ASSERT_TRUE(engine->profile);

    // An account-service error reported on another thread reaches the player in red.
    std::thread([] { platform::messageBox("VANTORELLE", "erreur accés xml"); }).join();

    // Escape and a close request are only input: frames go on.
    engine->onKeyDown(27);
    for (int i = 0; i < 5; ++i) {
        while (engine->pumpOneMessage()) {
        }
        engine->frame();
    }
    EXPECT_EQ(engine->state, MenuState::Start);
    EXPECT_TRUE(engine->keys[27]);
    // A 400-pixel window wraps it at a blank: its lines read back as the whole error (the Escape pressed
    // before it came does not dismiss it).
    ASSERT_TRUE(engine->errorLines);
    std::string red;
    for (const std::string& line : engine->errorLines->lines())
        red += (red.empty() ? "" : " ") + line;
    EXPECT_EQ(red, "VANTORELLE : erreur acc\xe9s xml") << "the error is not whole on the screen";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // A music event posted by the stream reaches the player through the message pump.
    EXPECT_EQ(engine->music->playTrack("pexo_1"), 0);
    platform::postUserMessage(platform::kUserMessageMedia);
    EXPECT_TRUE(engine->pumpOneMessage());

    engine->release();
    EXPECT_EQ(engine->music, nullptr);
    EXPECT_EQ(engine->messagePanel, nullptr);
    EXPECT_EQ(engine->fonts[0], nullptr);
    EXPECT_FALSE(engine->hud || engine->scoreBoard || engine->decals);
    engine.reset();
    g_engine = nullptr;
}
