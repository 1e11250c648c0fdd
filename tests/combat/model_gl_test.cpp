// Studio models drawn by OpenGL (Xvfb / Mesa): a posed model covers pixels, its mirror covers the
// mirrored ones. With VT_MODEL_SHOTS set to a folder, also writes one picture per outfit family.
#include "core/outfit_list.h"
#include "tests/combat/model_test_support.h"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr int kSize = 200;
// The clear colour. `coverage` turns it into bytes with rounding: 0.2 gives 51, 0.8 gives 204 and
// 0.3 gives 77.
const float kClear[3] = {0.2f, 0.8f, 0.3f};

// Each test gets its own borderless window, and its GL context is made current before anything is
// drawn.
class ModelGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<sf::RenderWindow>(sf::VideoMode(kSize, kSize), "models", sf::Style::None);
        ASSERT_TRUE(window->setActive(true));
        // The texture uploader is reset again in TearDown, so later tests start from the default
        // uploader rather than one installed elsewhere.
        setTextureUploader(nullptr); // real GL textures
    }
    void TearDown() override { setTextureUploader(nullptr); }

    // Writes the description into the scratch folder "gl", which is emptied on every call, and
    // loads it back with pose correction off.
    Model_MDL load(const studio::Model& desc)
    {
        Model_MDL m;
        m.load(writeModel(desc, "gl"), false);
        return m;
    }

    // Orthographic view of +-60 units; `side` looks along +y (x right, z up), else down from above.
    void begin(bool side)
    {
        glViewport(0, 0, kSize, kSize);
        glClearColor(kClear[0], kClear[1], kClear[2], 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-60, 60, -60, 60, -300, 300);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Rotating -90 degrees about x sends world z to screen up and world +y into the screen.
        // The translation is applied to vertices first and lowers them by 40: a figure standing
        // from z 0 to 76 lands at -40..36, inside the ±60 view.
        if (side) {
            glRotatef(-90, 1, 0, 0);
            glTranslatef(0, 0, -40);
        }
        glEnable(GL_DEPTH_TEST);
        // With culling on, GL discards the faces it counts as front under its default
        // counter-clockwise winding.
        glCullFace(GL_FRONT);
        glEnable(GL_CULL_FACE);
    }

    // Covered pixels (not the clear colour), row 0 at the bottom.
    std::vector<bool> coverage()
    {
        std::vector<uint8_t> px(size_t(kSize) * kSize * 3);
        // Packing alignment 1 keeps the rows tightly packed, with no padding, so pixel i sits at
        // byte i * 3.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        std::vector<bool> out(size_t(kSize) * kSize);
        // A pixel counts as covered when any channel is more than 2 levels from the rounded clear
        // byte. The margin absorbs rounding in the read-back colour.
        for (size_t i = 0; i < out.size(); ++i)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(px[i * 3 + size_t(c)]) - int(kClear[c] * 255 + 0.5f)) > 2)
                    out[i] = true;
        return out;
    }

    // Holds the GL context that every draw and read in the fixture uses.
    std::unique_ptr<sf::RenderWindow> window;
};

int count(const std::vector<bool>& v)
{
    int n = 0;
    for (bool b : v)
        n += b;
    return n;
}

// Linear search by label. It returns -1 when no sequence matches, which the mirror test asserts
// against.
int sequenceIndex(const Model_MDL& m, const std::string& label)
{
    for (size_t i = 0; i < m.data()->sequences.size(); ++i)
        if (m.data()->sequences[i].label == label)
            return int(i);
    return -1;
}

} // namespace

TEST_F(ModelGl, APosedOutfitCoversPixelsThatFollowThePose)
{
    Model_MDL m = load(studio::outfitModel(0));
    // The second argument is the layer. It matches the indices of `layerSequence` and `layerFrame`
    // used further down.
    m.setSequenceByName("idle1", 0);
    m.setSequenceByName("ref_aim_rifle", 1);
    begin(true);
    m.drawPlayer(2);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const auto standing = coverage();
    EXPECT_GT(count(standing), 1500); // a standing figure of about 76 units in a 120-unit view

    // Mode 5 poses without drawing.
    begin(true);
    m.drawPlayer(5);
    EXPECT_EQ(count(coverage()), 0);

    // Lying dead on the last frame of a death: a lower, different silhouette.
    m.setSequenceByName("death1", 0);
    m.setSequenceByName("death1", 1);
    // Both layers are put on the last frame of layer 0's sequence: a sequence of n frames goes to
    // frame n - 1.
    m.layerFrame[0] = m.layerFrame[1] = float(m.frameCount(m.layerSequence[0]) - 1);
    begin(true);
    m.drawPlayer(2);
    const auto dead = coverage();
    // Rows are counted from the bottom, so the largest covered y is the top of the silhouette.
    int topStanding = 0, topDead = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            if (standing[size_t(y * kSize + x)])
                topStanding = std::max(topStanding, y);
            if (dead[size_t(y * kSize + x)])
                topDead = std::max(topDead, y);
        }
    EXPECT_GT(count(dead), 500);
    // 30 rows is about 18 units at 0.6 units per pixel.
    EXPECT_LT(topDead, topStanding - 30);
}

TEST_F(ModelGl, TheMirroredModelCoversTheMirroredPixels)
{
    Model_MDL m = load(studio::outfitModel(3));
    // The sequence index is set directly rather than by name.
    m.currentSequence = sequenceIndex(m, "ref_aim_onehanded"); // the right arm reaches out alone
    ASSERT_GE(m.currentSequence, 0);
    // Top view: no rotation, so the camera looks down -z with x to the right and world y up the
    // screen.
    begin(false);
    m.draw();
    const auto right = coverage();
    // With `droitier` cleared, the same pose is drawn again for comparison with the first picture.
    m.droitier = false;
    begin(false);
    m.draw();
    const auto left = coverage();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    ASSERT_GT(count(right), 800);
    // Row y is compared with row kSize-1-y, a flip across world y = 0. With the minimum of 800
    // covered pixels, fewer than 16 mismatches are allowed and more than 40 asymmetric pixels are
    // required.
    int mismatched = 0, asymmetric = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            mismatched += right[size_t(y * kSize + x)] != left[size_t((kSize - 1 - y) * kSize + x)];
            // Comparing the first picture with its own flip shows that the mirror comparison above
            // is not passing trivially.
            asymmetric += right[size_t(y * kSize + x)] != right[size_t((kSize - 1 - y) * kSize + x)];
        }
    EXPECT_LT(mismatched, count(right) / 50); // mirrored within rounding at the edges
    EXPECT_GT(asymmetric, count(right) / 20); // and the pose itself is not symmetric
}

// One picture per outfit family, each outfit holding a weapon, for the notes.
TEST_F(ModelGl, FamilyPictures)
{
    const char* dir = std::getenv("VT_MODEL_SHOTS");
    // Without the folder the test is skipped, so normal runs write no files.
    if (!dir)
        GTEST_SKIP() << "VT_MODEL_SHOTS not set";
    const int W = 960, H = 360;
    // The fixture's 200 x 200 window is replaced with a wider one; assigning to the unique_ptr
    // destroys the old window.
    window = std::make_unique<sf::RenderWindow>(sf::VideoMode(W, H), "models", sf::Style::None);
    ASSERT_TRUE(window->setActive(true));
    struct Family {
        const char* name;
        int first, count;
    };
    // Each family is a run of outfit indices: 0..6, 7..13 and 14..21.
    const Family families[] = {{"equipe1", 0, 7}, {"equipe2", 7, 7}, {"special", 14, 8}};
    const auto& names = studio::weaponNames();
    for (const Family& f : families) {
        glViewport(0, 0, W, H);
        glClearColor(0.45f, 0.55f, 0.65f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(40, double(W) / H, 10, 2000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // The eye is 230 units in front along -y and 70 units up, aimed at a point 38 units up,
        // about mid-height of the figures.
        gluLookAt(0, -230, 70, 0, 0, 38, 0, 0, 1);
        glEnable(GL_DEPTH_TEST);
        glCullFace(GL_FRONT);
        glEnable(GL_CULL_FACE);
        std::vector<Model_MDL> keep;
        for (int i = 0; i < f.count; ++i) {
            const int o = f.first + i;
            Model_MDL body;
            body.load(writeModel(studio::outfitModel(o), std::string("shot") + std::to_string(o)),
                      kOutfits[o].poseCorrection);
            // Spreads the weapons over the 24 indices. For example, outfit 7 gives 35 % 24 = 11,
            // and 11 / 4 = 2 picks "_carbine". w / 4 runs 0..5, matching the six suffixes.
            const int w = (o * 5) % 24;
            Model_MDL gun;
            gun.load(writeModel(studio::weaponExtModel(w, names[size_t(w)]), std::string("gun") + std::to_string(o)),
                     false);
            gun.kind = 1;
            // Skin family 0 is used for team-1 outfits and 1 for the rest.
            body.selectSkinFamily(isTeam1Skin(o) ? 0 : 1);
            const char* suffixes[] = {"_onehanded", "_m249", "_carbine", "_carbine", "_rifle", "_rifle"};
            // Every third figure runs and the others idle; odd figures shoot and even ones aim.
            body.setSequenceByName(i % 3 == 2 ? "run" : "idle1", 0);
            body.setSequenceByName(std::string(i % 2 ? "ref_shoot" : "ref_aim") + suffixes[w / 4], 1);
            body.layerFrame[0] = 4;
            body.layerFrame[1] = 2;
            // Figures stand 40 units apart, centred on x = 0. Seven figures span -120..120, eight
            // span -140..140.
            body.origin = {(float(i) - (f.count - 1) / 2.f) * 40.f, 0, 0};
            // The second angle cycles through 45, 60 and 75.
            body.angles = {0, 45.f + 15.f * float(i % 3), 0};
            body.drawPlayer(2);
            // The gun is drawn after the body because it copies the hand matrix that the body's
            // draw leaves, along with the body's origin and angles.
            gun.handMatrix = body.handMatrix;
            gun.origin = body.origin;
            gun.angles = body.angles;
            gun.drawPlayer(2);
        }
        std::vector<uint8_t> px(size_t(W) * H * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        std::vector<uint8_t> flipped(px.size());
        // glReadPixels returns the bottom row first, while the image expects the top row first, so
        // the rows are reversed.
        for (int y = 0; y < H; ++y)
            std::copy_n(px.begin() + ptrdiff_t(y) * W * 4, W * 4, flipped.begin() + ptrdiff_t(H - 1 - y) * W * 4);
        sf::Image img;
        img.create(W, H, flipped.data());
        EXPECT_TRUE(img.saveToFile(std::string(dir) + "/models-" + f.name + ".png"));
    }
}
