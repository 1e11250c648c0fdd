// Textures, the TGA cache and the 2D overlay helpers against a real GL context (Xvfb / Mesa).
#include "core/config_settings.h"
#include "core/draw_2d.h"
#include "core/gl_texture.h"
#include "core/gl_window.h"
#include "core/raw_image.h"
#include "core/text_renderer.h"
#include "core/tga_texture.h"
#include "tools/mkdata/images/picture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Shares one borderless 128 x 96 window and its GL context across the suite. Textures made by one
// test can outlive it, so the cache test starts by freeing all.
class GlMedia : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        window = new GLWindow();
        // The window is made directly, not through create(), so its width and height are set by
        // hand. They match the 2/128 by 2/96 projection the overlay test expects.
        window->renderWindow = std::make_unique<sf::RenderWindow>(sf::VideoMode(128, 96), "media test", sf::Style::None);
        // Makes the context current so every GL call in the tests acts on it.
        window->renderWindow->setActive(true);
        window->width = 128;
        window->height = 96;
    }
    static void TearDownTestSuite()
    {
        // Textures are freed while their context still exists, before the window is deleted.
        texMan_t::freeAll();
        delete window;
        window = nullptr;
    }
    // Binding is a side effect: GL_TEXTURE_2D is left bound to name.
    static GLint texParam(GLuint name, GLenum pname)
    {
        GLint v = 0;
        glBindTexture(GL_TEXTURE_2D, name);
        glGetTexParameteriv(GL_TEXTURE_2D, pname, &v);
        return v;
    }
    // Reads level 0 only. A width of 0 there means no image was uploaded for the name.
    static GLint levelParam(GLuint name, GLenum pname)
    {
        GLint v = 0;
        glBindTexture(GL_TEXTURE_2D, name);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, pname, &v);
        return v;
    }
    static inline GLWindow* window = nullptr;
};

// Modes 0 and 6 give the same trilinear pair. Only modes 1 and 2 use filters without mipmaps.
TEST_F(GlMedia, FilterModesSetTheirFilters)
{
    const uint8_t pixels[4 * 4 * 4] = {};
    const struct {
        int mode;
        GLint minFilter, magFilter;
    } cases[] = {
        {0, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR}, {1, GL_NEAREST, GL_NEAREST},
        {2, GL_LINEAR, GL_LINEAR},               {3, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR},
        {4, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR}, {5, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR},
        {6, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // The 4 x 4 pixels are all zero: only the parameters and the size are checked.
        GLTexture t(pixels, 4, 4, GL_RGBA, c.mode);
        ASSERT_NE(t.name, 0u);
        EXPECT_EQ(texParam(t.name, GL_TEXTURE_MIN_FILTER), c.minFilter);
        EXPECT_EQ(texParam(t.name, GL_TEXTURE_MAG_FILTER), c.magFilter);
        EXPECT_EQ(levelParam(t.name, GL_TEXTURE_WIDTH), 4);
    }
    // Checked once after the loop, this still catches an error raised by any of the uploads or
    // queries.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlMedia, SixteenBitDepthAsksForRgb16)
{
    const uint8_t pixels[2 * 2 * 3] = {};
    // The depth is read when a texture is built, so it is switched around each construction and
    // restored before the checks.
    const int saved = g_settings.colourDepth;
    g_settings.colourDepth = 16;
    GLTexture rgb16(pixels, 2, 2, GL_RGB, 0);
    g_settings.colourDepth = 32;
    GLTexture rgb(pixels, 2, 2, GL_RGB, 0);
    g_settings.colourDepth = saved;
    EXPECT_EQ(levelParam(rgb16.name, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB16);
    // At 32-bit depth the driver picks the internal format, so the test only requires that it is
    // not RGB16.
    EXPECT_NE(levelParam(rgb.name, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB16);
}

TEST_F(GlMedia, TexturesFromImagesNeverOverRead)
{
    // A 24-bit picture asked for as RGBA (the vehicle skin case) is widened, opaque.
    mkdata::Picture p(2, 2, {10, 20, 30, 255});
    const std::vector<uint8_t> file = mkdata::encodeBmp(p, 24);
    RawImage img;
    ASSERT_TRUE(img.loadBmp(file.data(), file.size()));
    // Mode 2 filters linearly without mipmaps. Reading level 0 back shows the three channels kept
    // and alpha set to 255.
    GLTexture widened(img, GL_RGBA, 2);
    std::vector<uint8_t> back(2 * 2 * 4, 0);
    glBindTexture(GL_TEXTURE_2D, widened.name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(back, (std::vector<uint8_t>{10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255}));

    // A missing splash padded to 1024 x 1024 uploads a transparent canvas, not stray memory.
    RawImage missing;
    EXPECT_FALSE(missing.load("missing/splash.png"));
    // The failed load has no pixels. Padding it gives a zeroed RGBA buffer of the full size for
    // the upload to read.
    missing.resizeCanvas(1024, 1024);
    GLTexture splash(missing, GL_RGBA, 0);
    EXPECT_EQ(levelParam(splash.name, GL_TEXTURE_WIDTH), 1024);

    // An empty image gives a name without an image.
    RawImage empty;
    // A name is made even when there is nothing to upload, and its level 0 then reports width 0.
    GLTexture none(empty, GL_RGBA, 0);
    EXPECT_NE(none.name, 0u);
    EXPECT_EQ(levelParam(none.name, GL_TEXTURE_WIDTH), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlMedia, TextureCacheSharesByPathAndKeepsNoFailures)
{
    // The process id keeps concurrent runs out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("vt_texman_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    mkdata::Picture square(8, 8, {200, 10, 10, 255});
    mkdata::writeFile(dir / "smoke.tga", mkdata::encodeTga(square, 32));
    // Same bytes under a name differing only in case. It is a separate file on a case-sensitive
    // file system and gets its own entry.
    mkdata::writeFile(dir / "SMOKE.tga", mkdata::encodeTga(square, 32));
    // A width of 3 is not a power of two.
    mkdata::writeFile(dir / "odd.tga", mkdata::encodeTga(mkdata::Picture(3, 8), 32));
    const std::string smoke = (dir / "smoke.tga").string(), upper = (dir / "SMOKE.tga").string();

    // Drops entries left by earlier tests so the counts start at zero.
    texMan_t::freeAll();
    const GLuint first = texMan_t::load(smoke.c_str());
    ASSERT_NE(first, 0u);
    // Cached textures use linear-mipmap-nearest minification.
    EXPECT_EQ(texParam(first, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    fs::remove(dir / "smoke.tga"); // a second load must not read the file again
    // Served from the cache by path: the file is gone, yet the same name comes back.
    EXPECT_EQ(texMan_t::load(smoke.c_str()), first);
    const GLuint other = texMan_t::load(upper.c_str());
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, first);
    EXPECT_EQ(texMan_t::cachedCount(), 2u);

    // A side that is not a power of two fails the upload: name 0, nothing cached, no name leaked.
    EXPECT_EQ(texMan_t::load((dir / "odd.tga").string().c_str()), 0u);
    EXPECT_EQ(texMan_t::load((dir / "missing.tga").string().c_str()), 0u);
    // A missing file and a null path both return 0, and the count stays at 2.
    EXPECT_EQ(texMan_t::load(nullptr), 0u);
    EXPECT_EQ(texMan_t::cachedCount(), 2u);

    texMan_t::freeAll();
    EXPECT_EQ(texMan_t::cachedCount(), 0u);
    // The GL names were deleted, not only the cache entries.
    EXPECT_FALSE(glIsTexture(first));
    fs::remove_all(dir);
}

TEST_F(GlMedia, OverlayLeavesMatrixStacksBalancedAndDrawsTextBottomUp)
{
    // Recorded first, so the overlay can be shown to pop exactly what it pushed.
    GLint projDepth = 0, modelDepth = 0, texDepth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projDepth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelDepth);
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &texDepth);

    // Needs DejaVu Sans Bold at this system path, and the test stops if it does not load.
    TextRenderer text("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", window->renderWindow.get());
    ASSERT_TRUE(text.loaded());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    window->begin2D();
    GLfloat proj[16];
    glGetFloatv(GL_PROJECTION_MATRIX, proj);
    // These are the x and y scales of an orthographic projection over 128 x 96. The positive y
    // scale puts y = 0 at the bottom edge.
    EXPECT_FLOAT_EQ(proj[0], 2.0f / 128);
    EXPECT_FLOAT_EQ(proj[5], 2.0f / 96);
    glDisable(GL_TEXTURE_2D);
    drawTranslucentPanel(10, 10, 60, 40);
    // Drawn at x = 4, left of the panel that starts at x = 10.
    text.draw(4, 0, "\xC9t\xE9", 255, 255, 255, 255);
    window->end2D();

    GLint after = 0, mode = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &after);
    EXPECT_EQ(after, projDepth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
    EXPECT_EQ(after, modelDepth);
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &after);
    EXPECT_EQ(after, texDepth);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    // end2D must also leave the modelview matrix current and face culling on.
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));

    // Text at y = 0 sits in the bottom 16 rows (its top 16 pixels above the bottom edge).
    std::vector<uint8_t> rgba(128 * 96 * 4);
    // glReadPixels returns rows from the bottom up, so y = 0 is the window's bottom row.
    glReadPixels(0, 0, 128, 96, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    int litLow = 0, litHigh = 0;
    // Counts red values above 128 on the black clear in columns 0 to 7. The bound of 18 gives two
    // rows of slack over the 16 the text fills.
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 8; ++x) // left of the panel: only the text draws there
            if (rgba[(y * 128 + x) * 4] > 128)
                (y < 18 ? litLow : litHigh)++;
    EXPECT_GT(litLow, 0);
    EXPECT_EQ(litHigh, 0);
}

} // namespace
