// AFlag's rules: model choice, the distance tests, going home and the spin.
#include "combat/aflag.h"

#include "core/sn_sound.h"

void AFlag::setModel(const std::vector<std::unique_ptr<Model_MDL>>& models, int n, int count)
{
    // An index outside the range, or past the models held, falls back to 0: with count 4, n 5 or
    // -1 picks model 0.
    if (n < 0 || n >= count || size_t(n) >= models.size())
        n = 0;
    // When slot 0 is empty too, the current model stays and only its animation restarts below.
    if (size_t(n) < models.size() && models[size_t(n)])
        model = *models[size_t(n)];
    model.layerFrame[0] = model.layerFrame[1] = 0;
    model.currentFrame = 0;
    model.selectSequence(0);
    model.currentSequence = 0;
}

void AFlag::playSound(snSound* s)
{
    if (s)
        s->play();
}

void AFlag::reset()
{
    carrier = 0;
    playSound(returnSound);
    position = home;
}

bool AFlag::tryPickUp(uint32_t playerId, const Vec3f& playerPosition, int playerTeam)
{
    // A flag already carried, or the player's own team's flag, is never taken.
    if (carrier != 0 || team == playerTeam)
        return false;
    if ((position - playerPosition).length() < kReach) {
        carrier = playerId;
        playSound(takenSound);
        return true;
    }
    return false;
}

bool AFlag::canCapture(uint32_t carrierOfOtherFlag, uint32_t playerId, const Vec3f& playerPosition, int playerTeam) const
{
    return carrierOfOtherFlag == playerId && team == playerTeam && (home - playerPosition).length() < kReach;
}

void AFlag::advanceSpin()
{
    // Frame step in seconds times 60: a 0.016 s frame adds 0.96 degrees.
    spin += frameStep * kSpinRate;
    // The overshoot is dropped, not carried: 359.5 + 0.96 becomes 0.
    if (spin >= 360.0)
        spin = 0.0;
}
