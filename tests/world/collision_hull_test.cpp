// Collision hulls against an independent box-polygon overlap test, the exact floor cap, body prisms, and the
// face grid against a grid built by successive halving.
#include "core/gl_texture.h"
#include "world/collision_hull.h"
#include "world/face_grid.h"
#include "world/world_arrays.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Signed overlap margin of the box of half extents h centred on p against a convex polygon (or a convex
// solid given by its vertices) over a set of separating axes: > 0 overlap, < 0 apart; its size is how far
// p lies from the boundary of the set where they overlap (a lower bound when apart).
double satMargin(const Vec3d& p, const Vec3d& h, const std::vector<Vec3d>& verts, const std::vector<Vec3d>& axes)
{
    double worst = 1e300;
    for (Vec3d a : axes) {
        if (a.length() < 1e-9)
            continue;
        a = a.normalized();
        double lo = 1e300, hi = -1e300;
        for (const Vec3d& v : verts) {
            lo = std::min(lo, a.dot(v));
            hi = std::max(hi, a.dot(v));
        }
        const double c = a.dot(p), r = std::fabs(a.x) * h.x + std::fabs(a.y) * h.y + std::fabs(a.z) * h.z;
        worst = std::min(worst, std::min(c + r - lo, hi - (c - r)));
    }
    return worst;
}

// Axes that separate a box from a convex polygon: box faces, polygon normal, box edges x polygon edges.
std::vector<Vec3d> polygonAxes(const std::vector<Vec3d>& poly)
{
    const Vec3d e[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::vector<Vec3d> axes(e, e + 3);
    axes.push_back((poly[2] - poly[0]).cross(poly[1] - poly[0]));
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Vec3d edge = poly[(i + 1) % poly.size()] - poly[i];
        for (const Vec3d& b : e)
            axes.push_back(b.cross(edge));
    }
    return axes;
}

enum class Tilt { AxisX, AxisY, AxisZ, NoX, NoY, NoZ, General };

// A random convex polygon in a plane of the given kind, wound either way.
std::vector<Vec3d> randomPolygon(std::mt19937& rng, Tilt tilt)
{
    std::uniform_real_distribution<double> U(-1, 1), A(0, 6.283185307179586);
    const double k = A(rng), m = A(rng);
    Vec3d u, v;
    switch (tilt) {
    case Tilt::AxisZ: u = {1, 0, 0}; v = {0, 1, 0}; break;
    case Tilt::AxisY: u = {1, 0, 0}; v = {0, 0, 1}; break;
    case Tilt::AxisX: u = {0, 1, 0}; v = {0, 0, 1}; break;
    case Tilt::NoX: u = {1, 0, 0}; v = {0, std::cos(k), std::sin(k)}; break;
    case Tilt::NoY: u = {0, 1, 0}; v = {std::cos(k), 0, std::sin(k)}; break;
    case Tilt::NoZ: u = {0, 0, 1}; v = {std::cos(k), std::sin(k), 0}; break;
    case Tilt::General:
        u = Vec3d(std::cos(k), std::sin(k), 0.3 * U(rng)).normalized();
        v = u.cross(Vec3d(std::cos(m), std::sin(m), 1.5 + U(rng))).normalized();
        break;
    }
    const Vec3d o(std::round(200 * U(rng)), std::round(200 * U(rng)), std::round(200 * U(rng)));
    const int n = 3 + static_cast<int>(rng() % 6); // at most 8, which 0.3-radian spacing always allows
    // Vertices at least 0.3 radians apart: a sliver whose third point lies within 0.26 degrees of the first
    // edge's ray has no usable third point, and its normal falls back to (0, 0, 1).
    std::vector<double> angles;
    while (static_cast<int>(angles.size()) < n) {
        const double a = A(rng);
        bool spaced = true;
        for (double b : angles) {
            const double gap = std::fabs(a - b);
            spaced = spaced && std::min(gap, 6.283185307179586 - gap) >= 0.3;
        }
        if (spaced)
            angles.push_back(a);
    }
    std::sort(angles.begin(), angles.end());
    const double rx = 10 + 80 * (U(rng) + 1), ry = 10 + 80 * (U(rng) + 1);
    std::vector<Vec3d> poly;
    for (double a : angles)
        poly.push_back(o + u * (rx * std::cos(a)) + v * (ry * std::sin(a)));
    if (rng() % 2)
        std::reverse(poly.begin(), poly.end());
    return poly;
}

std::vector<Vec3d> vertsOf(const CollisionHull& h, std::size_t f)
{
    HullFace face = h.face(f);
    face.pop_back();
    return face;
}

} // namespace

TEST(CollisionHull, FloorCapHasTheExactOutlineAndNoZAxisFaces)
{
    const std::vector<Vec3d> floor{{0, 0, 0}, {0, 100, 0}, {100, 100, 0}, {100, 0, 0}};
    const CollisionHull h = buildFaceHull(floor, kHullBoxes[0]);
    const std::vector<Vec3d> cap{{-17, -17, 30}, {17, -17, 30},  {117, -17, 30}, {117, 83, 30},
                                 {117, 117, 30}, {17, 117, 30}, {-17, 117, 30}, {-17, 17, 30}};
    ASSERT_GE(h.faceCount(), 1u);
    EXPECT_EQ(vertsOf(h, 0), cap);
    EXPECT_EQ(h.face(0).back(), Vec3d(0, 0, 1));
    EXPECT_EQ(h.face(1).back(), Vec3d(0, 0, -1));
    // Caps, then the y and x axis faces (no z ones: the normal is exactly up), then 4 vertical edge faces.
    ASSERT_EQ(h.faceCount(), 10u);
    const Vec3d normals[] = {{0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(h.face(2 + i).back(), normals[i]) << i;
    for (std::size_t f = 6; f < 10; ++f)
        EXPECT_NEAR(h.face(f).back().z, 0, 1e-12) << f;
    EXPECT_EQ(h.mins, Vec3d(-17 - 60, -17 - 60, -30 - 60));
    EXPECT_EQ(h.maxs, Vec3d(117 + 60, 117 + 60, 30 + 60));
    EXPECT_EQ(h.sourcePoint, Vec3d(0, 0, 0));

    // A normal z of 0.999999 takes the caps and the z axis faces as well.
    const std::vector<Vec3d> tilted{{0, 0, 0}, {0, 100, 0}, {100, 100, 0.1414}, {100, 0, 0.1414}};
    const CollisionHull t = buildFaceHull(tilted, kHullBoxes[0]);
    const double nz = polygonNormal(tilted).z;
    ASSERT_TRUE(nz < 1 && nz > 1 - 0.00001);
    ASSERT_GE(t.faceCount(), 4u);
    EXPECT_EQ(t.face(2).back(), Vec3d(0, 0, -1));
    EXPECT_EQ(t.face(3).back(), Vec3d(0, 0, 1));

    // A repeated vertex changes nothing.
    const std::vector<Vec3d> repeated{{0, 0, 0}, {0, 100, 0}, {0, 100, 0}, {100, 100, 0}, {100, 0, 0}, {0, 0, 0}};
    const CollisionHull r = buildFaceHull(repeated, kHullBoxes[0]);
    ASSERT_EQ(r.faceCount(), h.faceCount());
    for (std::size_t f = 0; f < h.faceCount(); ++f)
        EXPECT_EQ(r.face(f), h.face(f));

    // Fewer than three distinct points: no solid.
    EXPECT_EQ(buildFaceHull({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, kHullBoxes[2]).faceCount(), 0u);
}

TEST(CollisionHull, PolygonNormalSkipsPointsOnTheFirstRay)
{
    // (2,0,0) lies on the ray from (0,0,0) through (1,0,0): the normal comes from (0,1,0).
    EXPECT_EQ(polygonNormal({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}}), Vec3d(0, 0, -1));
    // On the same line but behind the first point it counts (and gives a zero cross product here).
    EXPECT_EQ(polygonNormal({{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}}), Vec3d(0, 0, 0));
    EXPECT_EQ(polygonNormal({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}), Vec3d(0, 0, 1));
}

TEST(CollisionHull, ContainsMatchesSeparatingAxesOnRandomPolygons)
{
    std::mt19937 rng(1234);
    const Tilt tilts[] = {Tilt::AxisX, Tilt::AxisY, Tilt::AxisZ, Tilt::NoX, Tilt::NoY, Tilt::NoZ, Tilt::General};
    int inside = 0, outside = 0;
    for (int c = 0; c < 700; ++c) {
        const Tilt tilt = tilts[c % 7];
        const std::vector<Vec3d> poly = randomPolygon(rng, tilt);
        const Vec3d box = kHullBoxes[c % 3];
        const Vec3d half = box * 0.5;
        const CollisionHull hull = buildFaceHull(poly, box);
        const std::vector<Vec3d> axes = polygonAxes(poly);
        Vec3d lo = poly[0], hi = poly[0];
        for (const Vec3d& v : poly) {
            lo.set(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
            hi.set(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
        }
        std::uniform_real_distribution<double> X(lo.x - half.x - 8, hi.x + half.x + 8),
            Y(lo.y - half.y - 8, hi.y + half.y + 8), Z(lo.z - half.z - 8, hi.z + half.z + 8);
        for (int k = 0; k < 60; ++k) {
            const Vec3d p(X(rng), Y(rng), Z(rng));
            const double m = satMargin(p, half, poly, axes);
            if (std::fabs(m) <= 0.2)
                continue;
            (m > 0 ? inside : outside)++;
            ASSERT_EQ(hull.contains(p), m > 0) << "case " << c << " tilt " << static_cast<int>(tilt) << " point "
                                               << p.x << ' ' << p.y << ' ' << p.z << " margin " << m;
        }
    }
    EXPECT_GT(inside, 1000);
    EXPECT_GT(outside, 1000);
}

TEST(CollisionHull, BodyHullsCoverExactlyTheBoxesThatTouchThePrism)
{
    WorldMap world; // the constructor builds the four body sets
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> XY(-60, 60), Z(-75, 75);
    for (int other = 0; other < 2; ++other)
        for (int mover = 0; mover < 2; ++mover) {
            const auto& set = world.bodyHulls[static_cast<std::size_t>(other)][static_cast<std::size_t>(mover)];
            ASSERT_EQ(set.size(), 14u);
            const double half = other ? 19 : 30;
            std::vector<Vec3d> prism;
            std::vector<Vec3d> axes{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            for (int a = 0; a < 360; a += 30) {
                const float r0 = static_cast<float>(a * 3.1415927410125732 / 180);
                const float r1 = static_cast<float>((a + 30) * 3.1415927410125732 / 180);
                const Vec3d p0(17 * std::cos(r0), 17 * std::sin(r0), 0), p1(17 * std::cos(r1), 17 * std::sin(r1), 0);
                prism.push_back(p0 + Vec3d(0, 0, half));
                prism.push_back(p0 - Vec3d(0, 0, half));
                axes.push_back((p1 - p0).cross(Vec3d(0, 0, 1)));
            }
            const Vec3d box = mover ? kHullBoxes[1] : kHullBoxes[0];
            for (int k = 0; k < 1500; ++k) {
                const Vec3d p(XY(rng), XY(rng), Z(rng));
                const double m = satMargin(p, box * 0.5, prism, axes);
                if (std::fabs(m) <= 0.2)
                    continue;
                bool hit = false;
                for (const CollisionHull& h : set)
                    hit = hit || h.contains(p);
                ASSERT_EQ(hit, m > 0) << other << mover << " at " << p.x << ' ' << p.y << ' ' << p.z;
            }
        }
}

TEST(CollisionHull, TranslatedMovesPointsAndBoundsButNotNormals)
{
    WorldMap world;
    const CollisionHull& src = world.bodyHulls[0][0][3];
    const Vec3d off(100, -50, 7);
    const CollisionHull t = src.translated(off);
    ASSERT_EQ(t.faceCount(), src.faceCount());
    EXPECT_EQ(t.mins, src.mins + off);
    EXPECT_EQ(t.maxs, src.maxs + off);
    EXPECT_EQ(t.sourcePoint, src.sourcePoint + off);
    for (std::size_t f = 0; f < src.faceCount(); ++f) {
        const HullFace a = src.face(f), b = t.face(f);
        EXPECT_EQ(b.back(), a.back());
        for (std::size_t i = 0; i + 1 < a.size(); ++i)
            EXPECT_EQ(b[i], a[i] + off);
    }
}

TEST(CollisionHull, ContainsToleratesAFifthOfAUnitBelowTheTopFace)
{
    const CollisionHull h = buildFaceHull({{0, 0, 0}, {0, 100, 0}, {100, 100, 0}, {100, 0, 0}}, kHullBoxes[0]);
    EXPECT_FALSE(h.contains({50, 50, 30 - 0.05}));
    EXPECT_TRUE(h.contains({50, 50, 30 - 0.2}));
    EXPECT_FALSE(h.contains({50, 50, 30.5}));
    const Vec3d out = h.pushOut({50, 50, 12});
    EXPECT_NEAR(out.z, 30.1, 1e-9);
    EXPECT_FALSE(h.contains(out));
}

// ---- face grid ----

namespace {

std::vector<std::unique_ptr<WorldSurface>> makeSurfaces(const std::vector<std::vector<Vec3f>>& polys)
{
    std::vector<std::unique_ptr<WorldSurface>> out;
    for (const auto& p : polys) {
        auto s = std::make_unique<WorldSurface>();
        s->firstVertex = static_cast<int>(g_worldVertices.count());
        s->vertexCount = static_cast<int>(p.size());
        for (const Vec3f& v : p)
            g_worldVertices.push(v);
        out.push_back(std::move(s));
    }
    return out;
}

// Membership by successive halving from one cube of top cells, as the cells were first defined.
std::vector<std::vector<WorldSurface*>> halvingGrid(const std::vector<std::unique_ptr<WorldSurface>>& surfaces,
                                                    const FaceGrid& g)
{
    struct Box { Vec3d lo, hi; };
    std::vector<std::pair<WorldSurface*, Box>> cands;
    for (const auto& s : surfaces) {
        if (!s->collidable || s->vertexCount < 3)
            continue;
        Box b{Vec3d(1e300, 1e300, 1e300), Vec3d(-1e300, -1e300, -1e300)};
        for (int i = 0; i < s->vertexCount; ++i) {
            const Vec3f v = g_worldVertices.vertex(static_cast<std::size_t>(s->firstVertex + i));
            b.lo.set(std::min(b.lo.x, double(v.x)), std::min(b.lo.y, double(v.y)), std::min(b.lo.z, double(v.z)));
            b.hi.set(std::max(b.hi.x, double(v.x)), std::max(b.hi.y, double(v.y)), std::max(b.hi.z, double(v.z)));
        }
        cands.push_back({s.get(), b});
    }
    const double cs = g.cellSize;
    int n = 1;
    std::vector<std::vector<int>> level(1);
    for (std::size_t i = 0; i < cands.size(); ++i)
        level[0].push_back(static_cast<int>(i));
    for (int edgeCells = g.top; edgeCells > 1; edgeCells /= 2) {
        const int m = n * 2;
        const double edge = cs * edgeCells / 2;
        std::vector<std::vector<int>> next(static_cast<std::size_t>(m * m * m));
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j)
                for (int k = 0; k < m; ++k) {
                    const Vec3d lo = g.origin + Vec3d(i * edge - cs, j * edge - cs, k * edge - cs);
                    const Vec3d hi = g.origin + Vec3d((i + 1) * edge + cs, (j + 1) * edge + cs, (k + 1) * edge + cs);
                    for (int c : level[static_cast<std::size_t>(((i / 2) * n + j / 2) * n + k / 2)]) {
                        const Box& b = cands[static_cast<std::size_t>(c)].second;
                        if (b.lo.x <= hi.x && b.hi.x >= lo.x && b.lo.y <= hi.y && b.hi.y >= lo.y && b.lo.z <= hi.z && b.hi.z >= lo.z)
                            next[static_cast<std::size_t>((i * m + j) * m + k)].push_back(c);
                    }
                }
        level.swap(next);
        n = m;
    }
    std::vector<std::vector<WorldSurface*>> out(static_cast<std::size_t>(g.dims[0] * g.dims[1] * g.dims[2]));
    for (int i = 0; i < g.dims[0]; ++i)
        for (int j = 0; j < g.dims[1]; ++j)
            for (int k = 0; k < g.dims[2]; ++k)
                for (int c : level[static_cast<std::size_t>((i * n + j) * n + k)])
                    out[static_cast<std::size_t>((i * g.dims[1] + j) * g.dims[2] + k)].push_back(cands[static_cast<std::size_t>(c)].first);
    return out;
}

} // namespace

TEST(FaceGrid, DirectBuildEqualsTheHalvingBuildOnRandomSurfaces)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 12; ++round) {
        std::uniform_real_distribution<float> P(-300, 300 + 200.0f * round), S(0, 150);
        std::vector<std::vector<Vec3f>> polys;
        const int count = 20 + static_cast<int>(rng() % 60);
        for (int i = 0; i < count; ++i) {
            const Vec3f a(std::round(P(rng)), std::round(P(rng)), std::round(P(rng) / 3));
            const Vec3f b = a + Vec3f(std::round(S(rng)), 0, std::round(S(rng) / 2)), c = a + Vec3f(0, std::round(S(rng)), 0);
            polys.push_back({a, b, c});
        }
        auto surfaces = makeSurfaces(polys);
        for (auto& s : surfaces)
            s->collidable = rng() % 5 ? 1 : 0;
        const FaceGrid g(surfaces, 100);
        const auto expected = halvingGrid(surfaces, g);
        for (int i = 0; i < g.dims[0]; ++i)
            for (int j = 0; j < g.dims[1]; ++j)
                for (int k = 0; k < g.dims[2]; ++k) {
                    const auto* cell = g.cell(i, j, k);
                    const auto& want = expected[static_cast<std::size_t>((i * g.dims[1] + j) * g.dims[2] + k)];
                    EXPECT_EQ(cell ? *cell : std::vector<WorldSurface*>{}, want) << round << ": " << i << ' ' << j << ' ' << k;
                }
    }
}

TEST(FaceGrid, SizesLookupsAndHostileBounds)
{
    // Extent 250: top 4, three cells on x.
    auto surfaces = makeSurfaces({{{0, 0, 0}, {250, 0, 0}, {0, 50, 0}}});
    FaceGrid g(surfaces, 100);
    EXPECT_EQ(g.top, 4);
    EXPECT_EQ(g.dims[0], 3);
    EXPECT_EQ(g.dims[1], 1);
    EXPECT_EQ(g.cellAt({-150, 10, 0}), nullptr); // no in-range lookup yet
    const auto* first = g.cellAt({-50, 10, 0});   // truncation toward zero: cell 0
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, g.cell(0, 0, 0));
    EXPECT_EQ(g.cellAt({-150, 10, 0}), first); // out of range: the previous cell
    const float nan = std::nanf("");
    EXPECT_EQ(g.cellAt({nan, 0, 0}), first);
    EXPECT_EQ(g.cellAt({1e30f, 0, 0}), first);

    // No surface with three vertices: no bounds, no cells, lookups see nothing.
    auto none = makeSurfaces({{{0, 0, 0}, {1, 1, 1}}});
    FaceGrid empty(none, 100);
    EXPECT_FALSE(empty.hasBounds);
    EXPECT_EQ(empty.cellAt({0, 0, 0}), nullptr);
    std::vector<std::unique_ptr<WorldSurface>> nothing;
    EXPECT_EQ(FaceGrid(nothing, 100).cellAt({0, 0, 0}), nullptr);

    // A stray vertex far away and a NaN vertex: coordinates are bounded, only cells with faces are stored.
    auto stray = makeSurfaces({{{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, {{1e9f, 1e9f, 1e9f}, {1e9f, 1e9f + 64, 1e9f}, {1e9f, 1e9f, 1e9f + 64}},
                               {{nan, 0, 0}, {0, 0, 0}, {0, 0, 10}}});
    FaceGrid far(stray, 100);
    EXPECT_LE(far.dims[0], static_cast<int>(2 * FaceGrid::kCoordinateLimit / 100) + 1);
    EXPECT_LT(far.storedCells(), 20000u);
    EXPECT_NE(far.cellAt({50, 50, 0}), nullptr);
}

TEST(SlideAndStep, ThreeHitsStopShortOfTheThirdContact)
{
    const Vec3d box = kHullBoxes[2];
    const CollisionHull floor = buildFaceHull({{0, 0, 0}, {0, 200, 0}, {200, 200, 0}, {200, 0, 0}}, box);
    const CollisionHull wallX = buildFaceHull({{100, 0, 0}, {100, 200, 0}, {100, 200, 100}, {100, 0, 100}}, box);
    const CollisionHull wallY = buildFaceHull({{0, 100, 0}, {0, 100, 100}, {200, 100, 100}, {200, 100, 0}}, box);
    const std::vector<const CollisionHull*> hulls{&floor, &wallX, &wallY};
    bool ground, ceiling, stepped;
    Vec3d target(150, 150, -20);
    EXPECT_TRUE(slideAndStep(hulls, ground, ceiling, stepped, {50, 50, 5.1}, target));
    EXPECT_TRUE(ground);
    EXPECT_FALSE(ceiling);
    EXPECT_NEAR(target.x, 94.9, 1e-6);
    EXPECT_NEAR(target.y, 94.9, 1e-6);
    EXPECT_NEAR(target.z, 5.1, 1e-6);

    // Nothing in the way: the target is kept and nothing is flagged; a zero move hits nothing.
    Vec3d free(60, 50, 50);
    EXPECT_FALSE(slideAndStep(hulls, ground, ceiling, stepped, {50, 50, 50}, free));
    EXPECT_EQ(free, Vec3d(60, 50, 50));
    Vec3d still(50, 50, 5.1);
    EXPECT_FALSE(slideAndStep(hulls, ground, ceiling, stepped, {50, 50, 5.1}, still));
    // A move across the small box's thin bounds (margin 10) between two 33-unit samples is still caught.
    Vec3d through(117, 50, 50); // samples at x = 84 and 117, both outside the bounds 85..115
    EXPECT_TRUE(slideAndStep({&wallX}, ground, ceiling, stepped, {84, 50, 50}, through));
    EXPECT_NEAR(through.x, 94.9, 1e-6);
}

TEST(FaceGrid, FarApartFacesKeepOnlyTheirCellsWithTheSameMembers)
{
    // A cluster near the origin, alone and then with one face 60,000 units away: the second grid's box is
    // mostly empty, so only occupied cells are stored, and the cluster's cells must list the same members.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> P(0, 1500), S(10, 150);
    std::vector<std::vector<Vec3f>> polys{{{0, 0, 0}, {40, 0, 0}, {0, 40, 0}}};
    for (int i = 0; i < 150; ++i) {
        const Vec3f a(std::round(P(rng)), std::round(P(rng)), std::round(P(rng) / 4));
        polys.push_back({a, a + Vec3f(std::round(S(rng)), 0, std::round(S(rng) / 2)), a + Vec3f(0, std::round(S(rng)), 0)});
    }
    auto near = makeSurfaces(polys);
    polys.push_back({{60000, 60000, 60000}, {60050, 60000, 60000}, {60000, 60050, 60000}});
    auto all = makeSurfaces(polys);
    const FaceGrid alone(near, 100), spread(all, 100);
    ASSERT_EQ(spread.origin, alone.origin);
    EXPECT_LT(spread.storageBytes(), 64u * spread.storedEntries() + (1u << 20));
    std::size_t cells = 0;
    for (int i = 0; i < alone.dims[0]; ++i)
        for (int j = 0; j < alone.dims[1]; ++j)
            for (int k = 0; k < alone.dims[2]; ++k) {
                const FaceGrid::Cell* a = alone.cell(i, j, k);
                const FaceGrid::Cell* b = spread.cell(i, j, k);
                ASSERT_EQ(a == nullptr, b == nullptr) << i << ' ' << j << ' ' << k;
                if (!a)
                    continue;
                ++cells;
                std::vector<std::ptrdiff_t> ia, ib;
                for (WorldSurface* s : *a)
                    ia.push_back(std::find_if(near.begin(), near.end(), [&](const auto& p) { return p.get() == s; }) - near.begin());
                for (WorldSurface* s : *b)
                    ib.push_back(std::find_if(all.begin(), all.end(), [&](const auto& p) { return p.get() == s; }) - all.begin());
                EXPECT_EQ(ia, ib) << i << ' ' << j << ' ' << k;
            }
    EXPECT_GT(cells, 1000u); // enough cells that the lookup table grew several times
    // Beyond the cluster's own box the wider grid adds one layer of cells, and 27 around the far face.
    EXPECT_GT(spread.storedCells(), cells + 27);
    const FaceGrid::Cell* far = spread.cellNear({60010, 60010, 60000});
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(std::vector<WorldSurface*>(*far), std::vector<WorldSurface*>{all.back().get()});
    EXPECT_EQ(spread.cellNear({30000, 30000, 30000}), nullptr);
}

TEST(FaceGrid, AFaceOverManyCellsIsStoredOnce)
{
    // Two level squares 20,000 units across, 300 apart: every cell lists one of them (or both where their
    // grown boxes meet), so neighbouring cells share their lists and the grid costs its lookup table, not an
    // entry per cell and square.
    auto surfaces = makeSurfaces({{{0, 0, 0}, {0, 20000, 0}, {20000, 20000, 0}, {20000, 0, 0}},
                                  {{0, 0, 300}, {0, 20000, 300}, {20000, 20000, 300}, {20000, 0, 300}}});
    const FaceGrid g(surfaces, 100);
    const std::size_t box = std::size_t(g.dims[0]) * g.dims[1] * g.dims[2];
    EXPECT_EQ(g.storedEntries(), 201u * 201 * (2 + 3)); // the lower square in two layers of cells, the upper in three
    EXPECT_LT(g.storageBytes(), box * sizeof(uint32_t) + 4096);
    EXPECT_EQ(std::vector<WorldSurface*>(*g.cell(7, 9, 0)), std::vector<WorldSurface*>{surfaces[0].get()});
    EXPECT_EQ(std::vector<WorldSurface*>(*g.cell(150, 3, 3)), std::vector<WorldSurface*>{surfaces[1].get()});
    EXPECT_EQ(g.cell(150, 3, 3), g.cell(0, 200, 3));
}
