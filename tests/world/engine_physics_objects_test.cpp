// The Engine's free bodies: the in-game pass steps them by 10 x dt and draws them, the local player's blasts
// push the bodies near them, and the host's map objects arrive with the vehicle texture and the world.
#include "core/engine.h"
#include "online/player_profile.h"
#include "online/web_client.h"
#include "support/account_service/account_service_double.h"
#include "world/phys_env.h"
#include "world/current_map_for_tests.h"
#include "support/patient_web_client.h"

#include <SFML/Window/Window.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<CPhysEnv> bodyAt(const Vec3f& p)
{
    auto b = std::make_unique<CPhysEnv>();
    b->makeBox(p);
    return b;
}

} // namespace

TEST(EnginePhysicsObjects, InGamePassStepsDrawsAndBlastsPush)
{
    sf::Window window(sf::VideoMode(64, 64), "bodies", sf::Style::None); // draw needs a GL context
    window.setActive(true);
    Engine engine;
    engine.localPlayerId = 7;
    engine.physicsObjects.push_back(bodyAt({0, 0, 1000}));
    engine.physicsObjects.push_back(nullptr); // an empty slot is skipped
    engine.physicsObjects.push_back(bodyAt({5000, 0, 1000}));

    // Free fall without a world: 10 x 0.05 per frame, so after 4 frames t = 2 and z drops t^2 / 2.
    for (int i = 0; i < 4; ++i)
        engine.inGamePass(0.05f);
    EXPECT_NEAR(engine.physicsObjects[0]->particles[1].position.z, 998, 1e-3);
    EXPECT_NEAR(engine.physicsObjects[0]->particles[1].velocity.z, -2, 1e-4);
    // draw() took the pose from the particles.
    EXPECT_NEAR(engine.physicsObjects[0]->centre.z, 1048, 1e-3);

    // Blasts: the local player's, 140 from the first body's lowered first point (pushed); another player's at
    // the same place (not pushed); the local player's 160 away from the second body (not pushed).
    const Vec3f first = engine.physicsObjects[0]->particles[0].position;
    engine.explosionPositions = {first + Vec3f(140, 0, -30), first + Vec3f(140, 0, -30),
                                 engine.physicsObjects[2]->particles[0].position + Vec3f(0, 160, -30)};
    engine.explosionOwners = {7, 8, 7};
    const Vec3f before0 = engine.physicsObjects[0]->particles[0].velocity;
    const Vec3f before2 = engine.physicsObjects[2]->particles[0].velocity;
    engine.updatePhysicsObjects(0.0f);
    const Vec3f kick = engine.physicsObjects[0]->particles[0].velocity - before0;
    // Once, away from the blast lowered by 30: 5000 / r along (140, 0, -60) / r, r^2 = 23200; plus the lift of 10.
    EXPECT_NEAR(kick.x, -140 * 5000 / 23200.0f, 1e-3);
    EXPECT_NEAR(kick.z, 60 * 5000 / 23200.0f + 10, 1e-3);
    EXPECT_EQ(engine.physicsObjects[2]->particles[0].velocity, before2);
}

TEST(EnginePhysicsObjects, HostMapObjectsWearTheVehicleTextureAndCollideWithTheWorld)
{
    constexpr uint32_t kKey = 0x0BADF00Du;
    test::AccountServiceDouble svc{kKey};
    svc.answer("get_objet", "<R><OBJ><TYPE>1</TYPE><X>10</X><Y>20</Y><Z>30</Z><DY>1</DY><HZ>1</HZ></OBJ>"
                            "<OBJ><TYPE>0</TYPE></OBJ></R>");
    Engine engine;
    engine.web = testsupport::patientWebClient(kKey);
    engine.web->setAccountHost(svc.host());
    engine.profile = std::make_shared<PlayerProfile>();
    engine.profile->id = 12;
    std::strcpy(engine.mapName, "deux");
    engine.vehicleTexture = 42;
    engine.physicsObjects.push_back(bodyAt({0, 0, 0})); // a vehicle dropped earlier gets the same

    std::vector<std::unique_ptr<CPhysEnv>> fetched;
    engine.web->get_objet(fetched, engine.profile.get(), engine.mapName);
    ASSERT_EQ(svc.requests("get_objet").size(), 1u);
    engine.addMapObjects(std::move(fetched));
    ASSERT_EQ(engine.physicsObjects.size(), 2u);
    for (const auto& b : engine.physicsObjects) {
        EXPECT_EQ(b->world, &world::testing::currentMap());
        EXPECT_EQ(b->body.texture, 42u);
        for (const roue& w : b->wheels)
            EXPECT_EQ(w.texture, 42u);
    }
    EXPECT_EQ(engine.physicsObjects[1]->centre, Vec3f(10, 20, 50));
}
