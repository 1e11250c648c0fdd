// The local player as the rest of the game reads it: spectator flag, outfit, position, health, HUD values,
// the scoreboard's rows and the running speed.
#include "combat/aplayer.h"
#include "combat/energy_meter.h"
#include "core/engine.h"
#include "ui/score_board.h"
#include "world/world.h"

#include <algorithm>

namespace {

// The local player, or null while it has not joined.
Aplayer* localOf(const Engine& e)
{
    if (!e.players || e.localPlayer < 0)
        return nullptr;
    Aplayer* p = e.players->at(static_cast<size_t>(e.localPlayer));
    return p && p->isLocal ? p : nullptr;
}

} // namespace

bool Engine::localPlayerIsSpectator()
{
    const Aplayer* p = localOf(*this);
    return !p || p->spectator;
}

int32_t Engine::localPlayerSkin()
{
    const Aplayer* p = localOf(*this);
    return p ? p->skin : -1;
}

void Engine::selectLocalPlayerSkin(int32_t skin)
{
    if (Aplayer* p = localOf(*this))
        p->selectSkin(skinModels, skin, static_cast<int>(skinModels.size()));
}

Vec3f Engine::localPlayerPosition()
{
    const Aplayer* p = localOf(*this);
    return p ? p->position : Vec3f();
}

int32_t Engine::localPlayerHealth()
{
    const Aplayer* p = localOf(*this);
    return p ? p->health : 100;
}

int32_t Engine::firstPlayerTeam()
{
    const Aplayer* p = players ? players->at(0) : nullptr;
    return p ? p->team : 0;
}

Engine::LocalHudValues Engine::localHudValues()
{
    LocalHudValues v;
    const Aplayer* p = localOf(*this);
    if (!p)
        return v;
    v.ammo = p->weaponModel.ammo;
    v.tirs = p->weaponModel.tirs;
    v.health = p->health;
    // The meter the sprint and jump draw from, whole points (the HUD bar and the breathing read it).
    v.energy = energy ? static_cast<int>(std::clamp(energy->value(), 0.0, 100.0)) : 0;
    v.weaponName = p->weaponModel.weaponName;
    v.yaw = moveCamera.yaw();
    v.a3 = bodyTurn;
    v.dead = p->dead;
    v.zoomed = aiming;
    v.thirdPerson = thirdPerson;
    v.weaponZoom = p->weaponModel.maxZoom;
    return v;
}

std::vector<ScoreRow> Engine::scoreRows()
{
    std::vector<ScoreRow> rows;
    if (!players)
        return rows;
    for (const auto& p : players->items) {
        if (!p)
            continue;
        rows.push_back({p->id, p->name, p->team, p->kills, p->deaths, p->dead});
    }
    return rows;
}

int Engine::drawnFaceCount() { return world::drawnFaceCount(); }

void Engine::updateMoveSpeed()
{
    if (!isInGameState(state))
        return;
    const Aplayer* p = localOf(*this);
    if (!p || players->count() == 0)
        return;
    float speed = p->weaponModel.vitesse * 40.f;
    if (p->sprinting)
        speed *= 1.f + 0.75f * p->sprintEnergy;
    moveSpeed = speed;
}
