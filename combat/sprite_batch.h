// SpriteBatch: camera-facing square particles sent as one point sprite each, sized in the vertex stage, so a
// software rasterizer sets up one square per particle instead of two triangles sharing a diagonal.
#pragma once

#include "core/vec3.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class SpriteBatch {
public:
    SpriteBatch() = default;
    SpriteBatch(const SpriteBatch&) = delete;
    SpriteBatch& operator=(const SpriteBatch&) = delete;
    ~SpriteBatch();

    // Reads the current matrices, viewport and fixed-function state for the particles drawn next. False when
    // a sprite cannot give the pixels of the quad QuadBatch would draw: no shading language, fog, polygon
    // offset or a texture mode other than modulate in force, a view that scales or skews, or pixels that are
    // not square under the projection.
    bool begin();
    // Whether the bound texture samples as the quads' modulate would (an alpha-only image does not).
    static bool boundTextureFits();
    // Keeps the particle and returns true when its sprite covers what its quad would: centre inside the
    // viewport and in front of the eye, and a width between 2 pixels and the largest point. Otherwise the
    // caller draws it as a quad.
    bool add(const Vec3f& centre, float size, float alpha);
    // Draws the kept sprites with the bound texture and the current blending and depth state, then empties.
    void flush();
    size_t spriteCount() const { return vertices.size(); }

    // Squares drawn no wider than the part of their image that shows (as plain points that the fragment stage cuts
    // to the square), and fragments of no alpha dropped: the same pixels for fewer fragments and a cheaper set-up.
    // Off, each square is a sprite filling it whole (the bench's baseline).
    bool trimClear = true;
    // The share of an image's width (centred) outside which bilinear samples of `alpha` are all zero: 1 when
    // a texel on the border shows.
    static float clearBorderScale(const uint8_t* alpha, int width, int height);

    static constexpr int kMaxLevels = 16;
    // How many mipmap levels the bound texture has when sprites may be drawn one level at a time (a nearest
    // mipmap filter, linear within a level, no level-of-detail bias or clamp); 0 otherwise.
    static int boundTextureLevels();
    // The mipmap level GL picks for a sprite width pixels wide of a texture texelsAcross texels wide.
    static int levelFor(float width, float texelsAcross, int levels);

private:
    struct Vertex {
        float width;       // the whole square's, which picks the mipmap level
        float drawnWidth;  // trimmed to what shows
        float inverseWidth, halfDrawn; // the trimmed square's texture step per pixel and half width
        float r, g, b, a;
        float x, y, z;
        int level;
    };
    bool ensureProgram();

    // Per texture (by name and size) and level, the share of the square a sprite of it needs.
    struct TextureShape {
        unsigned int name = 0;
        int width = 0, height = 0, levels = 0;
        float scale[kMaxLevels] = {};
    };
    static constexpr size_t kMaxShapes = 64;
    std::vector<TextureShape> shapes;
    const TextureShape& boundTextureShape(int levels);

    std::vector<Vertex> vertices;
    std::vector<Vertex> byLevel; // flush's scratch, kept so a frame does not allocate
    float modelView[16] = {};
    float projection[16] = {};
    float viewport[4] = {};
    float pixelsPerUnit = 0.f; // pixels across a quad of size 1 (2 units wide) at clip w = 1
    float largestWidth = 0.f;
    unsigned int program = 0;    // sprites filling their whole squares
    unsigned int boxProgram = 0; // trimmed squares as plain points cut in the fragment stage
    bool programFailed = false;
};
