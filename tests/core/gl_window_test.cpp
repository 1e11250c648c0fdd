// The window opens with a GL context, clears to the asked colour and rejects an impossible full screen.
#include "core/exceptions.h"
#include "core/gl_window.h"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/OpenGL.hpp>
#include <gtest/gtest.h>

namespace {
// Counts the create and resize callbacks; returning true from onCreate lets create go on.
struct TestWindow : GLWindow {
    int created = 0;
    int resized = 0;
    bool onCreate() override
    {
        ++created;
        return true;
    }
    void onResize() override { ++resized; }
};
} // namespace

TEST(GLWindowOnDisplay, CreatesClearsAndReadsBack)
{
    TestWindow w;
    ASSERT_TRUE(w.create(320, 240, 32, 0, false));
    // A windowed create calls onCreate and onResize once each and becomes the current window.
    EXPECT_EQ(w.created, 1);
    EXPECT_EQ(w.resized, 1);
    EXPECT_EQ(w.width, 320);
    EXPECT_EQ(g_currentWindow, &w);
    EXPECT_FALSE(g_glInfo.extensions.empty());
    EXPECT_TRUE(initMultitexture());

    glClearColor(0.f, 1.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    // glFinish completes the clear before the pixel at (10, 10) is read.
    glFinish();
    unsigned char px[4] = {};
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[2], 0);
    w.display();
}

TEST(GLWindowOnDisplay, ImpossibleFullScreenModeThrows)
{
    TestWindow w;
    try {
        // No display offers 12345 x 77, so create throws before onCreate runs.
        w.create(12345, 77, 16, 0, true);
        FAIL() << "expected an exception";
    } catch (const basic_exception& e) {
        EXPECT_STREQ(e.what(), "fullscreen failed");
    }
    EXPECT_EQ(w.created, 0);
}

TEST(GLInfoQuery, ExactNamesOnly)
{
    GLInfo info;
    // hasExtension matches whole names, so a longer name with the same prefix does not count.
    info.extensions = {"GL_ARB_multitexture_extra"};
    EXPECT_FALSE(info.hasExtension("GL_ARB_multitexture"));
    info.extensions.push_back("GL_ARB_multitexture");
    EXPECT_TRUE(info.hasExtension("GL_ARB_multitexture"));
}

TEST(GLWindowOnDisplay, WindowSitsInTheMiddleOfItsScreen)
{
    const sf::VideoMode desktop = sf::VideoMode::getDesktopMode();
    TestWindow w;
    ASSERT_TRUE(w.create(400, 300, 32, 0, false));
    ASSERT_TRUE(w.renderWindow);
    const sf::Vector2i at = w.renderWindow->getPosition();
    // Centring uses integer division: on a 1920 x 1080 desktop the window sits at (760, 390).
    EXPECT_EQ(at.x, (int(desktop.width) - 400) / 2);
    EXPECT_EQ(at.y, (int(desktop.height) - 300) / 2);
    EXPECT_LE(at.y + 300, int(desktop.height)) << "cut off at the bottom";
}
