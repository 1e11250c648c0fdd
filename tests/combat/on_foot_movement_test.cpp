// The local player's walk against a generated two-room map, frame by frame with a fake clock: a wall
// stops it, a low riser is hopped, a ladder is climbed, a ledge starts a fall that lands, a fall out of the
// map puts it on its side's spawn point, and a zero-length first frame leaves every value finite.
#include "combat/aplayer.h"
#include "core/engine.h"
#include "tools/mkdata/maps/map_fixtures.h"
#include "world/current_map_for_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

class OnFootMovement : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const fs::path dir = fs::temp_directory_path() / "vt_on_foot_movement_test" / "data" / "map";
        fs::create_directories(dir);
        facts_ = new mapgen::MapFixtureFacts(mapgen::writeTwoRooms(dir, "deux"));
        world::testing::currentMap().addWad(facts_->wadPath.string());
        world::testing::currentMap().load(facts_->bspPath.string());
    }
    static void TearDownTestSuite() { delete facts_; }

    void SetUp() override
    {
        e.localPlayerId = 7;
        auto p = std::make_unique<Aplayer>();
        p->id = 7;
        p->isLocal = true;
        p->dead = false;
        p->present = true;
        me = p.get();
        e.players->items.push_back(std::move(p));
        e.localPlayer = 0;
        e.state = MenuState::Hosting;
        e.moveSpeed = 160;
    }
    void place(const Vec3f& at, bool grounded = true)
    {
        me->position = at;
        e.moveCamera.setPosition(at);
        e.onGround = grounded;
        e.savedOnGround = grounded;
    }
    // Frames of dt seconds, each with the same horizontal walk; the clock advances with them.
    void walk(const Vec3f& perFrame, int frames, float dt = 0.02f)
    {
        for (int i = 0; i < frames; ++i) {
            e.moveVector = perFrame;
            now += static_cast<uint32_t>(dt * 1000);
            e.moveOnFoot(dt, now);
        }
    }

    static mapgen::MapFixtureFacts* facts_;
    Engine e;
    Aplayer* me = nullptr;
    uint32_t now = 100000;
};

mapgen::MapFixtureFacts* OnFootMovement::facts_ = nullptr;

} // namespace

TEST_F(OnFootMovement, WallStopsTheWalkAndTheFloorHoldsIt)
{
    place({60, 100, 30.2f});
    walk({-4, 0, 0}, 40);
    EXPECT_NEAR(me->position.x, 17.1f, 0.2f);
    EXPECT_NEAR(me->position.z, 30.1f, 0.3f);
    EXPECT_TRUE(e.onGround);
    EXPECT_TRUE(me->onGround);
    // The cameras follow the player.
    EXPECT_EQ(e.moveCamera.position(), me->position);
    EXPECT_EQ(e.aimCamera.position(), me->position);
}

TEST_F(OnFootMovement, LowRiserIsHoppedHighRiserBlocks)
{
    // Room B's risers at x = 700: 15 units at y = 128, 25 units at y = 384.
    place({660, 128, 30.2f});
    walk({3, 0, 0}, 40);
    EXPECT_GT(me->position.x, 705.f);
    EXPECT_NEAR(me->position.z, 45.1f, 1.f);

    e.stepped = e.savedStepped = false;
    place({660, 384, 30.2f});
    walk({3, 0, 0}, 40);
    EXPECT_LT(me->position.x, 700.f - 16.f);
    EXPECT_NEAR(me->position.z, 30.1f, 0.3f);
}

TEST_F(OnFootMovement, LadderClimbsWhileForwardIsHeld)
{
    // The ladder stands against room A's wall at x 0..16, y 240..272.
    e.config.keys[0] = 90;
    e.keys[90] = true;
    place({40, 256, 30.2f});
    walk({-3, 0, 0}, 30);
    EXPECT_TRUE(e.onLadder);
    EXPECT_GT(me->position.z, 45.f);
    // Let go: the player hangs on the ladder; stepping off it, the player falls to the floor.
    e.keys[90] = false;
    const float hanging = me->position.z;
    walk({0, 0, 0}, 20);
    EXPECT_NEAR(me->position.z, hanging, 0.5f);
    walk({3, 0, 0}, 120);
    EXPECT_FALSE(e.onLadder);
    EXPECT_NEAR(me->position.z, 30.1f, 0.5f);
}

TEST_F(OnFootMovement, FallStartsOffTheGroundAndLands)
{
    place({100, 100, 150}, false);
    e.jumpStartTime = static_cast<int32_t>(now);
    e.jumpSpeed = 0;
    walk({0, 0, 0}, 5);
    EXPECT_LT(me->position.z, 150.f);
    EXPECT_LT(e.verticalSpeed, 0);
    walk({0, 0, 0}, 60);
    EXPECT_NEAR(me->position.z, 30.1f, 0.3f);
    EXPECT_TRUE(e.onGround);
}

TEST_F(OnFootMovement, FallOutBelowTheMapRespawnsOnTheSidesSpawn)
{
    ASSERT_FALSE(facts_->spawnsGign.empty());
    me->skin = 0; // a GIGN outfit
    place({100, 100, -5000}, false);
    e.moveOnFoot(0.02f, now);
    bool onSpawn = false;
    for (const auto& s : facts_->spawnsGign)
        onSpawn = onSpawn || (std::fabs(me->position.x - s[0]) < 1 && std::fabs(me->position.y - s[1]) < 1);
    EXPECT_TRUE(onSpawn) << me->position.x << " " << me->position.y;
    EXPECT_GT(me->position.z, -4096.f);
}

TEST_F(OnFootMovement, ZeroFrameTimeKeepsEveryValueFinite)
{
    place({100, 100, 30.2f});
    me->velocity = Vec3f(1, 2, 3);
    e.moveVector = Vec3f(5, 0, 0);
    e.moveOnFoot(0.f, now);
    EXPECT_EQ(me->velocity, Vec3f(1, 2, 3));
    EXPECT_TRUE(std::isfinite(me->position.x) && std::isfinite(me->position.z));
    // A knock-back with dt 0 neither divides nor grows.
    me->knockBack = Vec3f(100, 0, 0);
    e.moveOnFoot(0.f, now);
    EXPECT_TRUE(std::isfinite(me->knockBack.x));
}

TEST_F(OnFootMovement, APitchClimbPastTheBoundLeavesBothCamerasTogether)
{
    // A burst kicks both cameras up far past the aim's bound, then the mouse pulls them back down: the
    // walking camera must not keep the excess the aim camera lost.
    place({100, 100, 30.2f});
    for (const auto& [turn, frames] : {std::pair{4.f, 20}, {-3.f, 5}}) {
        for (int i = 0; i < frames; ++i) {
            e.aimTurn = e.moveTurn = Vec3f(turn, 0, 0);
            walk({0, 0, 0}, 1);
        }
    }
    EXPECT_FLOAT_EQ(e.aimCamera.angles.x, 10.f);
    EXPECT_FLOAT_EQ(e.moveCamera.angles.x, e.aimCamera.angles.x);
}
