// The download panel in the game window: a bar whose length follows the percent, nothing when idle.
#include "core/engine.h"

#include <SFML/OpenGL.hpp>
#include "tests/support/in_data_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

int redAt(int x, int y)
{
    unsigned char px[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return px[0];
}
} // namespace

TEST(DownloadPanel, BarFollowsThePercentAndIdleDrawsNothing)
{
    InDataFolder here;
    auto engine = std::make_unique<Engine>();
    g_engine = engine.get();
    engine->create(400, 300, 32, 0, false);
    std::strcpy(engine->mapName, "dm_1");
    engine->downloadKind = DownloadKind::MapInstaller;
    engine->downloadLength = 1000;

    // The bar starts at a quarter of the width (100) and, at 100 percent, spans half of it (to 300);
    // its rows run from a fifth of the height - 16 (44) to + 32 (92). Row 50 is below the text.
    struct Case {
        DownloadState state;
        int received;
        bool at150, at250;
    } cases[] = {
        {DownloadState::Receive, 500, true, false}, // 50 %: to 200
        {DownloadState::Receive, 1000, true, true},
        {DownloadState::Receive, 0, false, false},
        {DownloadState::Error, 0, true, true}, // other states count as 100 %
        {DownloadState::Idle, 1000, false, false},
    };
    for (const Case& c : cases) {
        engine->downloadState = c.state;
        engine->downloadReceived = c.received;
        glClearColor(0.f, 0.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        engine->drawDownloadProgress();
        EXPECT_EQ(redAt(150, 50) > 20, c.at150) << int(c.state) << " " << c.received;
        EXPECT_EQ(redAt(250, 50) > 20, c.at250) << int(c.state) << " " << c.received;
        EXPECT_LT(redAt(350, 50), 20);
    }
    engine->downloadState = DownloadState::Idle;
    engine->release();
    engine.reset();
    g_engine = nullptr;
}
