// The energy meter's regeneration and cooldown arithmetic on the 32-bit millisecond clock.
#include "combat/energy_meter.h"

#include "platform/core/clock.h"

#include <algorithm>
#include <cmath>

namespace {

uint32_t now32() { return uint32_t(platform::clockMs64()); }

unsigned clampSlot(unsigned slot) { return std::min(slot, EnergyMeter::kSlots - 1); }

} // namespace

EnergyMeter::EnergyMeter()
{
    const uint32_t now = now32();
    lastTick_ = now;
    std::fill(std::begin(cooldown_), std::end(cooldown_), now);
}

void EnergyMeter::regenerate()
{
    const uint32_t now = now32();
    // Whole 10 ms steps strictly behind now; the comparison stays in 32-bit arithmetic like the clock.
    // Counted in one go: after a long pause in the menus a step-by-step loop would run for millions of turns.
    const uint32_t behind = now - lastTick_;
    if (int32_t(behind) <= 10)
        return;
    const uint32_t steps = (behind - 1) / 10;
    lastTick_ += steps * 10;
    value_ = std::min(100.0, value_ + 0.15 * double(steps));
}

void EnergyMeter::applyCooldown(uint32_t now, unsigned cooldownMs, unsigned slot)
{
    if (cooldownMs == 0)
        return;
    if (int32_t(now - (cooldown_[slot] + 5 * cooldownMs)) > 0)
        cooldown_[slot] = now + cooldownMs;
    else
        cooldown_[slot] += cooldownMs;
}

double EnergyMeter::use(double percent, unsigned cooldownMs, unsigned slot)
{
    slot = clampSlot(slot);
    const uint32_t now = now32();
    if (int32_t(now - cooldown_[slot]) < 0)
        return 0;
    if (!std::isfinite(percent))
        percent = 0;
    percent = std::clamp(percent, 0.0, 100.0);
    const double taken = value_ * percent / 100;
    value_ -= taken;
    applyCooldown(now, cooldownMs, slot);
    return taken;
}

bool EnergyMeter::useIfEnough(double amount, unsigned cooldownMs, unsigned slot)
{
    slot = clampSlot(slot);
    const uint32_t now = now32();
    if (int32_t(now - cooldown_[slot]) < 0)
        return true;
    bool ok = false;
    if (amount < value_) {
        value_ -= amount;
        ok = true;
    }
    applyCooldown(now, cooldownMs, slot);
    return ok;
}
