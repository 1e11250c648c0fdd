// The in-game pass on a data-set map from the local player's eye: the world is drawn, and a remote player
// standing ahead shows in the middle of the picture (the same view without it differs there); in capture the
// flag a flag standing ahead shows the same way. VT_SHOT names a PNG to save the frame to, for looking at.
#include "combat/aflag.h"
#include "combat/aplayer.h"
#include "combat/mark_manager.h"
#include "combat/particles.h"
#include "core/engine.h"
#include "core/math_globals.h"
#include "core/weapon_list.h"
#include "support/world_viewer/world_viewer.h"
#include "tests/support/glut_once.h"
#include "tests/support/in_data_folder.h"
#include "world/world.h"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/OpenGL.hpp>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <GL/freeglut.h>

#include <cstdlib>
#include <cmath>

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
    p->selectWeapon(e.weaponModels, 1, kWeaponCount);
    p->remoteWeapon = p->weapon;
    p->weaponModel.ammo = p->weaponModel.tirs; // a full magazine, as a respawn leaves it
    std::snprintf(p->name, sizeof p->name, "%s", local ? "moi" : "autre");
    return p;
}

// A remote player at its first state as the session hands it over: alive, facing +y.
std::unique_ptr<Aplayer> makeRemoteFacing(Engine& e, uint32_t id, const Vec3f& at, int outfit)
{
    auto p = makePlayer(e, id, false, at, outfit);
    PlayerSnapshot s;
    s.tick = 5000;
    s.position = p->position;
    s.angles = Vec3f(0, 90, 0);
    s.dead = false;
    s.lowerSequence = s.upperSequence = 0;
    p->snapshots = {s};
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

// The local player at a spawn point of entrepot, hosting, in a 320x240 window.
class InGamePass : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("VT_DATA_DIR"), nullptr);
        initGlutOnce();
        window.create(sf::VideoMode(kW, kH), "pass", sf::Style::None, sf::ContextSettings(24, 8));
        ASSERT_TRUE(window.setActive(true));
        e = std::make_unique<Engine>();
        e->width = kW;
        e->height = kH;
        e->loadModelsAndWeapons();
        e->loadMap("entrepot");
        world::setViewport(kW, kH);
        e->setState(MenuState::Hosting);
        e->localPlayerId = 1;
        spawn = world::randomSpawnPoint(true);
        e->players->items.push_back(makePlayer(*e, 1, true, spawn, 2));
        e->localPlayer = 0;
        e->playerCount = 1;
        e->moveCamera.setPosition(spawn);
        e->aimCamera.setPosition(spawn);
    }
    void TearDown() override
    {
        e.reset();
        world::releaseGpu();
    }
    // Runs the pass `frames` times over a cleared picture and reads the picture back.
    std::vector<uint8_t> frame(int frames)
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        for (int i = 0; i < frames; ++i)
            e->inGamePass(0.016f);
        glFinish();
        return viewer::readPixels(kW, kH);
    }

    InDataFolder inData;
    sf::RenderWindow window;
    std::unique_ptr<Engine> e;
    Vec3f spawn;
};


TEST_F(InGamePass, TheWorldAndARemotePlayerAheadAreDrawnFromTheEye)
{
    const std::vector<uint8_t> alone = frame(3);
    // The view looks along +x (the aim point lies 285 ahead, 30 to the right).
    const Vec3f ahead = e->viewEye + (e->viewTarget - e->viewEye) * (160.f / (e->viewTarget - e->viewEye).length());
    {
        // Facing the local player.
        e->players->items.push_back(makeRemoteFacing(*e, 2, Vec3f(ahead.x, ahead.y, e->players->at(0)->position.z), 9));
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
        const Aplayer* o = e->players->at(1);
        EXPECT_TRUE(o->active);
        EXPECT_EQ(o->position.x, ahead.x);
    }

    // The first-person weapon over the world: the same view without the held weapon's first-person model
    // differs where the weapon stands. Then one shot: its tracer leaves the weapon's tip.
    e->createParticleManagers();
    composeViewModelMatrices();
    const std::vector<uint8_t> armed = frame(1);
    if (const char* shot = std::getenv("VT_SHOT_WEAPON"))
        viewer::savePng(shot, kW, kH);
    Model_MDL held;
    {
        held = e->players->at(0)->viewModel;
        e->players->at(0)->viewModel = Model_MDL();
    }
    const std::vector<uint8_t> unarmed = frame(1);
    if (const char* shot = std::getenv("VT_SHOT_UNARMED"))
        viewer::savePng(shot, kW, kH);
    {
        e->players->at(0)->viewModel = held;
    }
    size_t weaponPixels = 0;
    for (size_t i = 0; i < armed.size(); i += 3)
        weaponPixels += std::abs(armed[i] - unarmed[i]) + std::abs(armed[i + 1] - unarmed[i + 1]) +
                                std::abs(armed[i + 2] - unarmed[i + 2]) > 60
                            ? 1
                            : 0;
    EXPECT_GT(weaponPixels, size_t(kW * kH / 100));
    e->mouseLeft = true;
    frame(1);
    e->mouseLeft = false;
    // The shot left a tracer at the weapon's tip and hit the player ahead (its blood in the world's effects).
    EXPECT_EQ(e->viewParticles->systemCount(), 1);
    EXPECT_GE(e->particles->systemCount(), 1);
    frame(2);
    if (const char* shot = std::getenv("VT_SHOT_FIRE"))
        viewer::savePng(shot, kW, kH);

    // Close ahead (70 units), the body's middle is below the view's lower edge while its head is in sight:
    // the player is still drawn and can still be hit.
    {
        Aplayer* o = e->players->at(1);
        const Vec3f dir = e->viewTarget - e->viewEye;
        const Vec3f flat = Vec3f(dir.x, dir.y, 0) * (70.f / std::hypot(dir.x, dir.y));
        PlayerSnapshot s;
        s.tick = 5100;
        s.angles = Vec3f(0, 90, 0);
        s.dead = false;
        s.lowerSequence = s.upperSequence = 0;
        s.position = Vec3f(e->viewEye.x + flat.x, e->viewEye.y + flat.y, o->position.z);
        o->snapshots = {s};
    }
    frame(12); // the step to the new state takes its 100 ms
    {
        EXPECT_TRUE(e->players->at(1)->active);
    }

}

TEST_F(InGamePass, AFlagAheadIsDrawnInCaptureTheFlag)
{
    const std::vector<uint8_t> without = frame(3);

    // Team 1's flag stands 80 ahead of the eye, at the player's height; nobody may take it during the
    // warm-up, so it stays there.
    const Vec3f ahead = e->viewEye + (e->viewTarget - e->viewEye) * (80.f / (e->viewTarget - e->viewEye).length());
    e->ctfMode = true;
    e->roundState = 1;
    e->placeFlags();
    AFlag& flag = *e->flags[kFlagTerro];
    flag.home = flag.position = Vec3f(ahead.x, ahead.y, spawn.z + 40.f);
    const std::vector<uint8_t> with = frame(3);
    if (const char* shot = std::getenv("VT_SHOT"))
        viewer::savePng(shot, kW, kH);
    EXPECT_GT(middleDifference(without, with), 5.0);
    EXPECT_EQ(flag.model.drawCounter, 3);
    EXPECT_EQ(flag.position.x, ahead.x);
}

// Three remote players in a line ahead, overlapping: listed far first or near first, the picture is the same pixels
// and as many fragments pass the depth test (the models are drawn nearest first, whatever the list's order).
TEST_F(InGamePass, PlayersInALineGiveTheSamePictureAndFragmentsInAnyListOrder)
{
    const std::vector<uint8_t> alone = frame(3);
    const Vec3f eye = e->viewEye;
    // The local player settles by fractions of a unit each frame and its outfit breathes (the eye is at its
    // head): both pictures are made by a new local player at the settled place, from the settled cameras.
    const auto moveCamera = e->moveCamera, aimCamera = e->aimCamera;
    const Vec3f myPosition = e->players->at(0)->position, myVelocity = e->players->at(0)->velocity;
    const Vec3f dir = e->viewTarget - e->viewEye;
    const Vec3f flat = Vec3f(dir.x, dir.y, 0) * (1.f / std::hypot(dir.x, dir.y));
    const Vec3f side(-flat.y, flat.x, 0);
    const float z = spawn.z;
    auto showInOrder = [&](bool farFirst, uint32_t& fragments) {
        {
            e->players->items.clear();
            e->players->items.push_back(makePlayer(*e, 1, true, myPosition, 2));
            e->players->at(0)->velocity = myVelocity;
            e->players->at(0)->viewModel = Model_MDL(); // its first-person weapon moves with the clock
            e->moveCamera = moveCamera;
            e->aimCamera = aimCamera;
            for (int k = 0; k < 3; ++k) {
                const int row = farFirst ? 2 - k : k;
                const Vec3f at = eye + flat * (110.f + 30.f * float(row)) + side * (8.f * float(row));
                e->players->items.push_back(makeRemoteFacing(*e, uint32_t(2 + row), Vec3f(at.x, at.y, z), 3 + 3 * row));
            }
            e->playerCount = 4;
        }
        GLuint query = 0;
        glGenQueries(1, &query);
        glBeginQuery(GL_SAMPLES_PASSED, query);
        const std::vector<uint8_t> picture = frame(2); // the first frame poses the new local player's head
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint n = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &n);
        glDeleteQueries(1, &query);
        fragments = n;
        return picture;
    };
    uint32_t farFirstFragments = 0, nearFirstFragments = 0;
    const std::vector<uint8_t> farFirst = showInOrder(true, farFirstFragments);
    if (const char* shot = std::getenv("VT_SHOT_LINE"))
        viewer::savePng(shot, kW, kH);
    const std::vector<uint8_t> nearFirst = showInOrder(false, nearFirstFragments);
    EXPECT_GT(middleDifference(alone, nearFirst), 5.0);
    size_t differing = 0;
    for (size_t i = 0; i < farFirst.size(); ++i)
        differing += farFirst[i] != nearFirst[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
    // Drawn in list order, far first passes a hundredth more fragments here; the world's effects left by the
    // test before may add a stray one.
    EXPECT_NEAR(double(farFirstFragments), double(nearFirstFragments), double(nearFirstFragments) / 2000);
}


// A peer standing ahead of the eye, pistol raised, and looking back at it (its view turned half round from
// the local player's) shows the lit front of its model, the eyes' blue that its back lacks, and holds its
// weapon's muzzle towards the eye; turned away, the blue is hidden. The GL culls as the game sets it up at
// start-up. VT_SHOT_FACING and VT_SHOT_AWAY name PNGs to save the two pictures to.
TEST_F(InGamePass, APeerLookingAtTheEyeShowsItsFrontAndPointsItsWeaponAtIt)
{
    glCullFace(GL_FRONT);
    glEnable(GL_CULL_FACE);
    e->players->at(0)->viewModel = Model_MDL(); // the local player's own weapon stays out of the picture
    e->showScores = false;                      // and the peer's name, which is blue
    frame(3);
    const Vec3f eye = e->viewEye;
    const Vec3f dir = e->viewTarget - e->viewEye;
    const Vec3f flat = Vec3f(dir.x, dir.y, 0) * (1.f / std::hypot(dir.x, dir.y));
    const float myYaw = e->moveCamera.yaw();
    const Vec3f at(eye.x + flat.x * 70.f, eye.y + flat.y * 70.f, spawn.z);
    // Pixels of the eyes' blue (the visor's two tones), which nothing else of the outfit or the map has.
    auto eyesBlue = [](const std::vector<uint8_t>& rgb) {
        size_t n = 0;
        for (size_t i = 0; i < rgb.size(); i += 3)
            n += rgb[i + 2] > 120 && rgb[i + 2] > rgb[i] + 60 && rgb[i + 2] > rgb[i + 1] + 20 ? 1 : 0;
        return n;
    };
    const size_t blueAlone = eyesBlue(frame(1));
    auto showPeer = [&](float yaw, const char* shotVariable) {
        {
            e->players->items.resize(1);
            auto p = makeRemoteFacing(*e, 2, at, 3);
            // Standing with its pistol raised, as a peer's states show it in a game.
            Model_MDL poses = p->skinModel;
            poses.setSequenceByName("idle1", 0);
            poses.setSequenceByName("ref_aim_onehanded", 1);
            PlayerSnapshot& s = p->snapshots.front();
            s.lowerSequence = poses.layerSequence[0];
            s.upperSequence = poses.layerSequence[1];
            s.angles = Vec3f(0, yaw, 0);
            e->players->items.push_back(std::move(p));
            e->playerCount = 2;
        }
        const std::vector<uint8_t> picture = frame(2);
        if (const char* shot = std::getenv(shotVariable))
            viewer::savePng(shot, kW, kH);
        return picture;
    };

    const std::vector<uint8_t> facing = showPeer(myYaw + 180.f, "VT_SHOT_FACING");
    EXPECT_GT(eyesBlue(facing), blueAlone + 20);
    {
        const Aplayer& peer = *e->players->at(1);
        // The muzzle stands between the body and the eye, on the line to the eye.
        const Vec3f muzzle = peer.skinModel.origin + peer.weaponModel.flashPosition;
        const Vec3f toMuzzle(muzzle.x - at.x, muzzle.y - at.y, 0), toEye(eye.x - at.x, eye.y - at.y, 0);
        EXPECT_GT(toMuzzle.length(), 10.f);
        EXPECT_GT(toMuzzle.dot(toEye) / (toMuzzle.length() * toEye.length()), 0.85f);
    }

    const std::vector<uint8_t> away = showPeer(myYaw, "VT_SHOT_AWAY");
    EXPECT_LT(eyesBlue(away), blueAlone + 5);
    EXPECT_GT(middleDifference(facing, away), 1.0);
    {
        const Aplayer& peer = *e->players->at(1);
        const Vec3f muzzle = peer.skinModel.origin + peer.weaponModel.flashPosition;
        const Vec3f toMuzzle(muzzle.x - at.x, muzzle.y - at.y, 0), toEye(eye.x - at.x, eye.y - at.y, 0);
        EXPECT_LT(toMuzzle.dot(toEye), 0.f);
    }
}
