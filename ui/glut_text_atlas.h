// GlutTextAtlas: GLUT's 8x13 bitmap font drawn once per GL context into a texture, so that a string is one draw of
// textured squares rather than a bitmap upload per string (a software GL's slow path), with glBitmap's pixels.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
    // Each text from glRasterPos2i(x, y), in the current colour, as drawAtRasterPosition would draw them one
    // after another, but in one draw; the raster position is left where the last text leaves it. False (and
    // nothing drawn) where drawAtRasterPosition would fail.
    struct Line {
        int x, y;
        std::string_view text;
    };
    bool drawLines(const Line* lines, size_t count);

    static constexpr int kCell = 24;       // atlas square per character, its origin kMargin in
    static constexpr int kMargin = 8;
    static constexpr int kAtlasSize = 512; // 16 x 16 cells of 24 pixels fit in 384

private:
    bool make();
    // Whether the atlas can stand in for GLUT in the current state (made if need be).
    bool usable();
    // The squares of s from raster position (x0, y0) in window pixels, into the open GL_QUADS draw; the
    // raster position's move (as GLUT makes it) into dx, dy.
    void emitSquares(std::string_view s, float x0, float y0, float& dx, float& dy) const;

    unsigned int texture_ = 0;
    uint64_t context_ = 0; // the GL context the atlas was drawn in
    bool unusable_ = false;
    int advance_[256] = {};
    int lineHeight_ = 0;
};
