// The GL 2D renderer's image quads on a real context (Xvfb / Mesa): quads shown at or above their picture's
// size are filled without the mipmap filter, with the same pixels as the mipmapped texture gives; plain
// shapes drawn together give the pixels and the GL state they give one by one.
#include "tools/mkdata/images/picture.h"
#include "support/ui/gl_overlay_frame.h"
#include "ui/renderer_2d.h"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/OpenGL.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int W = 256, H = 256;

class GlQuads : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<sf::RenderWindow>(sf::VideoMode(W, H), "quad test", sf::Style::None);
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
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, name);
        const GLint rendererFilter = boundMinFilter();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glColor4ub(c.r, c.g, c.b, c.a);
        glBegin(GL_QUADS);
        for (int i = 0; i < 4; ++i) {
            glTexCoord2f(q.s[i], q.t[i]);
            glVertex3f(q.x[i], q.y[i], 0.f);
        }
        glEnd();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, rendererFilter);
        return pixels();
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

} // namespace
