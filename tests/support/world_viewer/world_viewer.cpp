// The viewer's frame: the order of the in-game world pass, from projection to transparent entities.
#include "tests/support/world_viewer/world_viewer.h"

#include "world/world_gl.h"

#include <SFML/Graphics/Image.hpp>
#include <GL/gl.h>

#include <cmath>

namespace viewer {

GlWindow::GlWindow(int w, int h) : width(w), height(h)
{
    // The first argument is the depth-buffer size, 24 bits, which the depth test enabled below
    // relies on.
    sf::ContextSettings settings(24);
    window = std::make_unique<sf::RenderWindow>(sf::VideoMode(static_cast<unsigned>(w), static_cast<unsigned>(h)),
                                                "world viewer", sf::Style::None, settings);
    // This makes the window's context current, so the GL state set from here on, and by every
    // later call in this file, applies to it.
    window->setActive(true);
    glDisable(GL_DITHER);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    // With GL's default counter-clockwise front faces, this culls counter-clockwise polygons and
    // draws clockwise ones.
    glCullFace(GL_FRONT);
    glEnable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 1);
}

void loadMap(WorldMap& world, const std::string& bspPath, const std::string& wadPath)
{
    // The uploader is assigned before addWad and load run, so it is already in place for them.
    world.uploadTexture = glTextureUploader();
    world.addWad(wadPath);
    world.load(bspPath);
}

void drawFrame(WorldMap& world, const Camera& camera, int width, int height, const FrameOptions& o)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The world sets the viewport and projection for this size, and then the camera's view goes on
    // the modelview stack. The chains are built only after the view is loaded and before anything
    // is drawn.
    world.setViewport(width, height);
    glMatrixMode(GL_MODELVIEW);
    camera.view.load();
    world.buildVisibleChains(camera);
    glColor4f(1, 1, 1, 1);
    const Vec3f& eye = camera.position();
    if (o.sky)
        world.drawSky(eye.x, eye.y, eye.z);
    glEnable(GL_TEXTURE_2D);
    if (o.world)
        world.drawChains(eye, false);
    // Textures advance after the world chains are drawn, so this frame shows them as they were;
    // the default dt of 0 leaves them where they are.
    world.animateTextures(o.dt);
    if (o.transparent)
        world.drawTransparentEntities(camera);
    // Blending and alpha testing are turned off so that the next frame and any read-back start
    // without them.
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
}

std::vector<uint8_t> readPixels(int width, int height)
{
    // A pack alignment of 1 keeps rows at exactly width * 3 bytes; a width of 801 gives 2403-byte
    // rows instead of rows padded to 2404.
    std::vector<uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

bool savePng(const std::string& path, int width, int height)
{
    const std::vector<uint8_t> rgb = readPixels(width, height);
    std::vector<sf::Uint8> rgba(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // GL rows run bottom first and image rows top first, so output row y reads GL row
            // height - 1 - y; at a height of 600, row 0 comes from GL row 599.
            const uint8_t* s = &rgb[(static_cast<std::size_t>(height - 1 - y) * width + x) * 3];
            sf::Uint8* d = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            // Alpha is always written as fully opaque.
            d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
        }
    sf::Image image;
    image.create(static_cast<unsigned>(width), static_cast<unsigned>(height), rgba.data());
    return image.saveToFile(path);
}

} // namespace viewer
