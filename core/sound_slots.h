// The sound table's loads: which file goes into which slot, with its distance settings.
#pragma once

#include <cstddef>
#include <span>

struct SoundSlotLoad {
    int slot;
    const char* path;
    float minDistance;
    float attenuation;
};

constexpr int kSoundSlotCount = 100;
constexpr int kFirstWeaponSoundSlot = 68;

// The 84 loads, in slot order (slots 30 to 32 load the first three footsteps again).
std::span<const SoundSlotLoad> soundSlotLoads();
