// The Engine's sound table: loading every slot at start-up and playing a slot in the world.
#include "core/engine.h"

#include "core/sn_sound.h"
#include "core/sound_slots.h"

bool Engine::loadSound(const char* path, int slot, float minDistance, float attenuation)
{
    if (slot < 0 || slot >= kSoundSlotCount)
        return false;
    snSound& s = sounds[slot];
    s.setSharedBuffer(fallbackSound.get());
    s.setMinDistance(minDistance);
    s.setAttenuation(attenuation);
    bool ok = s.load(path);
    s.setVolume(config.soundVolume);
    return ok;
}

void Engine::loadSounds()
{
    for (const SoundSlotLoad& load : soundSlotLoads())
        loadSound(load.path, load.slot, load.minDistance, load.attenuation);
}

void Engine::playSoundAt(int slot, float x, float y, float z)
{
    // Radio calls carry their slot across the network: a bad number is dropped, not indexed.
    if (slot < 0 || slot >= kSoundSlotCount || !sounds)
        return;
    sounds[slot].playAt(x, y, z);
}
