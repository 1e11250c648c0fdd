// Shared by the player tests: fixture outfit and weapon models with the sequence labels the player asks
// for, the 22 outfits and the 56 weapon models made from the compiled-in weapon table.
#pragma once

#include "combat/aplayer.h"
#include "combat/weapon_table.h"
#include "tests/combat/model_test_support.h"

#include <memory>
#include <string>
#include <vector>

namespace playertest {

inline studio::Model withSequences(const std::vector<std::pair<std::string, int>>& labels, float fps)
{
    studio::Model m = studio::tinyModel();
    m.sequences.clear();
    auto still = [](float, int, studio::PoseValues&) {};
    for (const auto& [label, frames] : labels)
        m.sequences.push_back(studio::makeSequence(m, label, fps, frames, still));
    return m;
}

// Outfit: the lower-body labels, the nine deaths and the upper-body labels of the test weapons.
inline const Model_MDL& outfitModel()
{
    static const Model_MDL m = loadModel(withSequences(
        {{"idle1", 2},         {"run", 31},           {"jump", 11},         {"crouch_idle", 2},
         {"death1", 11},       {"death2", 11},        {"death3", 11},       {"head", 11},
         {"gutshot", 11},      {"left", 11},          {"back", 11},         {"right", 11},
         {"forward", 11},      {"ref_shoot_onehanded", 21}, {"ref_reload_onehanded", 41},
         {"ref_shoot_m249", 21}, {"ref_reload_m249", 41}, {"ref_shoot_carbine", 21},
         {"ref_reload_carbine", 41}, {"ref_shoot_grenade", 21}, {"ref_shoot_c4", 21}},
        30));
    return m;
}

// First-person model: every label the action machine plays.
inline const Model_MDL& viewFixture()
{
    static const Model_MDL m = loadModel(withSequences(
        {{"idle", 2},         {"draw", 16},    {"shoot", 10},    {"reload", 61},  {"start_reload", 11},
         {"insert", 11},      {"after_reload", 11}, {"pullpin", 11}, {"throw", 11}, {"drop", 11}, {"idle1", 2}},
        30));
    return m;
}

inline const Model_MDL& extFixture()
{
    static const Model_MDL m = loadModel(withSequences({{"idle", 2}, {"shoot", 10}}, 30));
    return m;
}

// The shared weapon models (kWeaponCount third-person, then as many first-person), magazines full.
inline std::vector<std::unique_ptr<Model_MDL>> weaponModels()
{
    static WeaponDef defs[kWeaponCount];
    static const bool parsed = [] {
        initialWeaponDefs(defs, kWeaponCount);
        return parseWeaponDocument(kWeaponDocument, defs, kWeaponCount);
    }();
    (void)parsed;
    std::vector<std::unique_ptr<Model_MDL>> out(2 * kWeaponCount);
    for (int i = 0; i < kWeaponCount; ++i) {
        out[size_t(i)] = std::make_unique<Model_MDL>(extFixture());
        out[size_t(kWeaponCount + i)] = std::make_unique<Model_MDL>(viewFixture());
        applyWeaponToModels(defs[i], *out[size_t(i)], *out[size_t(kWeaponCount + i)]);
        out[size_t(i)]->ammo = out[size_t(i)]->tirs;
    }
    return out;
}

inline std::vector<std::unique_ptr<Model_MDL>> outfits(int count = 22)
{
    std::vector<std::unique_ptr<Model_MDL>> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(std::make_unique<Model_MDL>(outfitModel()));
        out.back()->bodyNumber = i; // tells the copies apart
    }
    return out;
}

// Weapon indexes of the compiled-in table used by the tests.
constexpr int kUsp = 0, kSpas = 7, kMac10 = 8, kFumigene = 24, kGrenade = 25, kC4 = 26, kPlasma = 27;

// A living player wearing the tiny outfit, posed standing at `at` (hit boxes in place for the shot tests):
// body box to z 62, head box 56..68, left hand at (20, 0, 40) +-3.
inline std::unique_ptr<Aplayer> standingPlayer(const Vec3f& at, int team)
{
    static const Model_MDL outfit = loadModel(studio::tinyModel());
    auto p = std::make_unique<Aplayer>();
    p->position = at;
    p->team = team;
    p->present = true;
    p->dead = false;
    p->skinModel = outfit;
    p->skinModel.origin = at;
    p->skinModel.setSequenceByName("idle1", 0);
    p->skinModel.setSequenceByName("idle1", 1);
    p->skinModel.drawPlayer(0);
    return p;
}

} // namespace playertest
