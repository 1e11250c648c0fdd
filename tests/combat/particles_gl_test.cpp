// Particle and mark managers drawn by OpenGL (Xvfb / Mesa): the batched draw of point sprites and quads gives the
// pixels of one camera-facing fan per particle drawn in list order, with occlusion, tracers along their direction,
// faded particles and squares cut by the window edge; which squares the sprite batch takes; trimming the clear
// border of sprites and quads keeps every pixel; the marks' batch gives the pixels of one fan per mark.
#include "combat/mark_manager.h"
#include "combat/particles.h"
#include "platform/core/clock.h"

#include <SFML/Graphics/RenderWindow.hpp>
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kSize = 160;

struct PixelComparison {
    size_t lit;       // values the expected drawing changed over the scene without it
    size_t differing; // values where the drawing under test and the expected one differ
    int worst;        // the largest such difference, in levels
};

PixelComparison compareToExpected(const std::vector<uint8_t>& without, const std::vector<uint8_t>& expected,
                                  const std::vector<uint8_t>& drawn)
{
    PixelComparison c{0, 0, 0};
    for (size_t i = 0; i < drawn.size(); ++i) {
        c.lit += expected[i] != without[i];
        c.differing += drawn[i] != expected[i];
        c.worst = std::max(c.worst, std::abs(int(drawn[i]) - int(expected[i])));
    }
    return c;
}

// A soft disc whose alpha falls to 0 at the edge, red growing along s and green along t, so that a texture laid
// mirrored or turned shows.
unsigned int blobTexture(uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> px(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const float d = std::hypot(x + 0.5f - 16.f, y + 0.5f - 16.f) / 15.f;
            const float a = d < 1.f ? 1.f - d : 0.f;
            uint8_t* p = &px[size_t(y * 32 + x) * 4];
            p[0] = uint8_t(r * (0.2f + 0.8f * float(x) / 31.f));
            p[1] = uint8_t(g * (0.2f + 0.8f * float(y) / 31.f));
            p[2] = b, p[3] = uint8_t(255 * a);
        }
    unsigned int name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return name;
}

class ParticlesGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<sf::RenderWindow>(sf::VideoMode(kSize, kSize), "particles", sf::Style::None,
                                                    sf::ContextSettings(24));
        ASSERT_TRUE(window->setActive(true));
        std::srand(3);
        manager.textures[2] = blobTexture(250, 250, 120);
        manager.textures[6] = blobTexture(60, 90, 200);
        manager.textures[7] = blobTexture(200, 40, 40);
        // Kinds with shared textures come in interleaved, so grouping by texture reorders them.
        addSystem(new pSystemSmoke_t, 0);
        addSystem(new pSystemHeSmoke_t, 1);
        addSystem(new pSystemSmoke_t, 2);
        addSystem(new pSystemBurst_t, 3, {1.f, 0.2f, 0.4f});
        addSystem(new pSystemHeSmoke_t, 4);
        // Squares that must stay quads: one whose centre is left of the window while its edge shows, one wider
        // than the largest point this GL draws.
        manager.forEachSystem([](const pSystem_t& s) {
            if (s.kind != 6)
                return;
            s.pool[0].position = {-110.f, 150.f, 0.f};
            s.pool[0].size = 9.f, s.pool[0].alpha = 0.8f;
            s.pool[1].position = {10.f, 200.f, -20.f};
            s.pool[1].size = 250.f, s.pool[1].alpha = 0.1f;
        });
    }

    // Replaces the emitted particles with a fixed spread of sizes and alphas, some faded out.
    void addSystem(pSystem_t* s, int seed, const Vec3f& direction = {})
    {
        manager.add(s, {0.f, 0.f, 0.f}, false, direction);
        while (s->takeParticle()) {
        }
        for (int i = 0; i < s->poolSize; ++i) { // every particle of the pool is active now
            pParticle_t& p = s->pool[i];
            const int k = seed * 37 + i;
            p.position = {float(k * 7 % 90 - 45), 150.f + float(k * 13 % 60), float(k * 11 % 70 - 35)};
            p.size = 2.f + float(k % 9);
            p.alpha = k % 10 == 0 ? -0.2f : 0.1f + float(k % 5) * 0.15f;
        }
    }

    void begin()
    {
        glViewport(0, 0, kSize, kSize);
        glClearColor(0.05f, 0.05f, 0.1f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(70.0, 1.0, 1.0, 1000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0, 0, 0, 0, 1, 0, 0, 0, 1);
        // An opaque wall across the lower half, nearer than some particles and farther than others.
        glColor4f(0.3f, 0.3f, 0.3f, 1.f);
        glBegin(GL_QUADS);
        glVertex3f(-200.f, 175.f, -200.f);
        glVertex3f(200.f, 175.f, -200.f);
        glVertex3f(200.f, 175.f, 0.f);
        glVertex3f(-200.f, 175.f, 0.f);
        glEnd();
    }

    // One fan per particle, systems in list order, as the effects were first drawn.
    void drawOneFanPerParticle()
    {
        float m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        const Vec3f camRight = Vec3f(m[0], m[4], m[8]).negated(), camUp(m[1], m[5], m[9]);
        glEnable(GL_BLEND);
        glEnable(GL_TEXTURE_2D);
        manager.forEachSystem([&](const pSystem_t& s) {
            Vec3f right = camRight, up = camUp;
            if (s.kind == 2) {
                const Vec3f forward = safeNormalized(safeNormalized(camRight).cross(safeNormalized(camUp)).negated());
                right = safeNormalized(forward.cross(s.direction));
                up = safeNormalized(right.cross(forward));
            }
            glDepthMask(GL_FALSE);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            glBindTexture(GL_TEXTURE_2D, s.texture);
            s.forEachActive([&](const pParticle_t& p) {
                glColor4f(1.f, 1.f, 1.f, p.alpha);
                const Vec3f c[4] = {(-right - up) * p.size, (right - up) * p.size, (right + up) * p.size,
                                    (-right + up) * p.size};
                const float tc[4][2] = {{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}};
                glBegin(GL_TRIANGLE_FAN);
                for (int i = 0; i < 4; ++i) {
                    glTexCoord2f(tc[i][0], tc[i][1]);
                    glVertex3f(p.position.x + c[i].x, p.position.y + c[i].y, p.position.z + c[i].z);
                }
                glEnd();
            });
            glDepthMask(GL_TRUE);
        });
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
    }

    std::vector<uint8_t> pixels()
    {
        glFinish();
        std::vector<uint8_t> px(size_t(kSize) * kSize * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

    std::unique_ptr<sf::RenderWindow> window;
    pParticleManager_t manager;
};

TEST_F(ParticlesGl, BatchedDrawMatchesOneFanPerParticleInListOrder)
{
    begin();
    const std::vector<uint8_t> wallOnly = pixels();
    drawOneFanPerParticle();
    const std::vector<uint8_t> expected = pixels();
    begin();
    manager.draw();
    const std::vector<uint8_t> drawn = pixels();

    const auto [lit, differing, worst] = compareToExpected(wallOnly, expected, drawn);

    EXPECT_GT(lit, drawn.size() / 10) << "the scene must light a good part of the window";
    // Point sprites sample the texture through the sprite coordinate, the quads through interpolated texture
    // coordinates: the same texel, a filtered value that can round a few levels apart on a few pixels. A square
    // 5 % smaller, or its texture mirrored, moves thousands of values by tens of levels.
    EXPECT_LE(worst, 4);
    EXPECT_LE(differing, lit / 100);
}

// Drawn trimmed (squares cut to the part of their image that shows, as plain points that the fragment stage cuts
// to the square, fragments of no alpha dropped), the frame lights the same pixels as whole sprites, with values
// within the rounding of one filtered texel, and fewer fragments reach it.
TEST_F(ParticlesGl, TrimmingClearTexelsKeepsEveryPixelAndDropsFragments)
{
    auto drawCounted = [&](bool trim, uint32_t& fragments) {
        begin();
        manager.trimClear = trim;
        GLuint query = 0;
        glGenQueries(1, &query);
        glBeginQuery(GL_SAMPLES_PASSED, query);
        manager.draw();
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint n = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &n);
        glDeleteQueries(1, &query);
        fragments = n;
        return pixels();
    };
    begin();
    const std::vector<uint8_t> wallOnly = pixels();
    uint32_t whole = 0, trimmed = 0;
    const std::vector<uint8_t> expected = drawCounted(false, whole);
    const std::vector<uint8_t> drawn = drawCounted(true, trimmed);
    size_t differing = 0, lit = 0, lost = 0, added = 0;
    int worst = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
        differing += drawn[i] != expected[i];
        worst = std::max(worst, std::abs(int(drawn[i]) - int(expected[i])));
    }
    // A pixel that a particle brightens by more than rounding can hide.
    auto litAt = [&](const std::vector<uint8_t>& px, size_t p) {
        for (size_t c = p * 3; c < p * 3 + 3; ++c)
            if (std::abs(int(px[c]) - int(wallOnly[c])) > 4)
                return true;
        return false;
    };
    for (size_t p = 0; p < drawn.size() / 3; ++p) {
        lit += litAt(expected, p);
        lost += litAt(expected, p) && drawn[p * 3] == wallOnly[p * 3] && drawn[p * 3 + 1] == wallOnly[p * 3 + 1] &&
                drawn[p * 3 + 2] == wallOnly[p * 3 + 2];
        added += litAt(drawn, p) && expected[p * 3] == wallOnly[p * 3] && expected[p * 3 + 1] == wallOnly[p * 3 + 1] &&
                 expected[p * 3 + 2] == wallOnly[p * 3 + 2];
    }
    EXPECT_GT(lit, drawn.size() / 3 / 10);
    EXPECT_EQ(lost, 0u);
    EXPECT_EQ(added, 0u);
    // The sprite reads its texture through the rasterizer's sprite coordinate, the trimmed point through one worked
    // out from the window position: the same texels, a filtered value that can round a few levels apart on a few
    // pixels. A square a pixel smaller, shifted or mirrored moves hundreds of values by tens of levels.
    EXPECT_LE(worst, 4);
    EXPECT_LE(differing, drawn.size() / 1000) << "worst " << worst;
    // The disc leaves about a third of its square clear; these sprites of a few pixels sample its blurred
    // levels, whose clear rim is thinner.
    EXPECT_GT(whole, 0u);
    EXPECT_LT(double(trimmed), 0.95 * double(whole));
}

// Marks of three images overlapping in the order they were made, faded ones, impact flashes with their additive
// glow, some behind the wall: the batched draw (one draw per run of one blending, each quad picking its image)
// against the drawing of one fan per mark, oldest first, with a bind and a colour each.
TEST_F(ParticlesGl, BatchedMarksMatchOneFanPerMarkOldestFirst)
{
    mMarkManager_t marks;
    marks.allocate(60);
    marks.textures[0] = manager.textures[2];
    marks.textures[1] = manager.textures[6];
    marks.textures[2] = manager.textures[7];
    std::srand(5);
    uint64_t now = 10000;
    platform::setFakeClock([&now] { return now; });
    const Vec3f normal = Vec3f(0.4f, -1.f, 0.3f) * 6.f; // turned to the eye, so that the glows show
    auto add = [&](int k, int kind) {
        const Vec3f at(float(k * 17 % 70 - 35), 60.f + float(k % 4) * 40.f, float(k * 23 % 60 - 30));
        marks.addMark(normal, at, kind, 8.f);
    };
    for (int k = 0; k < 30; ++k)
        add(k, k % 3 == 0 ? 1 : 0);
    now += 49600; // those marks' last 400 ms, the flashes' whole life: all of them fade
    for (int k = 30; k < 42; ++k)
        add(k, 20);
    marks.update(0.4f);
    for (int k = 42; k < 52; ++k) // and some fresh ones
        add(k, k % 3 == 0 ? 1 : 0);
    platform::clearFakeClock();
    int glowing = 0;
    marks.forEachActive([&](const mMark_t& m) { glowing += m.texture == marks.textures[2] && m.variant < 5; });
    ASSERT_GT(glowing, 2) << "some flashes must glow";

    // The reference: one fan per mark and per glow quad, as marks were first drawn.
    auto drawOneFanPerMark = [&] {
        std::vector<mMark_t> oldestFirst;
        marks.forEachActive([&](const mMark_t& m) { oldestFirst.insert(oldestFirst.begin(), m); });
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-5.f, -5.f);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.f);
        auto fan = [](const Vec3f& a, const Vec3f& b, const Vec3f& c, const Vec3f& d) {
            const Vec3f* v[4] = {&a, &b, &c, &d};
            const float tc[4][2] = {{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}};
            glBegin(GL_TRIANGLE_FAN);
            for (int i = 0; i < 4; ++i) {
                glTexCoord2f(tc[i][0], tc[i][1]);
                glVertex3f(v[i]->x, v[i]->y, v[i]->z);
            }
            glEnd();
        };
        for (const mMark_t& m : oldestFirst) {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glBindTexture(GL_TEXTURE_2D, m.texture);
            glColor4f(1.f, 1.f, 1.f, m.alpha);
            fan(m.corners[0], m.corners[1], m.corners[2], m.corners[3]);
            if (m.texture != marks.textures[2] || m.variant >= 5)
                continue;
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            if (m.variant == 1)
                glColor4f(0.6f, 0.5f, 0.5f, 0.4f);
            else if (m.variant == 2)
                glColor4f(0.1f, 0.5f, 0.6f, 0.5f);
            else
                glColor4f(0.5f, 0.5f, 0.5f, 0.3f);
            const Vec3f* c = m.corners;
            const Vec3f m01 = (c[0] + c[1]) * 0.5f, m12 = (c[1] + c[2]) * 0.5f;
            const Vec3f m23 = (c[2] + c[3]) * 0.5f, m30 = (c[3] + c[0]) * 0.5f;
            const Vec3f& n = m.normal;
            fan(m01, m23, m23 + n, m01 + n);
            fan(m23, m01, m01 + n, m23 + n);
            fan(m12 + n, m30 + n, m30, m12);
            fan(m30 + n, m12 + n, m12, m30);
        }
        glDepthMask(GL_TRUE);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
    };
    begin();
    const std::vector<uint8_t> wallOnly = pixels();
    drawOneFanPerMark();
    const std::vector<uint8_t> expected = pixels();
    begin();
    marks.draw();
    const std::vector<uint8_t> drawn = pixels();
    GLint program = -1, active = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(program, 0);
    EXPECT_EQ(active, GL_TEXTURE0);

    const auto [lit, differing, worst] = compareToExpected(wallOnly, expected, drawn);
    EXPECT_GT(lit, drawn.size() / 10) << "the marks must light a good part of the window";
    // The batch's program does the fixed-function modulate's arithmetic, so every value is the same; a mark drawn
    // out of order, with the wrong image or blending moves hundreds of values by tens of levels.
    EXPECT_EQ(differing, 0u) << "worst difference " << worst;
    EXPECT_LE(differing, lit / 200);
}

TEST(SpriteShape, ClearBorderScaleCoversEveryTexelBilinearSamplesReach)
{
    std::vector<uint8_t> alpha(16 * 16, 0);
    EXPECT_FLOAT_EQ(SpriteBatch::clearBorderScale(alpha.data(), 16, 16), 1.f / 256.f); // nothing shows
    alpha[8 * 16 + 8] = 1; // texel (8, 8): its samples reach from 7.5 to 9.5 texels, 1.5 from the centre
    EXPECT_NEAR(SpriteBatch::clearBorderScale(alpha.data(), 16, 16), 2.f * 1.5f / 16.f + 1.f / 256.f, 1e-6f);
    alpha[3 * 16 + 8] = 1; // texel (8, 3) in the same column: 4.5 above the centre
    EXPECT_NEAR(SpriteBatch::clearBorderScale(alpha.data(), 16, 16), 2.f * 5.5f / 16.f + 1.f / 256.f, 1e-6f);
    alpha[15 * 16 + 4] = 1; // a border texel: filtering wraps round, the whole square is kept
    EXPECT_FLOAT_EQ(SpriteBatch::clearBorderScale(alpha.data(), 16, 16), 1.f);
}

// Which particles the sprite batch takes under this view (160 x 160, 70 degrees, looking along +y): the rest
// are drawn as quads.
TEST_F(ParticlesGl, SpritesTakeOnlySquaresTheyDrawWhole)
{
    begin();
    glEnable(GL_TEXTURE_2D);
    SpriteBatch sprites;
    ASSERT_TRUE(sprites.begin()) << "this GL runs the sprite program";
    const struct {
        Vec3f centre;
        float size;
        bool taken;
    } cases[] = {
        {{0.f, 150.f, 0.f}, 5.f, true},       // in view
        {{-110.f, 150.f, 0.f}, 9.f, false},   // centre left of the window, edge in it
        {{0.f, 150.f, 108.f}, 9.f, false},    // centre above it
        {{0.f, -150.f, 0.f}, 5.f, false},     // behind the eye
        {{0.f, 0.5f, 0.f}, 0.1f, false},      // nearer than the near plane
        {{0.f, 200.f, 0.f}, 250.f, false},    // wider than the largest point
        {{0.f, 900.f, 0.f}, 2.f, false},      // under 2 pixels
    };
    for (const auto& c : cases)
        EXPECT_EQ(sprites.add(c.centre, c.size, 0.5f), c.taken) << c.centre.x << " " << c.centre.y << " " << c.centre.z;
    EXPECT_EQ(sprites.spriteCount(), 1u);
    sprites.flush();
    EXPECT_EQ(sprites.spriteCount(), 0u);

    // A skewed view, fog and a texture mode other than modulate each keep every particle a quad.
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glEnable(GL_FOG);
    EXPECT_FALSE(sprites.begin());
    glDisable(GL_FOG);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    EXPECT_FALSE(sprites.begin());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glMatrixMode(GL_MODELVIEW);
    glScalef(1.f, 2.f, 1.f);
    EXPECT_FALSE(sprites.begin());
    glDisable(GL_TEXTURE_2D);
}

// The mipmap level a sprite is drawn from, by GL's rule for a nearest mipmap filter: level 0 while magnified
// and up to a level of detail of 1/2, then the nearest level, the last one at most.
TEST(SpriteLevels, FollowTheNearestMipmapRule)
{
    const struct {
        float width;
        int level;
    } cases[] = {
        {200.f, 0}, // magnified
        {64.f, 0},  // one texel a pixel
        {46.f, 0},  // detail 0.48
        {44.f, 1},  // detail 0.54
        {23.f, 1},  // detail 1.48
        {21.f, 2},  // detail 1.61
        {2.f, 5},   // detail 5: the last of 6 levels
        {1.f, 5},   // detail 6, past the last level
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpriteBatch::levelFor(c.width, 64.f, 6), c.level) << c.width;
}

} // namespace
