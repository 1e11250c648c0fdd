// QuadBatch: camera-facing textured quads gathered in one vertex array and drawn with one call, so a frame
// of thousands of particles costs one draw per texture instead of a begin/end pair per quad.
#pragma once

#include "core/vec3.h"

#include <cstddef>
#include <vector>

// Pushes the client array state and leaves on only unit 0's texture coordinates, colours and positions, the
// arrays a batch fills: others left enabled (the world's lightmap coordinates on unit 1, normals) would be read
// over the batch's vertex count from their own, shorter arrays. glPopClientAttrib puts them back.
void pushBatchVertexArrays();
// Points those three arrays into one interleaved vertex array: `texComponents` texture coordinates at `tex`,
// four colour floats at `colour`, three position floats at `position`, each vertex `stride` bytes on.
void pointBatchArrays(int texComponents, const float* tex, const float* colour, const float* position, int stride);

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
