// The map objects the account service places, fetched by the host once its map has loaded.
#include "core/engine.h"

#include "online/player_profile.h"
#include "online/web_client.h"
#include "world/phys_env.h"
#include "world/world.h"

void Engine::requestMapObjects()
{
    if (!lanMode && web)
        web->get_objet(physicsObjects, profile.get(), mapName);
    for (const auto& body : physicsObjects) {
        if (!body)
            continue;
        body->body.texture = vehicleTexture;
        for (roue& wheel : body->wheels)
            wheel.texture = vehicleTexture;
        world::collideWithMap(*body);
    }
}
