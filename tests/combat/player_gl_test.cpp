// A player's drawing step under GL (Xvfb / Mesa): the outfit placed at the player (raised when standing,
// lifted when dead), the weapon hung from the outfit's hand, nothing drawn for spectators, and a remote
// player's full update drawing it where its state puts it.
#include "tests/combat/player_test_support.h"

#include <SFML/Graphics/RenderWindow.hpp>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace playertest;

namespace {

constexpr int kSize = 160;

class PlayerGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<sf::RenderWindow>(sf::VideoMode(kSize, kSize), "players", sf::Style::None);
        ASSERT_TRUE(window->setActive(true));
        glViewport(0, 0, kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-150, 150, -150, 150, -300, 300);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override { setTextureUploader(nullptr); }

    // Pixels that are not the black clear colour, in the left and right halves of the view from above.
    std::pair<int, int> coveredHalves()
    {
        std::vector<uint8_t> px(size_t(kSize) * kSize * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        int left = 0, right = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const uint8_t* p = &px[(size_t(y) * kSize + size_t(x)) * 3];
                if (p[0] || p[1] || p[2])
                    ++(x < kSize / 2 ? left : right);
            }
        return {left, right};
    }

    std::unique_ptr<sf::RenderWindow> window;
    std::vector<std::unique_ptr<Model_MDL>> models = weaponModels();
};

bool sameMatrix(const Mat34& a, const Mat34& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

TEST_F(PlayerGl, DrawingStepPlacesPosesAndHangsTheWeapon)
{
    Aplayer p;
    p.selectSkin(outfits(1), 0, 22);
    p.selectWeapon(models, kUsp, kWeaponCount);
    p.position = Vec3f(100, 0, 10);
    p.angles = Vec3f(0, 30, 0);
    p.drawMode = 2;

    p.placeAndDraw(); // a spectator is placed, never drawn
    EXPECT_EQ(p.skinModel.drawCounter, 0);
    EXPECT_EQ(p.weaponModel.drawCounter, 0);

    p.spectator = false;
    p.dead = false;
    p.skinModel.handMatrix.m[0][3] = 0;
    p.placeAndDraw();
    EXPECT_EQ(p.skinModel.drawCounter, 1);
    EXPECT_EQ(p.weaponModel.drawCounter, 1);
    EXPECT_EQ(p.skinModel.origin.z, 16.f); // standing: raised by 6
    EXPECT_EQ(p.weaponModel.origin.z, 16.f);
    EXPECT_EQ(p.weaponModel.angles.y, 30.f);
    EXPECT_FALSE(p.skinModel.noTurn);
    EXPECT_TRUE(sameMatrix(p.weaponModel.handMatrix, p.skinModel.handMatrix));
    EXPECT_EQ(p.skinModel.flashPosition.z, p.weaponModel.flashPosition.z);
    const auto [left, right] = coveredHalves();
    EXPECT_EQ(left, 0);
    EXPECT_GT(right, 20); // drawn at x = 100

    p.skinModel.crouching = true;
    p.placeAndDraw();
    EXPECT_EQ(p.skinModel.origin.z, 10.f);
    p.dead = true;
    p.placeAndDraw();
    EXPECT_EQ(p.skinModel.origin.z, 22.f);
    EXPECT_TRUE(p.skinModel.noTurn);

    p.dead = false;
    p.active = false; // hidden by the frame's visibility test
    const int drawn = p.skinModel.drawCounter;
    p.placeAndDraw();
    EXPECT_EQ(p.skinModel.drawCounter, drawn);
}

TEST_F(PlayerGl, RemotePlayerIsDrawnWhereItsStateIs)
{
    Aplayer p;
    p.selectSkin(outfits(1), 0, 22);
    p.selectWeapon(models, kUsp, kWeaponCount);
    p.spectator = false;
    p.drawMode = 2;
    PlayerSnapshot s;
    s.tick = 5000;
    s.position = Vec3f(-100, 0, 0);
    s.dead = false;
    s.lowerSequence = 0;
    s.upperSequence = 0;
    p.snapshots = {s};
    for (int i = 0; i < 200 && p.position.x != -100.f; ++i)
        p.update(0.01f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    p.drawMode = 2;
    p.update(0.01f);
    EXPECT_EQ(p.position.x, -100.f);
    EXPECT_FALSE(p.dead);
    const auto [left, right] = coveredHalves();
    EXPECT_GT(left, 20);
    EXPECT_EQ(right, 0);
}
