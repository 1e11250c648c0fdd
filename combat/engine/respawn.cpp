// Engine::respawnPlayer: a player put back into the game at a spawn point of its side (frame, rounds, join).
#include "combat/aplayer.h"
#include "combat/energy_meter.h"
#include "combat/weapon_table.h"
#include "core/engine.h"
#include "core/outfit_list.h"
#include "world/world.h"

#include <algorithm>

void Engine::respawnPlayer(int index)
{
    Aplayer* p = players && index >= 0 ? players->at(static_cast<size_t>(index)) : nullptr;
    if (!p)
        return;
    const bool local = index == localPlayer && p->isLocal;
    p->velocity = Vec3f();
    p->lowerPlaying.clear();
    p->upperPlaying.clear();

    // A remote spectator waits out of sight; everybody else takes a spawn point of its side.
    const Vec3f spawn = p->spectator && !local ? Vec3f(4096, 4096, 4096) : world::randomSpawnPoint(isTeam1Skin(p->skin));
    if (local) {
        if (energy)
            energy->refill();
        moveCamera.setPosition(spawn);
        p->health = 100;
        p->actionPending = false;
        // A new life starts with full magazines, in the shared weapon models and in the held copy.
        const size_t worldWeapons = std::min<size_t>(weaponModels.size(), kWeaponCount);
        for (size_t w = 0; w < worldWeapons; ++w)
            if (weaponModels[w])
                weaponModels[w]->ammo = weaponModels[w]->tirs;
        p->weaponModel.ammo = p->weaponModel.tirs;
    }
    p->position = spawn;
    p->dead = false;
    if (local)
        p->spectator = false;
    p->upperAction = "aim";
    p->lowerSequence = "idle1";
}
