// Seams to the collision code (body hulls, hulls per face, face grid): the collision hulls and face grid
// replace these bodies; until then a loaded map has surfaces and traces but no box collision data.
#include "world/world_map.h"

void WorldMap::buildBodyHulls() {}

void WorldMap::buildFaceHulls() {}

void WorldMap::buildFaceGrid() {}

// Called by unload: the grid and hulls point at the surfaces being freed.
void WorldMap::releaseCollision() {}
