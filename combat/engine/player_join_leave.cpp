// Engine::onPlayerJoined and onPlayerLeft: a player of the session exists on every peer. Both run on the
// frame, which applies the session's joins and leaves at its start (online/session_threads.h): they change
// the player list, write to the panel, and set the new player up (GL, sound, the world, the posing code, the
// rules' respawn) in finishJoin.
#include "combat/aplayer.h"
#include "core/engine.h"
#include "core/outfit_list.h"
#include "core/sn_sound.h"
#include "core/sound_slots.h"
#include "core/weapon_list.h"
#include "online/player_profile.h"
#include "ui/cchat.h"
#include "world/phys_env.h"
#include "world/world.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Index of the player with this session id, or -1.
int indexOf(const PlayerList& list, uint32_t id)
{
    for (size_t i = 0; i < list.count(); ++i)
        if (const Aplayer* p = list.at(i); p && p->id == id)
            return static_cast<int>(i);
    return -1;
}

} // namespace

void Engine::onPlayerJoined(const char* name, uint32_t id)
{
    if (!players)
        return;
    auto made = std::make_unique<Aplayer>();
    Aplayer& p = *made;
    p.id = id;
    p.skin = p.weapon = p.remoteSkin = p.remoteWeapon = 0;
    p.dead = true;
    p.weaponChanged = false;
    p.lowerSequence = "idle1";
    p.upperAction = "aim";
    p.lowerPlaying = "jump";
    p.upperPlaying.clear();
    std::snprintf(p.name, sizeof p.name, "%s", name ? name : "");
    p.inVehicle = false;
    p.selectSkin(skinModels, 0, std::min<int>(kOutfitCount, static_cast<int>(skinModels.size())));
    p.selectWeapon(weaponModels, 0, std::min<int>(kWeaponCount, static_cast<int>(weaponModels.size()) / 2));
    p.isLocal = id == static_cast<uint32_t>(localPlayerId);
    if (!p.isLocal) {
        p.angles = Vec3f(0, -43, 0);
        p.velocity = Vec3f();
        p.skinModel.pitch = 49.2f;
        p.frameTime = 1.f;
        const int idle[4] = {15, 0, 24, 18};
        std::copy(std::begin(idle), std::end(idle), p.idleSignature);
    }
    p.present = true;
    players->items.push_back(std::move(made));
    if (p.isLocal)
        localPlayer = static_cast<int32_t>(players->count() - 1);
    if (messagePanel) {
        char line[96];
        std::snprintf(line, sizeof line, "%s entre dans le jeu", p.name);
        messagePanel->add(line, 2);
    }
    if (p.isLocal) {
        kicked = 0;
        if (hosting)
            setState(MenuState::Hosting);
    }
    finishJoin(static_cast<int>(players->count() - 1));
}

void Engine::finishJoin(int index)
{
    Aplayer& p = *players->at(static_cast<size_t>(index));
    const bool local = p.isLocal;
    if (renderWindow) {
        // The body's vehicle and the player's effects upload their textures; the vehicle's shell and wheels
        // wear the one vehicle picture loaded at start-up.
        p.initBody(nullptr);
        p.body->body.texture = vehicleTexture;
        for (auto& wheel : p.body->wheels)
            wheel.texture = vehicleTexture;
        world::collideWithMap(*p.body);
    }
    if (sounds) {
        const int slot = p.weaponModel.soundSlot;
        p.setShotSound(slot >= 0 && slot < kSoundSlotCount ? &sounds[slot] : nullptr);
        p.setSound(&sounds[10], 0);
        p.setSound(&sounds[11], 1);
    }
    if (local) {
        killCount = 0;
        if (hosting)
            tournamentState = 0;
        int outfit = config.outfit[0];
        if (operatorMode)
            outfit = 15;
        else if (profile)
            profile->outfit = outfit;
        p.selectSkin(skinModels, outfit, std::min<int>(kOutfitCount, static_cast<int>(skinModels.size())));
        // The first weapon the player may hold here, in place of weapon 0 that the host's mask may forbid.
        cycleWeapon(true);
    } else {
        p.position = world::randomSpawnPoint(false);
        p.updateAnimation(0.1f);
        // A kill count travels only when it changes (deaths ride on every state): a newcomer learns ours now.
        if (killCount > 0)
            sendKillCount(killCount);
    }
    respawnPlayer(index);
    playSoundAt(19, 0, 0, 0);
    if (local && teamMode)
        markLocalPlayerDead();
}

int Engine::onPlayerLeft(const char* name, uint32_t id)
{
    // A carried flag goes home even for a player this machine never listed, after the line saying it left.
    const int i = players ? indexOf(*players, id) : -1;
    if (i < 0) {
        returnFlagOf(id);
        return 0;
    }
    const Aplayer* me = players->at(static_cast<size_t>(std::max(localPlayer, 0)));
    const Aplayer* gone = players->at(static_cast<size_t>(i));
    if (messagePanel) {
        char line[96];
        std::snprintf(line, sizeof line, "%s quitte le jeu", name ? name : gone->name);
        messagePanel->add(line, me && me->team != gone->team ? 1 : 0);
    }
    players->removeAt(static_cast<size_t>(i));
    if (localPlayer > i)
        --localPlayer;
    returnFlagOf(id);
    playSoundAt(18, 0, 0, 0);
    if (followTarget == static_cast<int32_t>(id))
        followTarget = chooseFollowTarget();
    return 0;
}
