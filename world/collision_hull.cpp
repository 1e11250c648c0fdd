// Building collision hulls (face expanded by a box) and the segment, point and sweep tests on them.
#include "world/collision_hull.h"

#include <array>
#include <cmath>

namespace {

// Tolerance shared by the normal-component tests of the cap and edge builders and by the
// collinearity test in polygonNormal.
constexpr double kEps = 0.00001;

// Offset signs of the eight box corners (x, y, z), numbered as the cap and edge tables use them.
constexpr int kCornerSign[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                   {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};

// Index of the table row with exactly these signs. Every combination of ±1 is a row, so 0 comes
// back for a missing row only when a sign is some other value. Example: (1, 1, -1) gives 2.
int cornerWithSigns(int sx, int sy, int sz)
{
    for (int k = 0; k < 8; ++k)
        if (kCornerSign[k][0] == sx && kCornerSign[k][1] == sy && kCornerSign[k][2] == sz)
            return k;
    return 0;
}

// The polygon and the box whose corners the faces are made of.
struct HullBuilder {
    // Distinct polygon vertices, held by reference: the builder must not outlive the vector that
    // buildFaceHull passes in.
    const std::vector<Vec3d>& p;
    Vec3d half;
    CollisionHull& hull;
    // Scratch face reused for every face: corners are pushed, then finish() appends the normal and
    // clears it.
    std::vector<Vec3d> face;

    // Vertex i moved to corner k of a box centred on it. Example: vertex (0, 0, 0), half (2, 3, 4)
    // and k = 6 give (2, 3, 4).
    Vec3d corner(int i, int k) const
    {
        const Vec3d& v = p[static_cast<std::size_t>(i)];
        return {kCornerSign[k][0] < 0 ? v.x - half.x : v.x + half.x, kCornerSign[k][1] < 0 ? v.y - half.y : v.y + half.y,
                kCornerSign[k][2] < 0 ? v.z - half.z : v.z + half.z};
    }
    // Neighbour index around the polygon, wrapping at both ends; d > 0 steps forward. With four
    // vertices, next(3, 1) is 0 and next(0, -1) is 3.
    int next(int i, int d) const
    {
        const int t = static_cast<int>(p.size());
        return d > 0 ? (i + 1 == t ? 0 : i + 1) : (i == 0 ? t - 1 : i - 1);
    }
    // Corner k of the vertices from a to b stepping by d, both ends included unless dropped.
    void chain(int a, int b, int k, int d, bool withoutFirst = false, bool withoutLast = false)
    {
        // A chain of one vertex adds its corner whatever the drop flags say.
        if (a == b) {
            face.push_back(corner(a, k));
            return;
        }
        // The loop ends only on reaching b, so b must be a valid index; it wraps through next()
        // and visits each vertex at most once.
        for (int i = a;; i = next(i, d)) {
            if (!((i == a && withoutFirst) || (i == b && withoutLast)))
                face.push_back(corner(i, k));
            if (i == b)
                break;
        }
    }
    // Each stored face is its corners followed by its normal as the last element; the segment
    // tests read the normal from there.
    void finish(const Vec3d& normal)
    {
        face.push_back(normal);
        hull.addFace(face.data(), face.size());
        face.clear();
    }
};

} // namespace

// Takes faces already in the corners-then-normal layout and widens the bounds by margin.
CollisionHull::CollisionHull(const std::vector<HullFace>& faces, double margin, const Vec3d& sp, const Vec3d& sn,
                             const Vec3d& box)
    : sourcePoint(sp), sourceNormal(sn), boxSize(box)
{
    for (const HullFace& f : faces)
        addFace(f.data(), f.size());
    computeBounds(margin);
}

// faceEnds_ holds running end offsets: face f spans from the previous entry (0 for the first face)
// to its own. Example: faces of 5 and 4 elements give ends 5 and 9.
void CollisionHull::addFace(const Vec3d* e, std::size_t count)
{
    elements_.insert(elements_.end(), e, e + count);
    faceEnds_.push_back(static_cast<uint32_t>(elements_.size()));
}

void CollisionHull::computeBounds(double margin)
{
    // A hull with no faces leaves mins and maxs unchanged.
    if (faceEnds_.empty())
        return;
    mins = maxs = elements_[0];
    for (std::size_t f = 0; f < faceCount(); ++f) {
        const Vec3d* v = faceData(f);
        // i + 1 < size skips the trailing normal, so it never enlarges the bounds.
        for (std::size_t i = 0; i + 1 < faceSize(f); ++i) {
            mins.set(std::min(mins.x, v[i].x), std::min(mins.y, v[i].y), std::min(mins.z, v[i].z));
            maxs.set(std::max(maxs.x, v[i].x), std::max(maxs.y, v[i].y), std::max(maxs.z, v[i].z));
        }
    }
    // The margin widens the bounds on every side; buildFaceHull passes the box height.
    mins -= Vec3d(margin, margin, margin);
    maxs += Vec3d(margin, margin, margin);
}

CollisionHull CollisionHull::translated(const Vec3d& offset) const
{
    CollisionHull h;
    h.assignTranslated(*this, offset);
    return h;
}

void CollisionHull::assignTranslated(const CollisionHull& src, const Vec3d& offset)
{
    // Copies the layout, then shifts only the corners; normals stay as they are, since a
    // translation does not turn faces.
    elements_.assign(src.elements_.begin(), src.elements_.end());
    faceEnds_.assign(src.faceEnds_.begin(), src.faceEnds_.end());
    for (std::size_t f = 0; f < faceCount(); ++f) {
        Vec3d* v = elements_.data() + faceStart(f);
        for (std::size_t i = 0; i + 1 < faceSize(f); ++i)
            v[i] += offset;
    }
    sourcePoint = src.sourcePoint + offset;
    // Bounds are shifted rather than recomputed, which keeps the source's margin.
    mins = src.mins + offset;
    maxs = src.maxs + offset;
    sourceNormal = src.sourceNormal;
    boxSize = src.boxSize;
}

// Takes the first three points that are pairwise distinct and do not point the same way from the
// first pick, then crosses them. Example: (0,0,0), (1,0,0), (0,1,0) give (0,1,0)×(1,0,0) =
// (0,0,-1), so counter-clockwise order seen from +z yields a downward normal.
Vec3d polygonNormal(const Vec3d* pts, std::size_t count)
{
    Vec3d picked[3];
    int n = 0;
    for (std::size_t i = 0; i < count && n < 3; ++i) {
        const Vec3d& q = pts[i];
        bool skip = false;
        for (int k = 0; k < n && !skip; ++k)
            skip = picked[k] == q;
        if (!skip && n >= 2) {
            const Vec3d u = (q - picked[0]).normalized();
            for (int k = 1; k < n && !skip; ++k)
                skip = u.dot((picked[k] - picked[0]).normalized()) > 1 - kEps;
        }
        if (!skip)
            picked[n++] = q;
    }
    // With fewer than three usable points the result is straight up.
    if (n < 3)
        return {0, 0, 1};
    return (picked[2] - picked[0]).cross(picked[1] - picked[0]).normalized();
}

namespace {

// The polygon's points without repeats, in their first order.
std::vector<Vec3d> distinctPoints(const std::vector<Vec3d>& polygon)
{
    // Keeps the first occurrence of each point by exact equality; the cost grows with the square
    // of the vertex count.
    std::vector<Vec3d> p;
    p.reserve(polygon.size());
    for (const Vec3d& v : polygon) {
        bool seen = false;
        for (const Vec3d& k : p)
            seen = seen || k == v;
        if (!seen)
            p.push_back(v);
    }
    return p;
}

// Indexes of the first vertex lowest and highest on each axis.
struct Extremes {
    int minX = 0, maxX = 0, minY = 0, maxY = 0, minZ = 0, maxZ = 0;
};

// Strict comparisons keep the lowest index among ties. The vector must not be empty; buildFaceHull
// calls this only with three or more points.
Extremes extremesOf(const std::vector<Vec3d>& p)
{
    Extremes e;
    for (int i = 1; i < static_cast<int>(p.size()); ++i) {
        const Vec3d& v = p[static_cast<std::size_t>(i)];
        if (v.x < p[e.minX].x) e.minX = i;
        if (v.x > p[e.maxX].x) e.maxX = i;
        if (v.y < p[e.minY].y) e.minY = i;
        if (v.y > p[e.maxY].y) e.maxY = i;
        if (v.z < p[e.minZ].z) e.minZ = i;
        if (v.z > p[e.maxZ].z) e.maxZ = i;
    }
    return e;
}

void addCaps(HullBuilder& b, const Vec3d& n, const Extremes& e)
{
    const int minX = e.minX, maxX = e.maxX, minY = e.minY, maxY = e.maxY, minZ = e.minZ, maxZ = e.maxZ;
    const int t = static_cast<int>(b.p.size());
    // Which builder below runs is decided by the absolute normal components.
    const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    const bool outX = ax > kEps, outY = ay > kEps, outZ = az > kEps;
    // Caps: the polygon pushed to the front and to the back of the box.
    if (outX && outY && outZ) {
        // With all three components non-zero, one corner lies furthest along n: the polygon moved
        // to that corner is the front cap, and moved to the opposite corner the back cap. Example:
        // n = (0.5, 0.5, 0.71) gives v = 6 and w = 0.
        const int v = cornerWithSigns(n.x > 0 ? 1 : -1, n.y > 0 ? 1 : -1, n.z > 0 ? 1 : -1);
        const int w = cornerWithSigns(n.x > 0 ? -1 : 1, n.y > 0 ? -1 : 1, n.z > 0 ? -1 : 1);
        for (int i = 0; i < t; ++i)
            b.face.push_back(b.corner(i, v));
        b.finish(n);
        for (int i = 0; i < t; ++i)
            b.face.push_back(b.corner(i, w));
        b.finish(-n);
    } else {
        // With a zero component no single corner is furthest, so each cap is stitched from four
        // chains between extreme vertices, each chain on its own corner. m and m2 are the normal
        // turned to non-negative z and y; the caps use them and their negatives.
        const Vec3d m = n.z < 0 ? -n : n, m2 = n.y < 0 ? -n : n;
        // Four chains of extreme vertices and corners; `wf`/`wl` drop a chain's first or last point.
        struct Chain { int a, b, k; bool wf, wl; };
        auto cap = [&](int d, const std::array<Chain, 4>& chains, const Vec3d& normal) {
            for (const Chain& c : chains)
                b.chain(c.a, c.b, c.k, d, c.wf, c.wl);
            b.finish(normal);
        };
        // Chains through the x and z extremes; with marked set, the third chain drops its first
        // point and the fourth its last.
        auto xz = [&](int k0, int k1, int k2, int k3, bool marked) {
            return std::array<Chain, 4>{Chain{minX, minZ, k0, false, false}, Chain{minZ, maxX, k1, false, false},
                                        Chain{maxX, maxZ, k2, marked, false}, Chain{maxZ, minX, k3, false, marked}};
        };
        auto yz = [&](int k0, int k1, int k2, int k3, bool marked) {
            return std::array<Chain, 4>{Chain{minY, minZ, k0, false, false}, Chain{minZ, maxY, k1, false, false},
                                        Chain{maxY, maxZ, k2, marked, false}, Chain{maxZ, minY, k3, false, marked}};
        };
        // Rows 8 and 9 drop the first point of the second and fourth chains.
        auto yzVertical = [&](int k0, int k1, int k2, int k3) {
            return std::array<Chain, 4>{Chain{minY, minZ, k0, false, false}, Chain{minZ, maxY, k1, true, false},
                                        Chain{maxY, maxZ, k2, false, false}, Chain{maxZ, minY, k3, true, false}};
        };
        // Polygon flat in z: the top cap uses corners 4 to 7 (z +1) and the bottom uses 0 to 3. d,
        // taken from the normal's sign, sets the direction every chain walks.
        if (az > 1 - kEps) {
            const int d = n.z > 0 ? -1 : 1;
            cap(d, {Chain{minX, minY, 4, false, false}, Chain{minY, maxX, 5, false, false},
                    Chain{maxX, maxY, 6, false, false}, Chain{maxY, minX, 7, false, false}}, {0, 0, 1});
            cap(d, {Chain{minX, minY, 0, false, false}, Chain{minY, maxX, 1, false, false},
                    Chain{maxX, maxY, 2, false, false}, Chain{maxY, minX, 3, false, false}}, {0, 0, -1});
        } else if (ay > 1 - kEps) {
            // Facing along y: corners 0, 1, 5, 4 all have y -1, and 3, 2, 6, 7 all have y +1.
            const int d = n.y > 0 ? 1 : -1;
            cap(d, xz(0, 1, 5, 4, false), {0, -1, 0});
            cap(d, xz(3, 2, 6, 7, false), {0, 1, 0});
        } else if (ax > 1 - kEps) {
            const int d = n.x > 0 ? -1 : 1;
            cap(d, yz(1, 2, 6, 5, false), {1, 0, 0});
            cap(d, yz(0, 3, 7, 4, false), {-1, 0, 0});
        } else if (ax < kEps) {
            // Normal in the y-z plane: the sign of n.y·n.z picks the corner pairs that make the
            // two caps.
            const int d = n.y > 0 ? 1 : -1;
            if (n.y * n.z > 0) {
                cap(d, xz(7, 6, 6, 7, true), m);
                cap(d, xz(0, 1, 1, 0, true), -m);
            } else {
                cap(d, xz(4, 5, 5, 4, true), m);
                cap(d, xz(3, 2, 2, 3, true), -m);
            }
        } else if (ay < kEps) {
            // Normal in the x-z plane, handled the same way with y-z chains and the sign of
            // n.x·n.z.
            const int d = n.x > 0 ? -1 : 1;
            if (n.x * n.z > 0) {
                cap(d, yz(5, 6, 6, 5, true), m);
                cap(d, yz(0, 3, 3, 0, true), -m);
            } else {
                cap(d, yz(4, 7, 7, 4, true), m);
                cap(d, yz(1, 2, 2, 1, true), -m);
            }
        } else if (az <= kEps) {
            // Normal in the x-y plane: the caps use m2, with chains through the y and z extremes.
            if (n.x * n.y > 0) {
                const int d = n.y > 0 ? -1 : 1;
                cap(d, yzVertical(2, 2, 6, 6), m2);
                cap(d, yzVertical(0, 0, 4, 4), -m2);
            } else {
                const int d = n.y > 0 ? 1 : -1;
                cap(d, yzVertical(3, 3, 7, 7), m2);
                cap(d, yzVertical(1, 1, 5, 5), -m2);
            }
        }
    }
}

void addAxisFaces(HullBuilder& b, const Vec3d& n, const Extremes& e)
{
    const int minX = e.minX, maxX = e.maxX, minY = e.minY, maxY = e.maxY, minZ = e.minZ, maxZ = e.maxZ;
    // Axis faces: the box's own faces at the polygon's extreme vertices.
    auto axisFace = [&](int i, int k0, int k1, int k2, int k3, const Vec3d& normal) {
        b.face.push_back(b.corner(i, k0));
        b.face.push_back(b.corner(i, k1));
        b.face.push_back(b.corner(i, k2));
        b.face.push_back(b.corner(i, k3));
        b.finish(normal);
    };
    // An exact comparison, unlike the kEps tests of the caps: only a normal exactly along an axis
    // skips that axis's pair.
    if (n.z != 1 && n.z != -1) {
        axisFace(minZ, 0, 1, 2, 3, {0, 0, -1});
        axisFace(maxZ, 4, 5, 6, 7, {0, 0, 1});
    }
    if (n.y != 1 && n.y != -1) {
        axisFace(minY, 0, 1, 5, 4, {0, -1, 0});
        axisFace(maxY, 2, 3, 7, 6, {0, 1, 0});
    }
    if (n.x != 1 && n.x != -1) {
        axisFace(minX, 3, 0, 4, 7, {-1, 0, 0});
        axisFace(maxX, 1, 2, 6, 5, {1, 0, 0});
    }
}

void addEdgeFaces(HullBuilder& b, const Vec3d& n, const Extremes& e)
{
    const int minX = e.minX, maxX = e.maxX, minY = e.minY, maxY = e.maxY, minZ = e.minZ, maxZ = e.maxZ;
    const bool outX = std::fabs(n.x) > kEps, outY = std::fabs(n.y) > kEps, outZ = std::fabs(n.z) > kEps;
    // Edge faces: each polygon edge swept along one box edge.
    auto edgeBlock = [&](int d, const std::array<std::array<int, 4>, 4>& chains) {
        for (const auto& c : chains) {
            // A chain whose ends coincide has no edges to sweep.
            if (c[0] == c[1])
                continue;
            // Each step sweeps the edge from i to next(i, d) along a box edge whose two corners
            // differ on one axis only; the quad's normal comes from its own corners.
            for (int i = c[0]; i != c[1];) {
                const int j = b.next(i, d);
                const Vec3d q[4] = {b.corner(i, c[2]), b.corner(i, c[3]), b.corner(j, c[3]), b.corner(j, c[2])};
                b.face.assign(q, q + 4);
                b.finish(polygonNormal(q, 4));
                i = j;
            }
        }
    };
    // Only axes on which the normal has a non-negligible part get edge faces; corners 0/4 to 3/7
    // differ only in z.
    if (outZ)
        edgeBlock(n.z > 0 ? -1 : 1, {{{minX, minY, 0, 4}, {minY, maxX, 1, 5}, {maxX, maxY, 2, 6}, {maxY, minX, 3, 7}}});
    if (outY)
        edgeBlock(n.y > 0 ? 1 : -1, {{{minX, minZ, 3, 0}, {minZ, maxX, 2, 1}, {maxX, maxZ, 6, 5}, {maxZ, minX, 7, 4}}});
    if (outX)
        edgeBlock(n.x > 0 ? -1 : 1, {{{minY, minZ, 0, 1}, {minZ, maxY, 3, 2}, {maxY, maxZ, 7, 6}, {maxZ, minY, 4, 5}}});
}

} // namespace

CollisionHull buildFaceHull(const std::vector<Vec3d>& polygon, const Vec3d& box)
{
    const std::vector<Vec3d> p = distinctPoints(polygon);
    CollisionHull hull;
    hull.boxSize = box;
    // With two or fewer distinct points the hull keeps its first point and normal but gets no
    // faces, and FaceHulls::build then hands out the shared empty hull.
    if (!p.empty())
        hull.sourcePoint = p[0];
    const Vec3d n = polygonNormal(p);
    hull.sourceNormal = n;
    if (p.size() <= 2)
        return hull;
    const Extremes e = extremesOf(p);
    HullBuilder b{p, {box.x / 2, box.y / 2, box.z / 2}, hull, {}};
    b.face.reserve(p.size() * 2 + 8);
    // Faces are stored as caps, then axis faces, then edge faces; segmentHits reports the first
    // hit in this order.
    addCaps(b, n, e);
    addAxisFaces(b, n, e);
    addEdgeFaces(b, n, e);
    hull.computeBounds(box.z);
    // A map keeps the hulls it has built for as long as it is loaded: give back what the appends over-reserved.
    hull.shrinkToFit();
    return hull;
}

const CollisionHull* FaceHulls::noHull()
{
    // One empty hull shared by every slot that has no solid; clear() must never delete it.
    static const CollisionHull none;
    return &none;
}

const CollisionHull* FaceHulls::build(int size, const std::vector<Vec3d>& polygon) const
{
    // Slots are allocated on first use inside a const method. size indexes both kHullBoxes and the
    // slot array, so it must be in range for both.
    if (!slots_)
        slots_ = new Slots;
    CollisionHull hull = buildFaceHull(polygon, kHullBoxes[size]);
    // Fewer than three distinct vertices: no solid to collide with, and no bounds to test.
    const CollisionHull* made = hull.faceCount() ? new CollisionHull(std::move(hull)) : noHull();
    slots_->hull[static_cast<std::size_t>(size)] = made;
    return made;
}

void FaceHulls::clear()
{
    if (!slots_)
        return;
    // Deletes each owned hull except the shared empty one; deleting a null slot does nothing.
    for (const CollisionHull* h : slots_->hull)
        if (h != noHull())
            delete h;
    delete slots_;
    slots_ = nullptr;
}

bool segmentHitsTriangle(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& n, const Vec3d& s,
                         const Vec3d& d, double& t)
{
    // A triangle with a repeated vertex has no area, and det below would be zero.
    if (a == b || a == c || b == c)
        return false;
    const double denom = n.dot(d);
    // Only a move against the normal can hit. The negated test also refuses NaN, and t = -1 marks
    // that there is no crossing.
    if (!(denom < 0)) {
        t = -1;
        return false;
    }
    const Vec3d sa = s - a;
    t = -n.dot(sa) / denom;
    // Lets the plane crossing overshoot either end by 0.1 units along the normal. Example: d·n =
    // -10 gives tol 0.01, so any t from -0.01 to 1.01 passes.
    const double tol = -0.1 / d.dot(n);
    if (!(-tol <= t && t <= 1 + tol))
        return false;
    // Barycentric coordinates of the crossing (u toward b, v toward c), computed as in
    // Möller–Trumbore.
    const Vec3d e1 = b - a, e2 = c - a;
    const Vec3d pv = d.cross(e2);
    const double det = pv.dot(e1);
    const double u = pv.dot(sa) / det;
    const double v = sa.cross(e1).dot(d) / det;
    // Each edge gets 0.01 units of slack, turned into a coordinate margin by dividing by the edge
    // length; l12 scales the u + v edge. Example: an edge of length 100 allows u from -0.0001 to
    // 1.0001.
    const double l1 = e1.length(), l2 = e2.length(), l12 = (e1 + e2).times(0.5).length();
    return -0.01 / l1 <= u && u <= 1 + 0.01 / l1 && -0.01 / l2 <= v && v <= 1 + 0.01 / l2 && u + v <= 1 + 0.01 / l12;
}

bool segmentHitsPolygon(const Vec3d* face, std::size_t count, const Vec3d& s, const Vec3d& d, double& t, Vec3d& normal)
{
    // Preset within range, so that a first triangle rejected as degenerate, which leaves t
    // unwritten, does not end the loop.
    t = 0.5;
    if (count == 0)
        return false;
    // The last element is the normal, so the k corners fan out from face[0] into k - 2 triangles.
    const Vec3d& n = face[count - 1];
    normal = n;
    const std::size_t k = count - 1;
    for (std::size_t i = 1; i + 1 < k; ++i) {
        if (segmentHitsTriangle(face[0], face[i], face[i + 1], n, s, d, t))
            return true;
        // All triangles of the fan share one plane, so once t falls outside the range, no later
        // triangle can hit.
        const double tol = -0.1 / d.dot(n);
        if (!(-tol <= t && t <= 1 + tol))
            break;
    }
    return false;
}

bool CollisionHull::segmentHits(const Vec3d& s, const Vec3d& d, double& t, Vec3d& normal) const
{
    // Returns on the first face hit in storage order, not the nearest, with that face's t and
    // normal.
    for (std::size_t f = 0; f < faceCount(); ++f)
        if (segmentHitsPolygon(faceData(f), faceSize(f), s, d, t, normal))
            return true;
    return false;
}

bool CollisionHull::contains(const Vec3d& p) const
{
    if (!boundsContain(p))
        return false;
    double t;
    Vec3d n;
    // p counts as inside when the segment from p back to the source polygon's first vertex crosses
    // no hull face from its front side.
    return !segmentHits(p, sourcePoint - p, t, n);
}

Vec3d CollisionHull::pushOut(const Vec3d& p) const
{
    const Vec3d& n = sourceNormal;
    const double d = n.dot(p - sourcePoint);
    const Vec3d q = p - n * d;
    // Projects p onto the source polygon's plane, then moves it out along the normal by half the
    // box, scaled per axis, plus 0.1. Example: normal (0,0,1), source z 0, box height 60 and p.z 5
    // give z 30.1.
    return q + Vec3d(n.x * boxSize.x / 2, n.y * boxSize.y / 2, n.z * boxSize.z / 2) + n * 0.1;
}

// slideAndStep treats a face as ground when its normal's z exceeds this value and as ceiling when
// it is below the negative; stepProbe uses the same test to accept a landing.
float groundCosine() { return std::cos(1.0471975803375244f); }

namespace {

// Whether the segment s..s+d passes through the hull's bounds (slab test).
bool segmentMeetsBounds(const CollisionHull& h, const Vec3d& s, const Vec3d& d)
{
    // t0..t1 is the part of the segment inside every slab so far, starting as the whole segment.
    // Example: s.x 0, d.x 10 and x bounds 2..4 narrow it to 0.2..0.4.
    double t0 = 0, t1 = 1;
    const double so[3] = {s.x, s.y, s.z}, dd[3] = {d.x, d.y, d.z};
    const double lo[3] = {h.mins.x, h.mins.y, h.mins.z}, hi[3] = {h.maxs.x, h.maxs.y, h.maxs.z};
    for (int a = 0; a < 3; ++a) {
        // A segment parallel to this axis must already start within the slab.
        if (dd[a] == 0) {
            if (so[a] < lo[a] || so[a] > hi[a])
                return false;
            continue;
        }
        double ta = (lo[a] - so[a]) / dd[a], tb = (hi[a] - so[a]) / dd[a];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1)
            return false;
    }
    return true;
}

} // namespace

bool sweepAgainstHulls(const std::vector<const CollisionHull*>& hulls, const Vec3d& s, const Vec3d& d, double& fraction,
                       Vec3d& normal)
{
    // The smallest t over all hulls wins. A t of 1 or more, which the triangle tolerance allows,
    // does not count as a hit.
    fraction = 1.0;
    bool hit = false;
    for (const CollisionHull* h : hulls) {
        // Only hulls whose bounds the move passes through can be hit. Testing samples of the move every
        // 33 units against the bounds misses a hull whose margin is less than half the spacing (the
        // small box's 10) when the move crosses it between two samples; the segment test never does.
        if (!segmentMeetsBounds(*h, s, d))
            continue;
        double t;
        Vec3d n;
        if (h->segmentHits(s, d, t, n) && fraction > t) {
            fraction = t;
            normal = n;
            hit = true;
        }
    }
    return hit;
}

namespace {

// Tries stepping over a vertical wall: it looks 4 units past the wall, from 20 units up, for
// ground within 20 units below, then checks that the spot is free and reachable.
bool stepProbe(const std::vector<const CollisionHull*>& hulls, const Vec3d& s, const Vec3d& q,
               const Vec3d& cur)
{
    const float up = groundCosine();
    const Vec3d m = Vec3d(s.x, s.y, 0).normalized();
    // q is the wall normal and the move runs against it, so m·q is negative and o points forward
    // far enough to cover 4 units of normal distance. Example: head-on, m·q = -1 makes o 4 units
    // along m.
    const Vec3d o = m * (-4 / m.dot(q));
    const Vec3d p0 = cur + o + Vec3d(0, 0, 20);
    const Vec3d down(0, 0, -20);
    double f2;
    Vec3d q2;
    if (!sweepAgainstHulls(hulls, p0, down, f2, q2) || !(q2.z > up))
        return false;
    // Stops 0.1 units above the ground along its normal, with the same back-off slideAndStep uses.
    const double e2 = -0.1 / down.dot(q2);
    const Vec3d p1 = p0 + down * (f2 - e2);
    for (const CollisionHull* h : hulls)
        if (h->boundsContain(p1) && h->contains(p1))
            return false;
    double f3;
    Vec3d q3;
    // The landing spot must lie outside every hull, and a level sweep from it back over the
    // current position must be clear.
    return !sweepAgainstHulls(hulls, p1, Vec3d(cur.x, cur.y, p1.z) - p1, f3, q3);
}

} // namespace

// Makes up to three sweeps, each sliding the rest of the move along the face hit. cur is a local
// copy; target ends where the box may go.
bool slideAndStep(const std::vector<const CollisionHull*>& hulls, bool& onGround, bool& hitCeiling,
                  bool& stepped, Vec3d cur, Vec3d& target)
{
    onGround = hitCeiling = stepped = false;
    bool any = false;
    const double up = groundCosine();
    for (int pass = 1; pass <= 3; ++pass) {
        const Vec3d s = target - cur;
        double f;
        Vec3d q;
        if (!sweepAgainstHulls(hulls, cur, s, f, q))
            break;
        any = true;
        // Backs off so the box stops 0.1 units from the face along its normal. Example: s =
        // (0,0,-10), q = (0,0,1), f = 0.5 give e = 0.01, so the box moves 4.9 and stays 0.1 above
        // the face.
        const double e = -0.1 / s.dot(q);
        cur = cur + s * (f - e);
        if (pass == 3) {
            target = cur;
            break;
        }
        if (cur == target)
            continue;
        // r is the part of the move left after the stop.
        const Vec3d r = s * (1 - f + e);
        if (q.z > up) {
            // On ground, the horizontal remainder is kept and only the height changes, so the
            // remainder runs along the slope (r·q becomes zero).
            target.z = target.z - r.dot(q) / q.z;
            onGround = true;
            continue;
        }
        // Ceilings and walls remove the remainder's part along the normal. A successful step only
        // sets the flag; the target still slides as for any wall.
        if (q.z < -up)
            hitCeiling = true;
        else if (q.z == 0 && stepProbe(hulls, s, q, cur))
            stepped = true;
        target = target - q * r.dot(q);
    }
    return any;
}
