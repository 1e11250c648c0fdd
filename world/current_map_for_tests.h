// For tests and benches only: the loader's structure behind the face, to load a fixture from a path, place the
// flags or look inside a load. Product code outside world/ uses world/world.h (a check test keeps it so).
#pragma once

#include "world/world_map.h"

namespace world::testing {

inline WorldMap& currentMap() { return g_world; }

} // namespace world::testing
