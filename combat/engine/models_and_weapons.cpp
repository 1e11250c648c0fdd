// Engine::loadModelsAndWeapons and Engine::parseWeaponXml: the game's studio models and weapon numbers.
#include "combat/model_mdl.h"
#include "combat/weapon_table.h"
#include "core/engine.h"
#include "core/exceptions.h"
#include "core/outfit_list.h"
#include "core/text_renderer.h"
#include "ui/bouton.h"
#include "ui/cchat.h"

#include <cstdio>
#include <cstdlib>

namespace {

// A model that cannot be loaded is reported and left empty, so start-up goes on without it.
std::unique_ptr<Model_MDL> loadModel(Engine& e, const std::string& path, bool poseCorrection)
{
    // The model is created before loading, so a failed load still returns a non-null, empty model;
    // the weapon loop below dereferences every result without a check.
    auto m = std::make_unique<Model_MDL>();
    try {
        m->load(path, poseCorrection);
    } catch (const basic_exception& ex) {
        std::fprintf(stderr, "vantorelle: %s\n", ex.what());
        if (e.infoPanel)
            e.infoPanel->add(ex.what(), 2);
    }
    return m;
}

} // namespace

// The records arrive holding the defaults from initialWeaponDefs; a document that fails to parse
// ends the process with status 1.
void Engine::parseWeaponXml(WeaponDef* records, int count)
{
    if (!parseWeaponDocument(kWeaponDocument, records, count))
        std::exit(1);
}

void Engine::loadModelsAndWeapons()
{
    flagModels.clear();
    // Four entries in this order: indexes 0 and 1 load the flag file, 2 and 3 the base file.
    for (const char* path : {"data/model/flag.mdl", "data/model/flag.mdl", "data/model/base.mdl", "data/model/base.mdl"})
        flagModels.push_back(loadModel(*this, path, false));
    skinModels.clear();
    for (const OutfitRow& row : kOutfits) {
        skinModels.push_back(loadModel(*this, std::string("data/") + row.path, row.poseCorrection));
        skinModels.back()->kind = 0;
    }
    WeaponDef defs[kWeaponCount];
    initialWeaponDefs(defs, kWeaponCount);
    parseWeaponXml(defs, kWeaponCount);
    weaponModels.clear();
    // The first half holds each weapon's ext model at i, the second half its int model at
    // kWeaponCount + i.
    weaponModels.resize(2 * kWeaponCount);
    for (int i = 0; i < kWeaponCount; ++i) {
        const std::string name = defs[i].nom;
        // Box i of the game-creation screen allows or forbids weapon i (hidden until that screen).
        auto box = std::make_unique<option_bouton>(true);
        // Four boxes per column, 100 apart: weapon 5 sits in column 1, row 1, at (110, 870).
        box->setGeometry(10 + 100 * (i / 4), 830 + 40 * (i % 4), 400, 100);
        box->setText(name);
        box->caption.clock = float(i);
        box->setFont(fonts[0].get());
        optionButtons.push_back(std::move(box));
        weaponModels[size_t(i)] = loadModel(*this, "data/weapons/ext/p_" + name + ".mdl", false);
        weaponModels[size_t(kWeaponCount + i)] = loadModel(*this, "data/weapons/int/v_" + name + ".mdl", false);
        // Each definition is applied to both of its models after they are loaded.
        applyWeaponToModels(defs[i], *weaponModels[size_t(i)], *weaponModels[size_t(kWeaponCount + i)]);
    }
}
