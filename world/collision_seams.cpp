// Seams of the world: the collision code (body hulls, hulls per face, face grid) and the world view's
// projection. The collision hulls, face grid and world renderer replace these bodies; until then a loaded
// map has surfaces and traces but no box collision data, and the viewport is the whole window.
#include "world/world_map.h"

#include <SFML/OpenGL.hpp>

void WorldMap::setViewport(int w, int h) { glViewport(0, 0, w, h); }

void WorldMap::buildBodyHulls() {}

void WorldMap::buildFaceHulls() {}

void WorldMap::buildFaceGrid() {}

// Called by unload: the grid and hulls point at the surfaces being freed.
void WorldMap::releaseCollision() {}
