// GlutTextAtlas: GLUT's 8x13 bitmap font drawn once per GL context into a texture, so that a string is one draw of
// textured squares rather than a bitmap upload per string (a software GL's slow path), with glBitmap's pixels.
#pragma once

#include <cstdint>
#include <string>

class GlutTextAtlas {
public:
    GlutTextAtlas() = default;
    GlutTextAtlas(const GlutTextAtlas&) = delete;
    GlutTextAtlas& operator=(const GlutTextAtlas&) = delete;
    ~GlutTextAtlas();

    // Draws s from the current raster position as glutBitmapString(GLUT_BITMAP_8_BY_13, s) would, and moves the
    // raster position as it does. False when the fragments would not be the bitmap's (depth, stencil or fog in
    // play, no framebuffer objects): then the caller draws with GLUT.
    bool drawAtRasterPosition(const std::string& s);

    static constexpr int kCell = 24;       // atlas square per character, its origin kMargin in
    static constexpr int kMargin = 8;
    static constexpr int kAtlasSize = 512; // 16 x 16 cells of 24 pixels fit in 384

private:
    bool make();

    unsigned int texture_ = 0;
    uint64_t context_ = 0; // the GL context the atlas was drawn in
    bool unusable_ = false;
    int advance_[256] = {};
    int lineHeight_ = 0;
};
