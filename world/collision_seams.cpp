// Seam of the world view's projection: the world renderer replaces this body; until then the viewport is the
// whole window.
#include "world/world_map.h"

#include <SFML/OpenGL.hpp>

void WorldMap::setViewport(int w, int h) { glViewport(0, 0, w, h); }
