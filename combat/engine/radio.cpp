// A team-mate's radio call: its voice and a line naming it, heard only on the caller's own side.
#include "core/engine.h"

#include "combat/aplayer.h"
#include "core/outfit_list.h"
#include "core/sn_sound.h"
#include "core/sound_slots.h"
#include "ui/cchat.h"

#include <cstdio>

void Engine::onRadioCall(uint32_t sender, int32_t slot)
{
    // The slot comes from the peer and indexes the sound table.
    if (playerCount <= 0 || slot < 0 || slot >= kSoundSlotCount)
        return;
    const Aplayer* me = players && localPlayer >= 0 ? players->at(size_t(localPlayer)) : nullptr;
    if (!me || !me->isLocal)
        return;
    // The own call comes back from the session too: it was played when it was sent.
    for (size_t i = 0; i < players->count() && i < size_t(playerCount); ++i) {
        const Aplayer* p = players->at(i);
        if (!p || p == me || p->id != sender || isTeam1Skin(p->skin) != isTeam1Skin(me->skin))
            continue;
        // The call is heard flat, not placed in the world.
        if (sounds)
            sounds[slot].play();
        if (messagePanel) {
            char line[96];
            std::snprintf(line, sizeof line, "%s parle a son equipe", p->name);
            messagePanel->add(line, 2);
        }
    }
}
