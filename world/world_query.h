// What the world answers to other subsystems: the leaf of a point, its contents, and whether one leaf
// sees another. All of them answer for "no map" without failing.
#pragma once

#include "core/vec3.h"

class WorldMap;

namespace world {

// Leaf index of p; 0 (the solid leaf) outside the world or when no map is loaded.
int leafOf(const WorldMap& map, const Vec3f& p);

// The BSP contents value of the leaf holding p (-2, solid, without a map or for leaf 0 of a map
// that did not set it).
int contentsAt(const WorldMap& map, const Vec3f& p);

// True when leaf `to` is in the visibility list of leaf `from`; false for out-of-range leaves.
// A leaf without visibility data sees nothing in this query (the renderer then draws everything).
bool leafSees(const WorldMap& map, int from, int to);

// True when the leaves of a and b see each other (a point in solid sees nothing).
bool pointsSee(const WorldMap& map, const Vec3f& a, const Vec3f& b);

} // namespace world
