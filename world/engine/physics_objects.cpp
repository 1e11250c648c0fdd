// The free bodies in the in-game pass: stepped and drawn every frame, and thrown by the local player's blasts.
#include "core/engine.h"

#include "world/phys_env.h"

#include <algorithm>

void Engine::updatePhysicsObjects(float dt)
{
    for (const auto& body : physicsObjects) {
        if (!body)
            continue;
        body->simulate(dt * 10, true);
        body->draw();
    }
    // A blast pushes the bodies only on the machine of the player who threw it.
    const std::size_t blasts = std::min(explosionPositions.size(), explosionOwners.size());
    for (std::size_t k = 0; k < blasts; ++k) {
        if (explosionOwners[k] != localPlayerId)
            continue;
        const Vec3f& at = explosionPositions[k];
        for (const auto& body : physicsObjects) {
            if (!body || body->particles.empty())
                continue;
            if ((body->particles[0].position - Vec3f(0, 0, 30) - at).length() < 150)
                body->pushAway(at);
        }
    }
}
