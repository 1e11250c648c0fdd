// The sound table: slot numbers, files and distance settings of every effect the game plays.
#include "core/sound_slots.h"

#include "core/weapon_list.h"

namespace {

// The minimum distance most effects get, the larger of the table's settings. If these values reach
// SFML's sounds as their minimum distance and attenuation, an effect keeps full volume up to this
// distance. Footsteps use 40 and wall impacts 100, so they fade much nearer the listener.
constexpr float kFar = 512.f;
// Under the same SFML model, gain past the minimum distance is min / (min + attenuation ×
// (distance − min)). At distance 1024 with min 512, that gives 512/5632, about 0.09, at this
// default. The sniper rows (88 to 91) use 1 and give 512/1024, or 0.5.
constexpr float kDefaultAttenuation = 10.f;

// Rows run in rising slot order, each below kSoundSlotCount. Slots 2–9, 38–41 and 96–99 get no
// load. Slots 60–62 are the storm thunders advanceStorm returns (59 + a draw of 1 to 3). Weapon
// shots start at kFirstWeaponSoundSlot (68) in weapon-index order. Slots 12–15 and 30–32 share
// files.
constexpr SoundSlotLoad kLoads[] = {
    {0, "data/sound/souffle.wav", kFar, kDefaultAttenuation},
    {1, "data/sound/nouveau_grade.wav", kFar, kDefaultAttenuation},
    {10, "data/sound/reload.wav", kFar, kDefaultAttenuation},
    {11, "data/sound/mort.wav", kFar, kDefaultAttenuation},
    {12, "data/sound/pl_dirt1.wav", 40.f, 10.f},
    {13, "data/sound/pl_dirt2.wav", 40.f, 10.f},
    {14, "data/sound/pl_dirt3.wav", 40.f, 10.f},
    {15, "data/sound/pl_dirt4.wav", 40.f, 10.f},
    {16, "data/sound/headshot.wav", kFar, kDefaultAttenuation},
    {17, "data/sound/humiliation.wav", kFar, kDefaultAttenuation},
    {18, "data/sound/outgame.wav", kFar, kDefaultAttenuation},
    {19, "data/sound/ingame.wav", kFar, kDefaultAttenuation},
    {20, "data/sound/dk_FACE01.wav", kFar, kDefaultAttenuation},
    {21, "data/sound/dk_YIPPIE.wav", kFar, kDefaultAttenuation},
    {22, "data/sound/dk_EATSHT.wav", kFar, kDefaultAttenuation},
    {23, "data/sound/dk_WANSOMe.wav", kFar, kDefaultAttenuation},
    {24, "data/sound/ricochet.wav", kFar, kDefaultAttenuation},
    {25, "data/sound/gre_explode.wav", kFar, kDefaultAttenuation},
    {26, "data/sound/grenade.wav", kFar, kDefaultAttenuation},
    {27, "data/sound/mis_explode.wav", kFar, kDefaultAttenuation},
    {28, "data/sound/missile.wav", kFar, kDefaultAttenuation},
    {29, "data/sound/breath.wav", kFar, kDefaultAttenuation},
    {30, "data/sound/pl_dirt1.wav", 40.f, 10.f},
    {31, "data/sound/pl_dirt2.wav", 40.f, 10.f},
    {32, "data/sound/pl_dirt3.wav", 40.f, 10.f},
    {33, "data/sound/chat.wav", kFar, kDefaultAttenuation},
    {34, "data/sound/jump.wav", kFar, kDefaultAttenuation},
    {35, "data/sound/flag_depart.wav", kFar, kDefaultAttenuation},
    {36, "data/sound/flag_attrape.wav", kFar, kDefaultAttenuation},
    {37, "data/sound/flag_gagne.wav", kFar, kDefaultAttenuation},
    {42, "data/sound/radio/suivezmoi.wav", kFar, kDefaultAttenuation},
    {43, "data/sound/radio/bougez.wav", kFar, kDefaultAttenuation},
    {44, "data/sound/radio/position.wav", kFar, kDefaultAttenuation},
    {45, "data/sound/radio/roger.wav", kFar, kDefaultAttenuation},
    {46, "data/sound/radio/couvrezmoi.wav", kFar, kDefaultAttenuation},
    {47, "data/sound/radio/daccord.wav", kFar, kDefaultAttenuation},
    {48, "data/sound/radio/infiltrez.wav", kFar, kDefaultAttenuation},
    {49, "data/sound/radio/negatif.wav", kFar, kDefaultAttenuation},
    {50, "data/sound/radio/renfort.wav", kFar, kDefaultAttenuation},
    {51, "data/sound/radio/repere.wav", kFar, kDefaultAttenuation},
    {52, "data/sound/radio/repli.wav", kFar, kDefaultAttenuation},
    {53, "data/sound/radio/restezgroupe.wav", kFar, kDefaultAttenuation},
    {54, "data/sound/damage2.wav", kFar, kDefaultAttenuation},
    {55, "data/sound/damage1.wav", kFar, kDefaultAttenuation},
    {56, "data/sound/impactmur11.wav", 100.f, 3.f},
    {57, "data/sound/impactmur22.wav", 100.f, 3.f},
    {58, "data/sound/impactmur33.wav", 100.f, 3.f},
    {59, "data/sound/impactmur4.wav", 100.f, 3.f},
    {60, "data/sound/storm1.wav", kFar, kDefaultAttenuation},
    {61, "data/sound/storm2.wav", kFar, kDefaultAttenuation},
    {62, "data/sound/storm3.wav", kFar, kDefaultAttenuation},
    {63, "data/sound/impactvictime1.wav", kFar, kDefaultAttenuation},
    {64, "data/sound/impactvictime2.wav", kFar, kDefaultAttenuation},
    {65, "data/sound/impactvictime3.wav", kFar, kDefaultAttenuation},
    {66, "data/sound/impactvictime4.wav", kFar, kDefaultAttenuation},
    {67, "data/sound/frole.mp3", kFar, kDefaultAttenuation},
    {68, "data/weapons/sons/USP.wav", kFar, kDefaultAttenuation},
    {69, "data/weapons/sons/Deagle.wav", kFar, kDefaultAttenuation},
    {70, "data/weapons/sons/P228.wav", kFar, kDefaultAttenuation},
    {71, "data/weapons/sons/Colt.wav", kFar, kDefaultAttenuation},
    {72, "data/weapons/sons/XM1014.wav", kFar, kDefaultAttenuation},
    {73, "data/weapons/sons/Silver-XM.wav", kFar, kDefaultAttenuation},
    {74, "data/weapons/sons/Silver-M3.wav", kFar, kDefaultAttenuation},
    {75, "data/weapons/sons/SPAS.wav", kFar, kDefaultAttenuation},
    {76, "data/weapons/sons/MAC10.wav", kFar, kDefaultAttenuation},
    {77, "data/weapons/sons/MP5.wav", kFar, kDefaultAttenuation},
    {78, "data/weapons/sons/UMP45.wav", kFar, kDefaultAttenuation},
    {79, "data/weapons/sons/AK-47.wav", kFar, kDefaultAttenuation},
    {80, "data/weapons/sons/Famas.wav", kFar, kDefaultAttenuation},
    {81, "data/weapons/sons/M16-A4.wav", kFar, kDefaultAttenuation},
    {82, "data/weapons/sons/P90.wav", kFar, kDefaultAttenuation},
    {83, "data/weapons/sons/M249.wav", kFar, kDefaultAttenuation},
    {84, "data/weapons/sons/G36-552.wav", kFar, kDefaultAttenuation},
    {85, "data/weapons/sons/SG-552.wav", kFar, kDefaultAttenuation},
    {86, "data/weapons/sons/SDM-R.wav", kFar, kDefaultAttenuation},
    {87, "data/weapons/sons/M4.wav", kFar, kDefaultAttenuation},
    {88, "data/weapons/sons/M-40A4.wav", kFar, 1.f},
    {89, "data/weapons/sons/AWP.wav", kFar, 1.f},
    {90, "data/weapons/sons/FR-F2.wav", kFar, 1.f},
    {91, "data/weapons/sons/Silver-AWP.wav", kFar, 1.f},
    {92, "data/weapons/sons/fumigene.wav", kFar, kDefaultAttenuation},
    {93, "data/weapons/sons/grenade.wav", kFar, kDefaultAttenuation},
    {94, "data/weapons/sons/c4.wav", kFar, kDefaultAttenuation},
    {95, "data/weapons/sons/plasma.wav", kFar, kDefaultAttenuation},
};

// The rows number 2 (slots 0–1) + 28 (10–37) + 54 (42–95) = 84. Adding or removing a row breaks
// this check until the count, and the header comment giving it, are changed.
static_assert(sizeof(kLoads) / sizeof(kLoads[0]) == 84);
// A weapon's shot sound is in the slot its index follows.
static_assert(kFirstWeaponSoundSlot + kWeaponCount <= kSoundSlotCount);

} // namespace

// The span views the static array, so it stays valid for the whole run and always holds the same
// 84 rows.
std::span<const SoundSlotLoad> soundSlotLoads() { return kLoads; }
