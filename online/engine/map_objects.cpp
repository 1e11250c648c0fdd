// The map objects the account service places, added to the free bodies once the host's map has loaded.
#include "core/engine.h"

#include "world/phys_env.h"
#include "world/world.h"

void Engine::addMapObjects(std::vector<std::unique_ptr<CPhysEnv>> fetched)
{
    for (auto& body : fetched)
        physicsObjects.push_back(std::move(body));
    for (const auto& body : physicsObjects) {
        if (!body)
            continue;
        body->body.texture = vehicleTexture;
        for (roue& wheel : body->wheels)
            wheel.texture = vehicleTexture;
        world::collideWithMap(*body);
    }
}
