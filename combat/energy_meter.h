// EnergyMeter: the local player's sprint and jump energy (0..100), regained with the millisecond clock and
// rationed per action through cooldown slots.
#pragma once

#include <cstdint>

class EnergyMeter {
public:
    static constexpr unsigned kSlots = 10;

    // Full, every slot free from now.
    EnergyMeter();

    void refill() { value_ = 100; }
    // Catches the value up with the clock: 0.15 for every whole 10 ms past lastTick, capped at 100.
    void regenerate();
    double value() const { return value_; }
    // Takes percent (clamped to 0..100) of the current value unless the slot is cooling down; returns what
    // it took.
    double use(double percent, unsigned cooldownMs, unsigned slot);
    // Takes amount when strictly more is left; inside the slot's cooldown the action goes on free.
    bool useIfEnough(double amount, unsigned cooldownMs, unsigned slot);

    uint32_t lastTick() const { return lastTick_; }
    uint32_t cooldownEnd(unsigned slot) const { return cooldown_[slot < kSlots ? slot : kSlots - 1]; }
    // Sets the value directly (tests and the HUD's start-up state).
    void setValue(double v) { value_ = v; }

private:
    void applyCooldown(uint32_t now, unsigned cooldownMs, unsigned slot);

    double value_ = 100;
    uint32_t lastTick_ = 0;
    uint32_t cooldown_[kSlots] = {};
};
