// Finds places on a map's ground floor (z = 0) where a mass-spring body placed along +y fits: floor under
// its whole footprint and nothing above it, checked with rays.
#pragma once

#include "world/world_map.h"

namespace testworld {

// A body placed at (x, y) facing +y is 90 long and 60 wide, with spheres of radius 5 at its corners; the
// rays sample that footprint grown by the radius.
inline bool bodyFitsOnFloor(const WorldMap& w, float x, float y)
{
    for (float dx : {-35.0f, 0.0f, 35.0f})
        for (float dy : {-50.0f, -25.0f, 0.0f, 25.0f, 50.0f}) {
            const TraceHit down = w.traceLine({x + dx, y + dy, 80}, {0, 0, -200});
            if (!down.hit || down.point.z > 1.0f || down.point.z < -1.0f)
                return false;
            const TraceHit up = w.traceLine({x + dx, y + dy, 1}, {0, 0, 150});
            if (up.hit)
                return false;
        }
    return true;
}

} // namespace testworld
