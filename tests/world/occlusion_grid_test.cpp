// The depth grid that leaves hidden faces out of the world draw, on a 64 x 64 window whose clip space is
// the world (identity matrix): which faces it calls hidden behind a slanted one, near its edges and when a
// face is too small to hold a pixel centre.
#include "world/occlusion_grid.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kSize = 64;

// A window point (pixels) at depth z, as x y z of clip space.
std::vector<float> windowQuad(float x0, float y0, float x1, float y1, float (*depth)(float x))
{
    std::vector<float> out;
    const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    for (int k = 0; k < 4; ++k) {
        out.push_back(xs[k] / kSize * 2 - 1);
        out.push_back(ys[k] / kSize * 2 - 1);
        out.push_back(depth(xs[k]));
    }
    return out;
}

struct Grid {
    OcclusionGrid grid;
    Grid()
    {
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const int viewport[4] = {0, 0, kSize, kSize};
        grid.begin(identity, viewport, 0);
    }
    void add(const std::vector<float>& xyz)
    {
        OcclusionGrid::Vertex v[4];
        ASSERT_TRUE(grid.project(xyz.data(), 4, v));
        grid.add(v, 4, 0, grid.pixelError(3, 1));
    }
    bool hidden(const std::vector<float>& xyz, int count = 4)
    {
        std::vector<OcclusionGrid::Vertex> v(static_cast<std::size_t>(count));
        EXPECT_TRUE(grid.project(xyz.data(), count, v.data()));
        return grid.hidden(v.data(), count, grid.pixelError(3, 1));
    }
};

// Depth rising from 0.4 at the left of the window to 0.6 at its right.
float slope(float x) { return 0.4f + 0.2f * x / kSize; }

} // namespace

TEST(OcclusionGrid, FacesBehindASlantedFaceAtEveryPixelAreHiddenOthersAreNot)
{
    Grid g;
    g.add(windowQuad(4, 4, 60, 60, slope));
    struct Case {
        const char* what;
        float x0, x1;
        float (*depth)(float);
        bool hidden;
    } cases[] = {
        {"parallel, a little behind", 10, 50, [](float x) { return slope(x) + 5e-4f; }, true},
        {"parallel, a little in front", 10, 50, [](float x) { return slope(x) - 2e-5f; }, false},
        // Each face's depth may be off the GL's by its slope times the transform's error (about 6.5e-5 here).
        {"parallel, behind by less than both faces' depth error", 10, 50, [](float x) { return slope(x) + 8e-5f; }, false},
        // Flat at 0.5: behind the slanted face left of the middle, in front of it right of the middle.
        {"flat, left half", 8, 28, [](float) { return 0.5f; }, true},
        {"flat, across the middle", 20, 44, [](float) { return 0.5f; }, false},
        {"reaching past its edge", 40, 62, [](float x) { return slope(x) + 0.05f; }, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g.hidden(windowQuad(c.x0, 10, c.x1, 50, c.depth)), c.hidden) << c.what;
}

TEST(OcclusionGrid, AFaceWithoutAPixelCentreIsHiddenEvenWithNothingDrawn)
{
    Grid g;
    auto flat = [](float) { return 0.5f; };
    EXPECT_TRUE(g.hidden(windowQuad(10.7f, 20.7f, 11.1f, 21.1f, flat))) << "between the centres";
    EXPECT_FALSE(g.hidden(windowQuad(10.3f, 20.3f, 10.7f, 20.7f, flat))) << "around the centre (10.5, 20.5)";
    // A sliver along a row of centres, thinner than the sub-pixel margin, may still own them.
    EXPECT_FALSE(g.hidden(windowQuad(5, 30.49f, 40, 30.52f, flat)));

    // A face of less than a pixel's area still hides what lies behind the centres it holds.
    const auto behind = windowQuad(10.3f, 40.35f, 11.7f, 40.65f, flat);
    EXPECT_FALSE(g.hidden(behind));
    g.add(windowQuad(10.2f, 40.3f, 11.8f, 40.7f, [](float) { return 0.3f; }));
    EXPECT_TRUE(g.hidden(behind));
}
