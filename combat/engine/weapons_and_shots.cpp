// The local player's weapon keys and shots: category selection and cycling under the weapon level and the
// game's weapon mask, the next pellet's end point with its kick, and the shot hit test with its damage,
// hit message and effects.
#include "core/engine.h"

#include "combat/aplayer.h"
#include "combat/particles.h"
#include "combat/shot_aim.h"
#include "combat/shot_hit.h"
#include "combat/weapon_choice.h"
#include "combat/weapon_table.h"
#include "core/math_util.h"
#include "core/sn_sound.h"
#include "core/sound_slots.h"
#include "online/player_profile.h"
#include "ui/cchat.h"

#include <algorithm>
#include <cstring>

namespace {

bool anyLevel(const Engine& e) { return e.lanMode || e.config.debug; }

// The weapon level (profile, or 4 on a LAN and in debug) and the category levels, as the keys use them.
WeaponChoiceRules weaponChoiceRules(Engine& e)
{
    if (e.profile)
        e.weaponLevel = e.profile->gradeSnapshot().weaponLevel;
    if (anyLevel(e))
        e.weaponLevel = 4;
    WeaponChoiceRules r;
    r.mask = std::string_view(e.weaponMask, strnlen(e.weaponMask, sizeof e.weaponMask));
    r.weaponLevel = e.weaponLevel;
    computeCategoryLevels(r, e.config.weaponChoice);
    std::memcpy(e.categoryLevel, r.categoryLevel, sizeof e.categoryLevel);
    return r;
}

void takeWeapon(Engine& e, Aplayer& player, int index, bool announce)
{
    player.weaponChanged = true;
    player.selectWeapon(e.weaponModels, index, kWeaponCount);
    const int slot = player.weaponModel.soundSlot;
    if (e.sounds && slot >= 0 && slot < kSoundSlotCount)
        player.setShotSound(&e.sounds[size_t(slot)]);
    if (announce && e.killFeed)
        e.killFeed->add(player.weaponModel.weaponName, 0);
}

} // namespace

void Engine::selectWeaponCategory(int category)
{
    Aplayer* me = players ? players->at(size_t(localPlayer)) : nullptr;
    if (!me)
        return;
    const WeaponChoiceRules r = weaponChoiceRules(*this);
    currentCategory = wrapCategory(category);
    const int index = chooseCategoryWeapon(r, currentCategory);
    if (index >= 0)
        takeWeapon(*this, *me, index, true);
    if (anyLevel(*this))
        weaponLevel = 1;
}

void Engine::cycleWeapon(bool forward)
{
    Aplayer* me = players ? players->at(size_t(localPlayer)) : nullptr;
    if (!me)
        return;
    if (anyLevel(*this)) {
        takeWeapon(*this, *me, chooseFreeCycledWeapon(me->weapon, forward), false);
        return;
    }
    const WeaponChoiceRules r = weaponChoiceRules(*this);
    const int index = chooseCycledWeapon(r, currentCategory, forward);
    if (index >= 0) // every weapon forbidden: the search has ended on nothing and the weapon stays
        takeWeapon(*this, *me, index, true);
}

void Engine::computeShotEnd(Vec3f& end, Vec3f eye, bool undo)
{
    Aplayer* me = players ? players->at(size_t(localPlayer)) : nullptr;
    if (!me)
        return;
    ShotAimState st{aimCamera, moveCamera, aimTurn, moveTurn, bodyTurn, aiming};
    end = ::computeShotEnd(st, *me, me->skinModel.headPosition, eye, undo,
                           shotRandom ? shotRandom : ShotRandom(randomFloat));
}

int Engine::hitTestShot(const Vec3f& eye, const Vec3f& end, const Vec3f& worldImpact)
{
    Aplayer* me = players ? players->at(size_t(localPlayer)) : nullptr;
    if (!me)
        return -1;
    const ShotTarget target = findShotTarget(*players, localPlayer, eye, end, worldImpact);
    if (target.index < 0)
        return -1;
    Aplayer& victim = *players->at(size_t(target.index));
    const Model_MDL& w = me->weaponModel;
    const int damage = shotDamage(w.degats_max, w.degats_min, w.dist_deb_att, w.dist_fin_att, target.distance,
                                  target.headshot);
    const HitOutcome outcome = applyDamageMode(damageMode, victim.team == me->team, victim.dead, damage);
    // The victim's machine applies the hit: it trusts the damage and the shooter named here, as every peer
    // trusts every other in this game.
    const auto damage16 = uint16_t(std::clamp(outcome.damage, 0, 0xffff));
    switch (outcome.kind) {
    case HitOutcome::None:
        return -1;
    case HitOutcome::Shooter:
        me->skinModel.hitPoint = victim.skinModel.hitPoint;
        sendHit(me->id, 0, 0, 0, damage16, uint16_t(me->lifeCount));
        me->emitHitPuff();
        return localPlayer;
    case HitOutcome::Victim:
        break;
    }
    sendHit(victim.id, 0, 0, 0, damage16, uint16_t(victim.lifeCount));
    victim.emitHitPuff();
    const Vec3f at = victim.skinModel.hitPoint;
    if (particles)
        particles->add(new pSystemBloodImpact_t, at, true, Vec3f());
    if (sounds)
        playSoundAt(63 + int(randomFloat(0.f, 3.f)), at.x, at.y, at.z);
    return target.index;
}
