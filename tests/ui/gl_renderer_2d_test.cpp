// The GL 2D renderer's image quads on a real context (Xvfb / Mesa): quads shown at or above their picture's
// size are filled without the mipmap filter, with the same pixels as the mipmapped texture gives; plain
// shapes drawn together give the pixels and the GL state they give one by one; a large quad drawn still
// is copied from its first samples with the pixels a straight draw gives; GLUT's bitmap font drawn from
// its atlas gives GLUT's own pixels, and so do names at 3D raster positions under the depth test.
#include "tools/mkdata/images/picture.h"
#include "support/ui/gl_overlay_frame.h"
#include "tests/support/glut_once.h"
#include "ui/glut_text_atlas.h"
#include "ui/renderer_2d.h"
#include "ui/stretched_quad_copy.h"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/OpenGL.hpp>
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int W = 512, H = 384;

class GlQuads : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<sf::RenderWindow>(sf::VideoMode(W, H), "quad test", sf::Style::None,
                                                    sf::ContextSettings(24)); // depth for the names' test
        window->setActive(true);
        dir = fs::temp_directory_path() / ("vt_quad_test_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // Fine stripes: the mipmap levels average them away, so a level read by mistake shows.
        mkdata::Picture p(64, 64, {0, 0, 0, 255});
        for (int x = 0; x < 64; x += 2)
            p.rect(x, 0, x + 1, 64, {255, 200, 40, 160});
        mkdata::writeFile(dir / "stripes.tga", mkdata::encodeTga(p, 32));
        renderer = makeGlRenderer2D();
        texture = renderer->loadTexture((dir / "stripes.tga").string(), UiTexFormat::Rgba);
        ASSERT_EQ(texture->width, 64);
    }
    void TearDown() override
    {
        texture.reset();
        renderer.reset();
        fs::remove_all(dir);
    }
    static void frame() { startOverlayFrame(W, H, 0.2f, 0.3f, 0.4f); }
    static std::vector<uint8_t> pixels() { return readFrameRgb(W, H); }
    static std::vector<float> depths()
    {
        std::vector<float> d(size_t(W) * H);
        glReadPixels(0, 0, W, H, GL_DEPTH_COMPONENT, GL_FLOAT, d.data());
        return d;
    }
    static GLint boundMinFilter()
    {
        GLint f = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &f);
        return f;
    }
    // The quad drawn straight with the texture's filter as it was made (mipmapped); the renderer's own
    // setting is put back after.
    static std::vector<uint8_t> mipmappedPixels(GLuint name, const Quad& q, Rgba c)
    {
        frame();
        glBindTexture(GL_TEXTURE_2D, name);
        const GLint rendererFilter = boundMinFilter();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        const std::vector<uint8_t> got = straightPixels(name, q, c);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, rendererFilter);
        return got;
    }

    // The quad drawn with raw GL and the texture's filters as the renderer last set them.
    static std::vector<uint8_t> straightPixels(GLuint name, const Quad& q, Rgba c)
    {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, name);
        glColor4ub(c.r, c.g, c.b, c.a);
        glBegin(GL_QUADS);
        for (int i = 0; i < 4; ++i) {
            glTexCoord2f(q.s[i], q.t[i]);
            glVertex3f(q.x[i], q.y[i], 0.f);
        }
        glEnd();
        return pixels();
    }
    static GLuint boundTexture()
    {
        GLint name = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        return GLuint(name);
    }

    std::unique_ptr<sf::RenderWindow> window;
    fs::path dir;
    std::unique_ptr<Renderer2D> renderer;
    std::unique_ptr<UiTexture> texture;
};

TEST_F(GlQuads, MagnifiedQuadsSkipTheMipmapsWithTheSamePixels)
{
    const Rgba tint = rgbaOf(0.9f, 0.9f, 0.9f, 0.5f);
    Quad glow = rectQuad(10, 20, 250, 200); // a backdrop stretched over the window
    glow.x[3] -= 6, glow.y[3] += 6;         // and a button's glow corner pulled out
    const struct {
        const char* name;
        Quad q;
        bool magnified;
    } cases[] = {
        {"stretched", rectQuad(10, 20, 250, 200), true},
        {"one to one", rectQuad(7, 9, 71, 73), true},
        {"glow", glow, true},
        {"shrunk", rectQuad(5, 5, 30, 69), false}, // narrower than the picture: the mipmaps are needed
        {"shrunk again after", rectQuad(0, 0, 19, 19), false},
    };
    const GLint made = GL_LINEAR_MIPMAP_LINEAR; // what the game's default filter mode makes
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frame();
        renderer->quad(texture.get(), c.q, tint);
        const std::vector<uint8_t> got = pixels();
        GLint name = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        EXPECT_EQ(boundMinFilter(), c.magnified ? GL_LINEAR : made);
        EXPECT_LE(largestByteDifference(mipmappedPixels(GLuint(name), c.q, tint), got), 1);
    }
}

TEST_F(GlQuads, PlainShapesDrawnTogetherGiveTheSamePixelsAndStateAsOneByOne)
{
    // Overlapping translucent shapes (blending order shows), with a textured quad in the middle.
    auto draw = [&] {
        renderer->setBlend(true);
        const float tx[3] = {20, 200, 60}, ty[3] = {30, 60, 220};
        renderer->triangle(tx, ty, rgbaOf(1.f, 1.f, 0.f, 0.6f));
        renderer->quad(nullptr, rectQuad(40, 40, 180, 90), Rgba{255, 0, 0, 128});
        renderer->quad(texture.get(), rectQuad(100, 80, 164, 144), rgbaOf(1.f, 1.f, 1.f, 0.7f));
        renderer->lineLoop(rectQuad(30, 30, 220, 200), Rgba{0, 255, 0, 255});
        const float ux[3] = {120, 250, 150}, uy[3] = {10, 100, 240};
        renderer->triangle(ux, uy, Rgba{0, 0, 255, 100});
    };
    frame();
    draw();
    const std::vector<uint8_t> oneByOne = pixels();
    frame();
    {
        const PlainShapes plain(*renderer);
        {
            const PlainShapes nested(*renderer);
            draw();
        }
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)); // still inside the outer scope
    }
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4.f);
    EXPECT_EQ(largestByteDifference(oneByOne, pixels()), 0);
}

TEST_F(GlQuads, StillBackdropsAreCopiedWithTheStraightDrawsPixels)
{
    const Quad backdrop = rectQuad(10.f, 20.f, 500.f, 370.5f); // stretched, a fractional edge included
    const Rgba tint = rgbaOf(0.9f, 0.9f, 0.9f, 0.5f);
    auto under = [&] { // something to blend onto
        renderer->setBlend(true);
        renderer->quad(nullptr, rectQuad(0, 0, 300, 200), Rgba{255, 0, 0, 200});
    };
    auto draw = [&](const Quad& q, Rgba c) {
        frame();
        under();
        glEnable(GL_SCISSOR_TEST); // the caller's clip box stays the caller's
        glScissor(0, 0, W, H);
        renderer->quad(texture.get(), q, c);
        glDisable(GL_SCISSOR_TEST);
        return pixels();
    };
    const uint64_t before = StretchedQuadCopy::copiesDrawn();
    const std::vector<uint8_t> first = draw(backdrop, tint);
    const GLuint name = boundTexture();
    for (int i = 2; i <= StretchedQuadCopy::kDrawsBeforeCopy + 3; ++i) {
        SCOPED_TRACE(i);
        frame();
        under();
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, W / 2, H); // the first samples are taken whole even when the draw is clipped
        renderer->quad(texture.get(), backdrop, tint);
        glDisable(GL_SCISSOR_TEST);
        EXPECT_EQ(StretchedQuadCopy::copiesDrawn() - before,
                  uint64_t(std::max(0, i - StretchedQuadCopy::kDrawsBeforeCopy + 1)));
    }
    EXPECT_LE(largestByteDifference(draw(backdrop, tint), first), 2);
    // The state a straight draw leaves: its texture bound, white, blending on, the window's framebuffer.
    EXPECT_EQ(boundTexture(), name);
    GLfloat colour[4], clear[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    GLint framebuffer = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4.f);
    EXPECT_FLOAT_EQ(clear[2], 0.4f);
    EXPECT_EQ(framebuffer, 0);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));

    // Another colour on the same copy, then the same quad in a smaller window and moved by a pixel (a sliding
    // panel): each gives the straight draw's pixels.
    const Rgba other = rgbaOf(0.3f, 1.f, 0.6f, 0.8f);
    const uint64_t copies = StretchedQuadCopy::copiesDrawn();
    const std::vector<uint8_t> tinted = draw(backdrop, other);
    EXPECT_EQ(StretchedQuadCopy::copiesDrawn(), copies + 1);
    frame();
    under();
    EXPECT_LE(largestByteDifference(straightPixels(name, backdrop, other), tinted), 2);
    auto halfWindow = [&](bool viaRenderer) {
        frame();
        glViewport(0, 0, W / 2, H / 2);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, W, 0, H, -1, 1); // the same quad and transform, at half the size
        glMatrixMode(GL_MODELVIEW);
        under();
        return viaRenderer ? (renderer->quad(texture.get(), backdrop, tint), pixels())
                           : straightPixels(name, backdrop, tint);
    };
    for (int i = 1; i < StretchedQuadCopy::kDrawsBeforeCopy; ++i)
        halfWindow(true);
    EXPECT_EQ(StretchedQuadCopy::copiesDrawn(), copies + 1); // not the full window's copy
    EXPECT_LE(largestByteDifference(halfWindow(true), halfWindow(false)), 2);
    EXPECT_EQ(StretchedQuadCopy::copiesDrawn(), copies + 2); // made again for the smaller window
    const Quad moved = rectQuad(10.f, 19.f, 500.f, 369.5f);
    const std::vector<uint8_t> slid = draw(moved, tint);
    frame();
    under();
    EXPECT_EQ(largestByteDifference(straightPixels(name, moved, tint), slid), 0);
    EXPECT_EQ(StretchedQuadCopy::copiesDrawn(), copies + 2);
}

TEST_F(GlQuads, BitmapFontFromTheAtlasGivesGlutsPixelsAndRasterPosition)
{
    initGlutOnce();
    std::string everyCharacter; // the font's whole table, 32 to a line
    for (int c = 1; c < 256; ++c)
        if (c != '\n')
            everyCharacter += char(c), everyCharacter += c % 32 == 0 ? "\n" : "";
    const struct {
        const char* name;
        int x, y;
        std::string text;
        Rgba colour;
        bool blend;
    } cases[] = {
        {"status", 190, 37, "vie: 100", Rgba{}, false},
        {"lines, translucent", 40, 300, "energie\nligne \xe9\xe8 2\n\nfin", Rgba{255, 200, 0, 120}, true},
        {"every character", 8, 360, everyCharacter, Rgba{0, 255, 128, 255}, false},
        {"over the right edge", W - 20, 100, "coupe par le bord", Rgba{}, false},
        {"raster position outside", -5, 100, "rien", Rgba{}, false},
    };
    GlutTextAtlas atlas;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GLfloat raster[2][4];
        std::vector<uint8_t> frames[2];
        for (int viaAtlas = 0; viaAtlas < 2; ++viaAtlas) {
            frame();
            renderer->quad(texture.get(), rectQuad(0, 0, W, H), Rgba{255, 255, 255, 255}); // stripes under the text
            c.blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
            glDisable(GL_TEXTURE_2D);
            glColor4ub(c.colour.r, c.colour.g, c.colour.b, c.colour.a);
            glRasterPos2i(c.x, c.y);
            if (viaAtlas)
                EXPECT_TRUE(atlas.drawAtRasterPosition(c.text));
            else
                glutBitmapString(GLUT_BITMAP_8_BY_13, reinterpret_cast<const unsigned char*>(c.text.c_str()));
            glGetFloatv(GL_CURRENT_RASTER_POSITION, raster[viaAtlas]);
            frames[viaAtlas] = pixels();
        }
        EXPECT_EQ(largestByteDifference(frames[0], frames[1]), 0);
        EXPECT_EQ(raster[0][0], raster[1][0]);
        EXPECT_EQ(raster[0][1], raster[1][1]);
    }
    // Several texts in one draw (the HUD's), one starting outside the window: GLUT's pixels, one string after
    // another, and its last raster position.
    for (bool blend : {false, true}) {
        SCOPED_TRACE(blend ? "lines in one draw, blended" : "lines in one draw");
        GLfloat raster[2][4];
        std::vector<uint8_t> frames[2];
        for (int together = 0; together < 2; ++together) {
            frame();
            renderer->quad(texture.get(), rectQuad(0, 0, W, H), Rgba{255, 255, 255, 255});
            blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
            glColor4ub(255, 255, 255, blend ? 140 : 255);
            if (together) {
                renderer->bitmapTexts({{190, 37, "vie: 87"}, {-30, 57, "hors"}, {190, 50, "energie\nx"}, {16, 51, "12"}});
            } else {
                glDisable(GL_TEXTURE_2D);
                for (auto [x, y, text] : {std::tuple{190, 37, "vie: 87"}, std::tuple{-30, 57, "hors"},
                                          std::tuple{190, 50, "energie\nx"}, std::tuple{16, 51, "12"}}) {
                    glRasterPos2i(x, y);
                    glutBitmapString(GLUT_BITMAP_8_BY_13, reinterpret_cast<const unsigned char*>(text));
                }
            }
            glGetFloatv(GL_CURRENT_RASTER_POSITION, raster[together]);
            frames[together] = pixels();
        }
        EXPECT_EQ(largestByteDifference(frames[0], frames[1]), 0);
        EXPECT_EQ(raster[0][0], raster[1][0]);
        EXPECT_EQ(raster[0][1], raster[1][1]);
    }
    // Where squares would not act as bitmaps, GLUT draws.
    frame();
    glEnable(GL_DEPTH_TEST);
    glRasterPos2i(10, 10);
    EXPECT_FALSE(atlas.drawAtRasterPosition("profondeur"));
    glDisable(GL_DEPTH_TEST);
}

// Names over players' heads as the in-game pass draws them: a perspective view with the game's depth range, the
// depth test, culling and blending on, a nearer wall hiding parts of some names, translucent team colours.
TEST_F(GlQuads, LabelsAt3DRasterPositionsFromTheAtlasGiveGlutsPixelsAndDepths)
{
    initGlutOnce();
    std::string table[8]; // every character of the font, 32 to a label (a name's byte draws its glyph, newline too)
    for (int c = 1; c < 256; ++c)
        table[c / 32] += char(c);
    using Label = GlutTextAtlas::Label;
    const float ours[4] = {0.5f, 0.5f, 0.8f, 0.4f}, theirs[4] = {0.8f, 0.5f, 0.5f, 0.4f};
    std::vector<Label> labels = {
        {-1.5f, -0.6f, -4.f, {}, "devant le mur"},
        {-0.3f, -0.5f, -8.f, {}, "derriere, en partie"},
        {-2.f, -1.f, -7.9f, {}, "cache_par_le_mur"},
        {0.f, 0.f, 3.f, {}, "dans le dos"}, // behind the eye: no raster position
        {0.6f, -0.2f, -6.f, {}, "loin \xe9t\xe9"},
    };
    for (int row = 0; row < 8; ++row) { // in front of the wall, from 10 pixels off the left edge, 22 apart
        const float d = 4.f + 0.1f * float(row);
        labels.push_back({-0.48f * d, (370.f - 22.f * float(row) - 192.f) / 512.f * d, -d, {}, table[row]});
    }
    for (size_t i = 0; i < labels.size(); ++i)
        std::copy(i % 2 ? theirs : ours, (i % 2 ? theirs : ours) + 4, labels[i].colour);
    const auto scene = [] {
        frame(); // blending on
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-0.5, 0.5, -0.375, 0.375, 1, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDepthRange(0, 0.5);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDisable(GL_TEXTURE_2D);
        glColor4f(0.3f, 0.6f, 0.3f, 1.f);
        glBegin(GL_QUADS); // the wall, over the left half, between the nearest name and the others
        glVertex3f(-6.f, -4.f, -6.f);
        glVertex3f(0.f, -4.f, -6.f);
        glVertex3f(0.f, 4.f, -6.f);
        glVertex3f(-6.f, 4.f, -6.f);
        glEnd();
        glEnable(GL_CULL_FACE);
    };
    const auto glutLabels = [](const std::vector<Label>& ls) {
        for (const Label& l : ls) {
            glColor4fv(l.colour);
            glRasterPos3f(l.x, l.y, l.z);
            for (unsigned char c : l.text)
                glutBitmapCharacter(GLUT_BITMAP_9_BY_15, c);
        }
    };
    GlutTextAtlas atlas(GlutBitmapFont::Fixed9x15);
    std::vector<uint8_t> frames[2];
    std::vector<float> depth[2];
    GLfloat raster[2][4], colour[2][4];
    for (int viaAtlas = 0; viaAtlas < 2; ++viaAtlas) {
        scene();
        if (viaAtlas)
            EXPECT_TRUE(atlas.drawLabels(labels.data(), labels.size()));
        else
            glutLabels(labels);
        glGetFloatv(GL_CURRENT_RASTER_POSITION, raster[viaAtlas]);
        glGetFloatv(GL_CURRENT_COLOR, colour[viaAtlas]);
        frames[viaAtlas] = pixels();
        depth[viaAtlas] = depths();
    }
    scene();
    EXPECT_NE(largestByteDifference(frames[0], pixels()), 0); // the names did draw
    EXPECT_EQ(largestByteDifference(frames[0], frames[1]), 0);
    EXPECT_TRUE(depth[0] == depth[1]);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(raster[0][k], raster[1][k]) << k;
        EXPECT_EQ(colour[0][k], colour[1][k]) << k;
    }
    // The caller's states come back.
    GLfloat range[2] = {};
    glGetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_EQ(range[1], 0.5f);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    // A label behind the eye draws nothing, beside one that draws.
    const std::vector<Label> behind = {labels[3]};
    scene();
    const std::vector<uint8_t> empty = pixels();
    EXPECT_TRUE(atlas.drawLabels(behind.data(), behind.size()));
    EXPECT_EQ(largestByteDifference(empty, pixels()), 0);

    // Where squares would not act as bitmaps (fog from the raster distance), GLUT draws.
    glEnable(GL_FOG);
    EXPECT_FALSE(atlas.drawLabels(labels.data(), 1));
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDepthRange(0, 1);
}

} // namespace
