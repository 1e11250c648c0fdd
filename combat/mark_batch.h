// MarkBatch: a frame's decal quads, oldest first, drawn with one glDrawArrays per run of one blending, each quad
// sampling its own texture among three bound at once, so marks of two or three images alternating in time cost
// one draw instead of a begin/end, a texture bind and a colour change each.
#pragma once

#include "core/vec3.h"

#include <cstddef>
#include <vector>

class MarkBatch {
public:
    MarkBatch() = default;
    MarkBatch(const MarkBatch&) = delete;
    MarkBatch& operator=(const MarkBatch&) = delete;

    // Takes the frame's quads when the current state lets the batch's small program give the pixels the
    // fixed-function modulate would: a shading language, texture mode modulate, no fog or lighting. False leaves
    // the caller to draw its marks one by one. Saves the texture units the batch binds.
    bool begin();
    // A quad over corners a b c d (texture coordinates (0, 0), (1, 0), (1, 1), (0, 1)), drawn as the fan a b c d
    // is, with texture `texture` (not 0) modulated by the colour; `additive` blends it with (source alpha, one),
    // otherwise (source alpha, one minus source alpha). Quads are drawn in the order added.
    void add(const Vec3f& a, const Vec3f& b, const Vec3f& c, const Vec3f& d, unsigned int texture,
             const float colour[4], bool additive);
    // Draws what was added, then empties the batch.
    void flush();
    // Draws what is left and puts back the texture units, the program and unit 0's binding as a mark-by-mark draw
    // would have left them: the last quad's texture bound, its colour current.
    void end();

    static constexpr int kImages = 3;

private:
    struct Vertex {
        float s, t, image;
        float r, g, b, a;
        float x, y, z;
    };
    bool ensureProgram();
    std::vector<Vertex> vertices;
    unsigned int images[kImages] = {};
    int imageCount = 0;
    bool additive = false;
    unsigned int lastTexture = 0;
    float lastColour[4] = {1.f, 1.f, 1.f, 1.f};
    int savedBindings[kImages] = {};
    int savedActive = 0;
    unsigned int program = 0;
    int imageUniforms[kImages] = {-1, -1, -1};
    bool programFailed = false;
};
