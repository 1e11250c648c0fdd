// StretchedQuadCopy: a large image quad drawn at the same place frame after frame (the menu and score backdrops) is
// sampled once into a window-sized texture, then copied one texel per pixel, which a software rasterizer fills
// much faster than a filtered stretch.
#pragma once

#include "ui/renderer_2d.h"

#include <cstdint>

class StretchedQuadCopy {
public:
    StretchedQuadCopy() = default;
    StretchedQuadCopy(const StretchedQuadCopy&) = delete;
    StretchedQuadCopy& operator=(const StretchedQuadCopy&) = delete;
    ~StretchedQuadCopy();

    // Quads smaller than this many pixels are drawn straight: the copy would save less than its set-up.
    static constexpr float kMinPixels = 65536.f;
    // Draws before the copy is made, so that a sliding or resizing quad is never copied.
    static constexpr int kDrawsBeforeCopy = 8;

    // With the quad's texture bound (and its filters set as for a straight draw): draws q in colour c from the
    // copy and returns true when the same quad was drawn the same way the last kDrawsBeforeCopy times; false
    // leaves the draw to the caller. The pixels are those of the straight draw, within the rounding of one
    // 8-bit texel (at most 2 levels).
    bool draw(unsigned int texture, const Quad& q, Rgba c);

    // Quads drawn from a copy so far, by every cache (for tests and benches).
    static uint64_t copiesDrawn();
    // Off, every quad is drawn straight (the bench's same-run comparison).
    static inline bool copiesOn = true;

private:
    struct Key {
        unsigned int texture = 0;
        int minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
        int width = 0, height = 0;
        float modelView[16] = {}, projection[16] = {};
        Quad quad{};
        uint64_t context = 0;
    };
    static bool sameKey(const Key& a, const Key& b);
    bool makeTarget(int width, int height);
    void sample(const Key& key);

    Key last_;
    int sameDraws_ = 0;
    bool sampled_ = false;
    bool unusable_ = false;
    unsigned int copyTexture_ = 0, framebuffer_ = 0;
    int copyWidth_ = 0, copyHeight_ = 0;
    uint64_t context_ = 0; // the GL context the framebuffer was made in
};
