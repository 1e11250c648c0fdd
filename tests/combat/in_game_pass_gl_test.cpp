// The in-game pass on a data-set map from the local player's eye: the world is drawn, and a remote player
// standing ahead shows in the middle of the picture (the same view without it differs there). VT_SHOT names
// a PNG to save the frame to, for looking at.
#include "combat/aplayer.h"
#include "combat/mark_manager.h"
#include "core/engine.h"
#include "support/world_viewer/world_viewer.h"
#include "world/world.h"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/OpenGL.hpp>
#include <gtest/gtest.h>

#include <GL/freeglut.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr int kW = 320, kH = 240;

std::unique_ptr<Aplayer> makePlayer(Engine& e, uint32_t id, bool local, const Vec3f& at, int outfit)
{
    auto p = std::make_unique<Aplayer>();
    p->id = id;
    p->isLocal = local;
    p->present = true;
    p->dead = false;
    p->spectator = false;
    p->position = at;
    p->selectSkin(e.skinModels, outfit, 22);
    p->remoteSkin = p->skin;
    p->selectWeapon(e.weaponModels, 1, 28);
    p->remoteWeapon = p->weapon;
    std::snprintf(p->name, sizeof p->name, "%s", local ? "moi" : "autre");
    return p;
}

// Mean difference of the two frames over the middle fifth of the picture.
double middleDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    int n = 0;
    for (int y = kH * 2 / 5; y < kH * 3 / 5; ++y)
        for (int x = kW * 2 / 5; x < kW * 3 / 5; ++x, ++n)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(int(a[size_t((y * kW + x) * 3 + c)]) - int(b[size_t((y * kW + x) * 3 + c)]));
    return sum / n;
}

} // namespace

TEST(InGamePass, TheWorldAndARemotePlayerAheadAreDrawnFromTheEye)
{
    const char* data = std::getenv("VT_DATA_DIR");
    ASSERT_NE(data, nullptr);
    const fs::path saved = fs::current_path();
    fs::current_path(fs::path(data).parent_path());
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    glutInit(&argc, argv);
    sf::RenderWindow window(sf::VideoMode(kW, kH), "pass", sf::Style::None, sf::ContextSettings(24, 8));
    ASSERT_TRUE(window.setActive(true));
    auto e = std::make_unique<Engine>();
    e->width = kW;
    e->height = kH;
    e->loadModelsAndWeapons();
    e->loadMap("entrepot");
    world::setViewport(kW, kH);
    e->setState(MenuState::Hosting);
    e->localPlayerId = 1;

    const Vec3f spawn = world::randomSpawnPoint(true);
    e->players->items.push_back(makePlayer(*e, 1, true, spawn, 2));
    e->localPlayer = 0;
    e->playerCount = 1;
    e->moveCamera.setPosition(spawn);
    e->aimCamera.setPosition(spawn);

    auto frame = [&](int frames) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        for (int i = 0; i < frames; ++i)
            e->inGamePass(0.016f);
        glFinish();
        return viewer::readPixels(kW, kH);
    };
    const std::vector<uint8_t> alone = frame(3);
    // The view looks along +x (the aim point lies 285 ahead, 30 to the right).
    const Vec3f ahead = e->viewEye + (e->viewTarget - e->viewEye) * (160.f / (e->viewTarget - e->viewEye).length());
    {
        std::lock_guard lk(e->playerLock);
        auto other = makePlayer(*e, 2, false, Vec3f(ahead.x, ahead.y, e->players->at(0)->position.z), 9);
        // Its state, as the session hands it over: alive, facing the local player.
        PlayerSnapshot s;
        s.tick = 5000;
        s.position = other->position;
        s.angles = Vec3f(0, 90, 0);
        s.dead = false;
        s.lowerSequence = s.upperSequence = 0;
        other->snapshots = {s};
        e->players->items.push_back(std::move(other));
        e->playerCount = 2;
    }
    // A newcomer is shown at its first state on the next frame.
    const std::vector<uint8_t> withOther = frame(1);
    if (const char* shot = std::getenv("VT_SHOT"))
        viewer::savePng(shot, kW, kH);

    // Something of the world is drawn, and the remote player changes the middle of the picture.
    size_t lit = 0;
    for (size_t i = 0; i < alone.size(); i += 3)
        lit += alone[i] + alone[i + 1] + alone[i + 2] > 30 ? 1 : 0;
    EXPECT_GT(lit, alone.size() / 3 / 2);
    EXPECT_GT(e->drawnFaceCount(), 0);
    EXPECT_GT(middleDifference(alone, withOther), 5.0);
    {
        std::lock_guard lk(e->playerLock);
        const Aplayer* o = e->players->at(1);
        EXPECT_TRUE(o->active);
        EXPECT_EQ(o->position.x, ahead.x);
    }
    e.reset();
    world::releaseGpu();
    fs::current_path(saved);
}
