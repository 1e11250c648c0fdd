// The modifiers held when a key went down, carried with its press: what a key types depends on them at
// that moment, not on their state when a frame later looks.
#pragma once

#include <cstdint>

namespace platform {

enum HeldModifier : uint8_t {
    kShiftHeld = 1,
    kAltGrHeld = 2, // the modifier that gives a key's third symbol ("@" on the French "0")
};

} // namespace platform
