// GlutTextAtlas: one of GLUT's bitmap fonts drawn once per GL context into a texture, so that a string is one draw
// of textured squares rather than a bitmap upload per character (a software GL's slow path), with glBitmap's pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The GLUT bitmap fonts an atlas can hold.
enum class GlutBitmapFont { Fixed8x13, Fixed9x15 };

class GlutTextAtlas {
public:
    explicit GlutTextAtlas(GlutBitmapFont font = GlutBitmapFont::Fixed8x13) : font_(font) {}
    GlutTextAtlas(const GlutTextAtlas&) = delete;
    GlutTextAtlas& operator=(const GlutTextAtlas&) = delete;
    ~GlutTextAtlas();

    // Draws s from the current raster position as glutBitmapString(font, s) would, and moves the raster position
    // as it does. False when the fragments would not be the bitmap's (depth, stencil or fog in play, no
    // framebuffer objects): then the caller draws with GLUT.
    bool drawAtRasterPosition(const std::string& s);
    // Each text from glRasterPos2i(x, y), in the current colour, as drawAtRasterPosition would draw them one
    // after another, but in one draw; the raster position is left where the last text leaves it. False (and
    // nothing drawn) where drawAtRasterPosition would fail.
    struct Line {
        int x, y;
        std::string_view text;
    };
    bool drawLines(const Line* lines, size_t count);
    // Each text as glColor4fv(colour), glRasterPos3f(x, y, z) and GLUT's characters would draw it, one after
    // another, in one draw: the depth test (and depth writes) act on every pixel at the raster position's window
    // depth, as they do for a bitmap, and a text whose raster position is invalid draws nothing. The current
    // colour and raster position are left as that sequence leaves them. False (and nothing drawn) when the
    // squares could not stand in for bitmaps in the current state: then the caller draws with GLUT.
    struct Label {
        float x, y, z;
        float colour[4];
        std::string_view text;
    };
    bool drawLabels(const Label* labels, size_t count);

    static constexpr int kCell = 32;       // atlas square per character, its origin kMargin in
    static constexpr int kMargin = 12;
    static constexpr int kAtlasSize = 512; // 16 x 16 cells of 32 pixels

private:
    bool make();
    // Whether the atlas can stand in for GLUT in the current state (made if need be); the labels' check lets
    // the depth test and the states that act on polygons only (turned off while the squares draw) through.
    bool usable();
    bool usableForLabels();
    // The squares of s from raster position (x0, y0) in window pixels at depth z, into the open GL_QUADS draw;
    // the raster position's move (as GLUT makes it) into dx, dy. A newline starts a line below (as in GLUT's
    // strings) unless glyphsOnly (GLUT's characters draw its glyph).
    void emitSquares(std::string_view s, float x0, float y0, float z, float& dx, float& dy,
                     bool glyphsOnly = false) const;

    GlutBitmapFont font_;
    unsigned int texture_ = 0;
    bool unusable_ = false;
    int advance_[256] = {};
    struct InkBox {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // the cell's pixels a glyph sets, [x0, x1) x [y0, y1); empty if none
    };
    InkBox ink_[256];
    int lineHeight_ = 0;
};
