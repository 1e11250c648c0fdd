// Links faces into the world's texture chains the way a chain build does, so traces can run without the
// renderer; and a way to add hand-made faces to a world for trace tests.
#pragma once

#include "core/gl_texture.h"
#include "world/world_arrays.h"
#include "world/world_map.h"

#include <string>
#include <vector>

namespace testworld {

// Links the faces of the world model (model 0), or every surface when the map has none, into the chains.
inline void linkWorldFaces(WorldMap& map)
{
    map.textureChains.assign(map.textures.size(), nullptr);
    std::size_t count = map.surfaces.size();
    if (map.bsp && !map.bsp->models.empty())
        count = std::min(count, static_cast<std::size_t>(std::max(0, map.bsp->models[0].numfaces)));
    for (std::size_t i = count; i-- > 0;) {
        WorldSurface* s = map.surfaces[i].get();
        if (!s || s->texture < 0)
            continue;
        s->chainNext = map.textureChains[static_cast<std::size_t>(s->texture)];
        map.textureChains[static_cast<std::size_t>(s->texture)] = s;
    }
}

// Adds a face (vertices clockwise seen from the front) with the named texture to a world without a map, and
// links it into its chain. Returns the surface.
inline WorldSurface& addFace(WorldMap& map, const std::string& texture, const std::vector<Vec3f>& vertices, bool collidable = true)
{
    int tex = map.findTexture(texture);
    if (tex < 0) {
        auto t = std::make_unique<WorldTexture>();
        t->name = texture;
        map.textures.push_back(std::move(t));
        tex = static_cast<int>(map.textures.size()) - 1;
    }
    auto s = std::make_unique<WorldSurface>();
    s->texture = tex;
    s->collidable = collidable ? 1 : 0;
    s->firstVertex = static_cast<int>(g_worldVertices.count());
    s->vertexCount = static_cast<int>(vertices.size());
    for (const Vec3f& v : vertices)
        g_worldVertices.push(v);
    Vec3f n = (vertices[2] - vertices[0]).cross(vertices[1] - vertices[0]);
    n.normalize();
    s->frontNormal = n;
    s->frontOffset = -n.dot(vertices[0]);
    map.textureChains.resize(map.textures.size(), nullptr);
    s->chainNext = map.textureChains[static_cast<std::size_t>(tex)];
    map.textureChains[static_cast<std::size_t>(tex)] = s.get();
    map.surfaces.push_back(std::move(s));
    return *map.surfaces.back();
}

} // namespace testworld
