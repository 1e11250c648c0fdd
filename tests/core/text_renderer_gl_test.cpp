// TextRenderer's glyph quads against SFML's own text drawing on a real GL context (Xvfb / Mesa): same
// pixels, the caller's GL state left as it was, and the layout cache bounded.
#include "core/text_renderer.h"
#include "support/ui/gl_overlay_frame.h"

#include <SFML/Graphics/Text.hpp>
#include <SFML/OpenGL.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int W = 256, H = 64;
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

class TextDrawing : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        window = new sf::RenderWindow(sf::VideoMode(W, H), "text test", sf::Style::None);
        window->setActive(true);
    }
    static void TearDownTestSuite()
    {
        delete window;
        window = nullptr;
    }
    static void overlayFrame() { startOverlayFrame(W, H); }
    static std::vector<uint8_t> pixels() { return readFrameRgb(W, H); }
    // The text as sf::Text draws it at the same place (SFML's y runs down from the top).
    static std::vector<uint8_t> sfmlPixels(TextRenderer& font, int x, int y, const char* text, sf::Color colour)
    {
        overlayFrame();
        sf::Text t(cp1252ToSfString(text), font.font, TextRenderer::kRasterSize);
        const float scale = float(font.size) / float(TextRenderer::kRasterSize);
        t.setScale(scale, scale);
        t.setPosition(float(x), float(H - y - font.size));
        t.setFillColor(colour);
        window->pushGLStates();
        window->draw(t);
        window->popGLStates();
        return pixels();
    }
    static std::vector<uint8_t> ownPixels(TextRenderer& font, int x, int y, const char* text, sf::Color c)
    {
        overlayFrame();
        font.draw(x, y, text, c.r, c.g, c.b, c.a);
        return pixels();
    }
    // The draws a string needs (past the `done` ones) before its next draw is from its image.
    static void drawsBeforeImage(TextRenderer& font, int x, int y, const char* text, int done = 0)
    {
        for (int i = done + 1; i < TextRenderer::kDrawsBeforeImage; ++i)
            font.draw(x, y, text, 255, 255, 255, 255);
    }
    static int litPixels(const std::vector<uint8_t>& rgb)
    {
        int n = 0;
        for (size_t i = 0; i < rgb.size(); i += 3)
            n += rgb[i] + rgb[i + 1] + rgb[i + 2] > 0;
        return n;
    }
    static inline sf::RenderWindow* window = nullptr;
};

TEST_F(TextDrawing, GlyphQuadsLandOnSfmlTextPixels)
{
    TextRenderer font(kFont, window);
    ASSERT_TRUE(font.loaded());
    const struct {
        int size, x, y;
        const char* text;
        sf::Color colour;
    } cases[] = {
        {18, 3, 20, "AVATAR T\xE9l\xE9 WAVE", sf::Color(255, 255, 255)}, // raster size, kerned pairs, accents
        {12, 10, 2, "joueur3 a rejoint la partie", sf::Color(0, 255, 0)}, // scaled down, at the bottom edge
        {27, 1, 30, "F3\tpour \x80 \x93Team\x94", sf::Color(255, 255, 0, 128)}, // scaled up, tab, CP1252 punctuation
        {16, 5, 5, "ligne 1\nligne 2", sf::Color(128, 128, 255)}, // a second line below the first
        // Across each window edge: the glyphs left out are the ones wholly outside, no more.
        {18, -23, 20, "AVATAR WAVE", sf::Color(255, 255, 255)},
        {18, 180, 20, "AVATAR WAVES", sf::Color(255, 255, 255)},
        {18, 20, -9, "Equipe gjpq", sf::Color(255, 255, 255)},
        {18, 20, H - 9, "Equipe \xC9gjpq", sf::Color(255, 255, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        font.size = c.size;
        const std::vector<uint8_t> want = sfmlPixels(font, c.x, c.y, c.text, c.colour);
        const size_t images = font.stringImages();
        const std::vector<uint8_t> glyphs = ownPixels(font, c.x, c.y, c.text, c.colour);
        drawsBeforeImage(font, c.x, c.y, c.text, 1);
        EXPECT_EQ(font.stringImages(), images); // the first draws, glyph by glyph
        const std::vector<uint8_t> image = ownPixels(font, c.x, c.y, c.text, c.colour);
        EXPECT_EQ(font.stringImages(), images + 1); // then as one image from the string atlas
        ASSERT_GT(litPixels(want), 50);
        EXPECT_LE(largestByteDifference(want, glyphs), 2);
        EXPECT_LE(largestByteDifference(want, image), 2);
        // Where glyph margins overlap, coverage composited once rounds apart from blending twice.
        EXPECT_LE(largestByteDifference(glyphs, image), 1);
    }
}

TEST_F(TextDrawing, AStringImageIsPerDrawSize)
{
    TextRenderer font(kFont, window);
    font.size = 16;
    drawsBeforeImage(font, 3, 20, "Score 12");
    ownPixels(font, 3, 20, "Score 12", sf::Color::White);
    font.size = 27; // the same string larger is another picture
    const std::vector<uint8_t> want = sfmlPixels(font, 3, 20, "Score 12", sf::Color::White);
    drawsBeforeImage(font, 3, 20, "Score 12");
    EXPECT_LE(largestByteDifference(want, ownPixels(font, 3, 20, "Score 12", sf::Color::White)), 2);
    EXPECT_EQ(font.stringImages(), 2u);
}

TEST_F(TextDrawing, AFullStringAtlasStartsAgainWithoutLosingBatchedTexts)
{
    // Large distinct strings, drawn until their next draw makes their images, then all drawn again in one
    // batch: the atlas fills up in the middle of the batch, and the text already waiting on it (the one
    // in the window; the others are beyond its right edge) must still come out as drawn.
    TextRenderer font(kFont, window);
    font.size = 90;
    std::vector<std::string> texts;
    for (int i = 0; i < 40; ++i)
        texts.push_back(std::to_string(i) + "WWW");
    auto drawAll = [&] {
        for (size_t i = 0; i < texts.size(); ++i)
            font.draw(i == 0 ? -20 : W + 10, -30, texts[i].c_str(), 255, 200, 0, 255);
    };
    overlayFrame();
    drawAll();
    const std::vector<uint8_t> oneByOne = pixels();
    ASSERT_GT(litPixels(oneByOne), 2000);
    for (const std::string& t : texts)
        drawsBeforeImage(font, 0, 0, t.c_str(), 1);
    overlayFrame();
    {
        const TextRenderer::Batch batch(&font);
        drawAll();
    }
    EXPECT_LE(largestByteDifference(oneByOne, pixels()), 1);
    EXPECT_GT(font.stringImages(), 0u);
    EXPECT_LT(font.stringImages(), texts.size()); // started again at least once
}

TEST_F(TextDrawing, NewGlyphsGrowingTheTextureKeepEarlierStringsInPlace)
{
    TextRenderer font(kFont, window);
    font.size = 18;
    ownPixels(font, 2, 20, "Ab", sf::Color::White);
    std::string every;
    for (int c = 0x21; c <= 0xFF; ++c)
        every += char(c);
    font.layout(every); // enough glyphs to outgrow the first glyph page
    const std::vector<uint8_t> want = sfmlPixels(font, 2, 20, "Ab", sf::Color::White);
    EXPECT_LE(largestByteDifference(want, ownPixels(font, 2, 20, "Ab", sf::Color::White)), 2);
}

TEST_F(TextDrawing, BatchedTextsDrawTheSamePixelsAsOneByOne)
{
    TextRenderer font(kFont, window);
    std::string every; // new glyphs in the middle of the batch grow the glyph texture
    for (int c = 0xA1; c <= 0xFF; ++c)
        every += char(c);
    const struct {
        int size, x, y;
        std::string text;
        sf::Color colour;
    } texts[] = {
        {12, 2, 50, "joueur1 a rejoint la partie", sf::Color(0, 255, 0)},
        {18, 4, 30, "AVATAR WAVE", sf::Color(255, 255, 0, 128)},
        {18, 6, 32, "AVATAR WAVE", sf::Color(255, 0, 0)}, // over the one before: blending order shows
        {16, 0, 10, every, sf::Color(128, 128, 255)},
        {27, 150, 2, "F3\tTeam", sf::Color(255, 255, 255, 200)},
    };
    auto drawAll = [&] {
        for (const auto& t : texts) {
            font.size = t.size;
            font.draw(t.x, t.y, t.text.c_str(), t.colour.r, t.colour.g, t.colour.b, t.colour.a);
        }
    };
    overlayFrame();
    drawAll();
    const std::vector<uint8_t> oneByOne = pixels();
    ASSERT_GT(litPixels(oneByOne), 500);

    TextRenderer batched(kFont, window); // its glyph texture starts small again
    overlayFrame();
    {
        const TextRenderer::Batch batch(&batched);
        {
            const TextRenderer::Batch inner(&batched); // nested batches draw when the outer one closes
            for (const auto& t : texts) {
                batched.size = t.size;
                batched.draw(t.x, t.y, t.text.c_str(), t.colour.r, t.colour.g, t.colour.b, t.colour.a);
            }
        }
        EXPECT_EQ(litPixels(pixels()), 0);
    }
    EXPECT_EQ(largestByteDifference(oneByOne, pixels()), 0);
}

TEST_F(TextDrawing, StringImagesOutliveTheWindowMadeAgain)
{
    // A new video mode makes the window again, with a new GL context: images made before still show, and
    // new strings still get made into images (in a framebuffer of the context current then).
    TextRenderer font(kFont, window);
    font.size = 16;
    drawsBeforeImage(font, 3, 20, "Avant");
    ownPixels(font, 3, 20, "Avant", sf::Color::White);
    window->create(sf::VideoMode(W, H), "text test", sf::Style::None);
    window->setActive(true);
    for (const char* text : {"Avant", "Apres 42"}) {
        SCOPED_TRACE(text);
        const std::vector<uint8_t> want = sfmlPixels(font, 3, 20, text, sf::Color(255, 200, 0));
        drawsBeforeImage(font, 3, 20, text);
        EXPECT_LE(largestByteDifference(want, ownPixels(font, 3, 20, text, sf::Color(255, 200, 0))), 2);
    }
    EXPECT_EQ(font.stringImages(), 2u);
}

TEST_F(TextDrawing, CallerGlStateIsLeftAsItWas)
{
    TextRenderer font(kFont, window);
    font.size = 16;
    overlayFrame();
    // A 3D-looking set-up: a quarter viewport, a perspective-ish projection, depth test, no blending,
    // texturing off, an odd colour and texture bound, and the texture matrix mode current.
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glViewport(0, 0, W / 2, H / 2);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 10);
    glMatrixMode(GL_TEXTURE);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4f(0.7f, 0.4f, 0.5f, 0.7f);

    for (int i = 0; i < TextRenderer::kDrawsBeforeImage; ++i) // the last one makes its image on the way
        font.draw(200, 40, "Haut", 255, 0, 0, 255);
    ASSERT_EQ(font.stringImages(), 1u);

    GLint viewport[4], mode = 0, bound = 0, src = 0, dst = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], W / 2);
    EXPECT_EQ(viewport[3], H / 2);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_TEXTURE);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), tex);
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(dst, GL_ONE);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint framebuffer = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(framebuffer, 0);
    GLfloat colour[4], proj[16];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.7f);
    EXPECT_FLOAT_EQ(colour[3], 0.7f);
    glGetFloatv(GL_PROJECTION_MATRIX, proj);
    EXPECT_FLOAT_EQ(proj[0], 1.f); // the frustum's, not an ortho of the window
    glDeleteTextures(1, &tex);

    // The text still drew in window pixels, red, inside its box at the top right.
    const std::vector<uint8_t> rgb = pixels();
    int inside = 0, outside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * W + x) * 3];
            if (p[0] + p[1] + p[2] == 0)
                continue;
            EXPECT_EQ(p[1] + p[2], 0) << "not red at " << x << "," << y;
            (x >= 199 && x < W && y >= 38 && y < 40 + 16 + 2 ? inside : outside)++;
        }
    EXPECT_GT(inside, 40);
    EXPECT_EQ(outside, 0);
}

TEST_F(TextDrawing, LayoutsAreKeptOncePerStringAndBounded)
{
    TextRenderer font(kFont, window);
    const std::vector<GlyphQuad>* first = &font.layout("Score: 12");
    EXPECT_EQ(first->size(), 8u); // the space draws nothing
    EXPECT_EQ(&font.layout("Score: 12"), first);
    EXPECT_EQ(font.cachedLayouts(), 1u);
    for (int i = 0; i < 3 * int(TextRenderer::kLayoutCacheCap); ++i)
        font.layout("FPS: " + std::to_string(i));
    EXPECT_LE(font.cachedLayouts(), TextRenderer::kLayoutCacheCap);
    EXPECT_EQ(font.layout("FPS: 7").size(), 5u);
}

} // namespace
