// Throws boxes from a point in many directions and at many speeds through the box queries, checking every
// position reached with a predicate ("still inside the room", "not in solid").
#pragma once

#include "world/collision.h"
#include "world/world_map.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace testworld {

// Empty when every position passed; otherwise the first that failed, with the throw that reached it.
inline std::string throwBoxes(WorldMap& map, HullSize size, const Vec3f& start, int headings,
                              const std::function<bool(const Vec3f&)>& ok)
{
    const float elevations[] = {-0.6f, 0.0f, 0.5f};
    const float speeds[] = {12, 45, 160, 420};
    const Vec3f from = map.getOutCollBox(size, start);
    for (int h = 0; h < headings; ++h) {
        const float a = 6.2831853f * static_cast<float>(h) / static_cast<float>(headings);
        for (float e : elevations)
            for (float v : speeds) {
                Vec3f dir(std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e));
                Vec3f p = from;
                for (int step = 0; step < 15; ++step) {
                    const world::BoxMove m = world::moveBox(map, size, p, p + dir * v);
                    if (!ok(m.position)) {
                        char text[200];
                        std::snprintf(text, sizeof text, "heading %d elevation %.1f speed %.0f step %d: (%.2f %.2f %.2f) -> (%.2f %.2f %.2f)",
                                      h, e, v, step, p.x, p.y, p.z, m.position.x, m.position.y, m.position.z);
                        return text;
                    }
                    // Bounce off what stopped the box so later steps hit other walls at other angles.
                    if (m.hit && (m.position - p).length() < 0.5f * v)
                        dir = Vec3f(-dir.y, dir.x, -dir.z);
                    p = m.position;
                }
            }
    }
    return {};
}

} // namespace testworld
