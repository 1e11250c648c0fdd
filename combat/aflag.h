// AFlag: one object of a capture-the-flag game, a team's flag (taken, carried, sent home) or a team's base
// (where a carrier scores); the distance tests, the spin and the sounds. Drawing is aflag_draw.cpp.
#pragma once

#include "combat/model_mdl.h"
#include "core/vec3.h"

#include <cstdint>
#include <memory>
#include <vector>

class snSound;

// Flag and base objects of the Engine's four.
enum FlagObject : int { kFlagGign = 0, kFlagTerro = 1, kBaseGign = 2, kBaseTerro = 3 };

class AFlag {
public:
    // A flag is taken and a base scores only strictly nearer than this, in world units.
    static constexpr float kReach = 30.f;
    // Degrees of spin per second.
    static constexpr double kSpinRate = 60.0;

    AFlag() = default;
    virtual ~AFlag() = default;
    AFlag(const AFlag&) = delete;
    AFlag& operator=(const AFlag&) = delete;

    // Model n of models (n outside 0..count-1 gives model 0), its animation reset to sequence 0.
    void setModel(const std::vector<std::unique_ptr<Model_MDL>>& models, int n, int count);
    // The sounds are the Engine's sound-table entries, which outlive the flags.
    void setReturnSound(snSound* s) { returnSound = s; }
    void setTakenSound(snSound* s) { takenSound = s; }
    void setScoreSound(snSound* s) { scoreSound = s; }
    void playTakenSound() { playSound(takenSound); }
    void playScoreSound() { playSound(scoreSound); }

    // Home again: nobody carries it, the return sound plays.
    void reset();
    // The player takes this flag when it is free, not its own team's, and strictly within reach of where
    // the flag stands; the taken sound plays.
    bool tryPickUp(uint32_t playerId, const Vec3f& playerPosition, int playerTeam);
    // On a base: the player carries the other side's flag, is of this base's team and stands strictly within
    // reach of the base's home.
    bool canCapture(uint32_t carrierOfOtherFlag, uint32_t playerId, const Vec3f& playerPosition, int playerTeam) const;
    // Advances the spin by the frame step at 60 degrees per second; at 360 or more it starts again at 0.
    void advanceSpin();
    // Poses and draws the model at its place (GL); advances the animation and the spin.
    void draw();

    uint32_t carrier = 0; // session player id of the carrier, 0 for nobody
    Vec3f position;
    Vec3f home;
    int team = 0;
    int sequence = 0;
    double frameStep = 1.0; // seconds the next draw advances; the frame sets it to the frame time
    double spin = 0.0;      // degrees, 0 to below 360
    Model_MDL model;

protected:
    // Plays s flat (tests count the calls).
    virtual void playSound(snSound* s);

private:
    snSound* returnSound = nullptr;
    snSound* takenSound = nullptr;
    snSound* scoreSound = nullptr;
};
