// The viewer's frame: the order of the in-game world pass, from projection to transparent entities.
#include "tests/support/world_viewer/world_viewer.h"

#include "world/world_gl.h"

#include <SFML/Graphics/Image.hpp>
#include <GL/gl.h>

#include <cmath>

namespace viewer {

Camera lookAt(const Vec3f& eye, const Vec3f& target)
{
    Vec3f f = target.minus(eye);
    const float fl = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    f = f.times(1.0f / fl);
    const Vec3f up{0, 0, 1};
    Vec3f s{f.y * up.z - f.z * up.y, f.z * up.x - f.x * up.z, f.x * up.y - f.y * up.x};
    const float sl = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    s = s.times(1.0f / sl);
    const Vec3f u{s.y * f.z - s.z * f.y, s.z * f.x - s.x * f.z, s.x * f.y - s.y * f.x};
    Camera c;
    float* m = c.view.m;
    m[0] = s.x, m[4] = s.y, m[8] = s.z;
    m[1] = u.x, m[5] = u.y, m[9] = u.z;
    m[2] = -f.x, m[6] = -f.y, m[10] = -f.z;
    m[3] = m[7] = m[11] = 0;
    m[12] = -(s.x * eye.x + s.y * eye.y + s.z * eye.z);
    m[13] = -(u.x * eye.x + u.y * eye.y + u.z * eye.z);
    m[14] = f.x * eye.x + f.y * eye.y + f.z * eye.z;
    m[15] = 1;
    c.setPosition(eye);
    return c;
}

GlWindow::GlWindow(int w, int h) : width(w), height(h)
{
    sf::ContextSettings settings(24);
    window = std::make_unique<sf::RenderWindow>(sf::VideoMode(static_cast<unsigned>(w), static_cast<unsigned>(h)),
                                                "world viewer", sf::Style::None, settings);
    window->setActive(true);
    glDisable(GL_DITHER);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glCullFace(GL_FRONT);
    glEnable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 1);
}

void loadMap(WorldMap& world, const std::string& bspPath, const std::string& wadPath)
{
    world.uploadTexture = glTextureUploader();
    world.addWad(wadPath);
    world.load(bspPath);
}

void drawFrame(WorldMap& world, const Camera& camera, int width, int height, const FrameOptions& o)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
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
    world.animateTextures(o.dt);
    if (o.transparent)
        world.drawTransparentEntities(camera);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
}

std::vector<uint8_t> readPixels(int width, int height)
{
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
            const uint8_t* s = &rgb[(static_cast<std::size_t>(height - 1 - y) * width + x) * 3];
            sf::Uint8* d = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
        }
    sf::Image image;
    image.create(static_cast<unsigned>(width), static_cast<unsigned>(height), rgba.data());
    return image.saveToFile(path);
}

} // namespace viewer
