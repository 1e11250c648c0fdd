// Drawing of a body's shell and wheels in a real GL context: they cover the screen where the body is, the
// wheels spin by their increment, and (with VT_VEHICLE_SHOT=path) the picture is saved as a PPM.
#include "world/phys_env.h"

#include <SFML/Graphics/RenderWindow.hpp>
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kSize = 256;

void setUpView()
{
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(50, 1, 1, 2000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(-110, -80, 110, 30, 30, 10, 0, 0, 1);
    const float light[4] = {-0.4f, -0.6f, 1.0f, 0};
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);
}

std::vector<unsigned char> readBack()
{
    glFinish();
    std::vector<unsigned char> px(kSize * kSize * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    return px;
}

double covered(const std::vector<unsigned char>& px)
{
    int n = 0;
    for (std::size_t i = 0; i < px.size(); i += 3)
        n += (px[i] | px[i + 1] | px[i + 2]) != 0;
    return double(n) / (kSize * kSize);
}

} // namespace

TEST(VehicleDraw, BodyAndWheelsCoverTheirPlaceAndWheelsSpin)
{
    sf::RenderWindow window(sf::VideoMode(kSize, kSize), "vehicle test", sf::Style::None);
    window.setActive(true);
    CPhysEnv body;
    body.makeBox({0, 0, 0});
    setUpView();
    body.draw();
    const auto shot = readBack();
    const double share = covered(shot);
    EXPECT_GT(share, 0.05);
    EXPECT_LT(share, 0.9);
    // draw() took the orientation from the particles: side is (0, -60, 0) for the unrotated box.
    EXPECT_EQ(body.forward, Vec3f(0, -60, 0));
    EXPECT_EQ(body.centre, Vec3f(30, 30, 50));
    if (const char* path = std::getenv("VT_VEHICLE_SHOT")) {
        if (FILE* f = std::fopen(path, "wb")) {
            std::fprintf(f, "P6\n%d %d\n255\n", kSize, kSize);
            for (int y = kSize - 1; y >= 0; --y)
                std::fwrite(shot.data() + y * kSize * 3, 1, kSize * 3, f);
            std::fclose(f);
        }
    }

    // Nothing drawn elsewhere: a body far behind the camera leaves the picture empty.
    setUpView();
    body.drawAt({-2000, -2000, 1500}, {0, 1, 0}, {0, 0, 1});
    EXPECT_EQ(covered(readBack()), 0.0);
    for (int i = 1; i < 360; ++i)
        body.drawAt({-2000, -2000, 1500}, {0, 1, 0}, {0, 0, 1});
    for (const roue& w : body.wheels)
        EXPECT_FLOAT_EQ(w.spinAngle, 360.0f);
    // At a pose in view the shell and wheels show.
    setUpView();
    body.drawAt({30, 30, 20}, {1, 0, 0}, {0, 0, 1});
    EXPECT_GT(covered(readBack()), 0.05);
}

// Each particle carries a small red marker box: one pulled out of the body towards the camera shows, in red.
TEST(VehicleDraw, ParticlesCarryRedMarkerBoxes)
{
    sf::RenderWindow window(sf::VideoMode(kSize, kSize), "vehicle test", sf::Style::None);
    window.setActive(true);
    CPhysEnv body;
    body.makeBox({0, 0, 0});
    body.particles[5].position = {-50, -40, 40};
    setUpView();
    GLdouble model[16], proj[16];
    GLint view[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, proj);
    glGetIntegerv(GL_VIEWPORT, view);
    GLdouble sx, sy, sz;
    ASSERT_TRUE(gluProject(-50, -40, 40, model, proj, view, &sx, &sy, &sz));
    const int cx = static_cast<int>(sx), cy = static_cast<int>(sy);
    ASSERT_TRUE(cx > 8 && cx < kSize - 8 && cy > 8 && cy < kSize - 8);

    auto redAround = [&](const std::vector<unsigned char>& px) {
        int red = 0;
        for (int y = cy - 6; y <= cy + 6; ++y)
            for (int x = cx - 6; x <= cx + 6; ++x) {
                const unsigned char* c = px.data() + (y * kSize + x) * 3;
                red += c[0] > 60 && c[0] > 2 * c[1] && c[0] > 2 * c[2];
            }
        return red;
    };
    body.draw();
    EXPECT_GT(redAround(readBack()), 2);
    // The same place with the particle back at its corner: nothing there.
    body.particles[5].position = {0, 0, 50};
    setUpView();
    body.draw();
    EXPECT_EQ(redAround(readBack()), 0);
}
