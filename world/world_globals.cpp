// The one world of the game, alive from static initialisation to process exit.
#include "world/world_map.h"

WorldMap g_world;
