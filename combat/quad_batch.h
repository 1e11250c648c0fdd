// QuadBatch: camera-facing textured quads gathered in one vertex array and drawn with one call, so a frame
// of thousands of particles costs one draw per texture instead of a begin/end pair per quad.
#pragma once

#include "core/vec3.h"

#include <cstddef>
#include <vector>

// Turns off the client arrays other code may have left enabled (the world's lightmap coordinates on unit 1,
// normals): they would be read over a batch's vertex count from their own, shorter arrays. Call it between
// glPushClientAttrib and the batch's own array set-up.
void disableForeignVertexArrays();

class QuadBatch {
public:
    // Corners centre + (-right - up) x size, (right - up) x size, (right + up) x size, (-right + up) x size with
    // texture coordinates (0, 0), (1, 0), (1, 1), (0, 1) and colour (1, 1, 1, alpha), split into the two
    // triangles a fan over those corners makes (0 1 2, 0 2 3), so the pixels match a fan drawn alone.
    void add(const Vec3f& centre, const Vec3f& right, const Vec3f& up, float size, float alpha);
    // Draws the quads with the bound texture and the current blending and depth state, then empties the batch.
    void flush();
    size_t quadCount() const { return vertices.size() / 6; }

private:
    struct Vertex {
        float s, t;
        float r, g, b, a;
        float x, y, z;
    };
    std::vector<Vertex> vertices;
};
