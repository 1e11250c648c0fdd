// Engine::collectNearbyPlayers: the living players near the local one, which block its box moves.
#include "combat/aplayer.h"
#include "core/engine.h"
#include "world/collision.h"

void Engine::collectNearbyPlayers(std::vector<NearbyPlayer>& out)
{
    if (!players || localPlayer < 0)
        return;
    const Aplayer* me = players->at(static_cast<size_t>(localPlayer));
    if (!me)
        return;
    for (size_t i = 0; i < players->count(); ++i) {
        const Aplayer* p = players->at(i);
        if (!p || p == me || p->dead || !((p->position - me->position).length() < 200))
            continue;
        out.push_back({p->position.x, p->position.y, p->position.z, static_cast<uint8_t>(p->skinModel.crouching ? 1 : 0)});
    }
}
