// The map compiler's cells: polygon clipping, the grid's classification, the node tree and the boundary
// faces with their textures.
#include "tools/mkdata/maps/map_cells.h"

#include <set>
#include <stdexcept>

namespace mapgen::cells {
namespace {

// Keeps the part of the polygon where sign * (n.p - d) <= 0.
Poly clipPoly(const Poly& in, const D3& n, double d, double sign)
{
    Poly out;
    const double eps = 1e-6;
    // A vertex is kept when it lies within eps of the kept side. An edge adds its crossing point
    // only when its two ends lie beyond eps on opposite sides, so a vertex lying on the plane
    // produces no extra point.
    for (size_t i = 0; i < in.size(); ++i) {
        const D3& a = in[i];
        const D3& b = in[(i + 1) % in.size()];
        double da = sign * (dot(n, a) - d), db = sign * (dot(n, b) - d);
        if (da <= eps)
            out.push_back(a);
        if ((da < -eps && db > eps) || (da > eps && db < -eps)) {
            // t is where the signed distance reaches zero: with da = -2 and db = 6, t = 2/8 = 0.25
            // along a to b.
            double t = da / (da - db);
            out.push_back(add(a, mul(sub(b, a), t)));
        }
    }
    return out;
}

// Drops repeated and collinear vertices; an empty result means the polygon vanished.
Poly cleanPoly(const Poly& in)
{
    Poly p;
    for (const auto& v : in)
        if (p.empty() || len(sub(v, p.back())) > 1e-4)
            p.push_back(v);
    // Trailing vertices that repeat the first are removed, so the closing edge never has zero
    // length.
    while (p.size() > 1 && len(sub(p.front(), p.back())) <= 1e-4)
        p.pop_back();
    bool changed = true;
    // Removes one collinear vertex and rescans, until a full pass finds none or fewer than three
    // vertices remain.
    while (changed && p.size() >= 3) {
        changed = false;
        for (size_t i = 0; i < p.size(); ++i) {
            const D3& a = p[(i + p.size() - 1) % p.size()];
            const D3& b = p[i];
            const D3& c = p[(i + 1) % p.size()];
            // b counts as collinear when the cross product of its two edges is tiny relative to
            // the span from a to c, taken as at least 1.
            if (len(cross(sub(b, a), sub(c, b))) < 1e-6 * std::max(1.0, len(sub(c, a)))) {
                p.erase(p.begin() + static_cast<long>(i));
                changed = true;
                break;
            }
        }
    }
    if (p.size() < 3)
        p.clear();
    return p;
}

} // namespace

// Picks the split of a region that leaves the most cells in their child's majority class.
bool chooseSplit(const ClassCounts& counts, const Region& r, const std::vector<int>& majorityClasses, int& axisOut,
                 int& atOut)
{
    long best = -1, bestImbalance = 0;
    // Tries every interior grid line on each axis; an axis on which the region is one cell thick
    // offers no candidate.
    for (int a = 0; a < 3; ++a)
        for (int s = r.lo[a] + 1; s < r.hi[a]; ++s) {
            Region L = r, R = r;
            L.hi[a] = s;
            R.lo[a] = s;
            // Cells left in their child's majority class, and a uniform child counts twice.
            long score = 0;
            for (const Region* c : {&L, &R}) {
                long m = 0;
                for (int cl : majorityClasses)
                    m = std::max<long>(m, counts.count(cl, c->lo, c->hi));
                // Example: in a column of four cells, the lower three share one listed class and
                // the top cell has another. Splitting above the third cell scores 3*2 + 1*2 = 8,
                // while splitting above the second scores 2*2 + 1 = 5.
                score += m == c->volume() ? 2 * m : m;
            }
            long imbalance = std::labs(L.volume() - R.volume());
            // Equal scores go to the smaller volume difference between the children, then to the
            // first split tried (lower axis, lower line).
            if (score > best || (score == best && imbalance < bestImbalance)) {
                best = score;
                bestImbalance = imbalance;
                axisOut = a;
                atOut = s;
            }
        }
    // Returns false only when no line was tried, that is for a single-cell region.
    return best >= 0;
}

int Compiler::roomOf(const std::string& name)
{
    // Room indices follow the order in which names first appear; equal names share one index.
    for (size_t i = 0; i < rooms.size(); ++i)
        if (rooms[i] == name)
            return int(i);
    rooms.push_back(name);
    return int(rooms.size() - 1);
}

int Compiler::addPlane(const D3& normal, double dist, int& side)
{
    int axis = -1;
    for (int a = 0; a < 3; ++a)
        if (std::fabs(std::fabs(normal[a]) - 1.0) < 1e-9)
            axis = a;
    D3 n = normal;
    double d = dist;
    side = 0;
    int type;
    if (axis >= 0) {
        // Axial planes are stored with a +axis normal. A normal of (0,0,-1) at distance 64 becomes
        // (0,0,1) at -64, and side = 1 tells the caller the plane was flipped.
        if (normal[axis] < 0) {
            n = mul(normal, -1);
            d = -dist;
            side = 1;
        }
        n = {0, 0, 0};
        n[axis] = 1;
        type = axis;
    } else {
        int dom = 0;
        for (int a = 1; a < 3; ++a)
            if (std::fabs(n[a]) > std::fabs(n[dom]))
                dom = a;
        // Other planes keep their normal and get type 3 plus the axis of its largest component;
        // leafAt tests types 0 to 2 by one coordinate.
        type = 3 + dom;
    }
    // Normals are rounded to 1e-6 and distances to 1e-3, so splits on the same grid line reuse one
    // record.
    std::array<long long, 4> key{std::llround(n[0] * 1e6), std::llround(n[1] * 1e6), std::llround(n[2] * 1e6),
                                 std::llround(d * 1e3)};
    auto it = planeIndex.find(key);
    if (it != planeIndex.end())
        return it->second;
    planes.push_back({n, d, type});
    planeIndex[key] = int(planes.size() - 1);
    return int(planes.size() - 1);
}

void Compiler::buildGrid()
{
    // The grid's extent and padding come from the air boxes, so a map without them cannot be
    // bounded.
    if (desc.air.empty())
        throw std::runtime_error("a map needs at least one air box");
    D3 lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
    auto addBox = [&](const MapBox& b) {
        for (int a = 0; a < 3; ++a) {
            // Every air, solid and ramp box must have positive size on all three axes.
            if (!(b.mins[a] < b.maxs[a]))
                throw std::runtime_error("a box has mins >= maxs");
            grid.lines[a].push_back(b.mins[a]);
            grid.lines[a].push_back(b.maxs[a]);
        }
    };
    for (const auto& a : desc.air) {
        addBox(a.box);
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min<double>(lo[k], a.box.mins[k]);
            hi[k] = std::max<double>(hi[k], a.box.maxs[k]);
        }
    }
    for (const auto& s : desc.solids)
        addBox(s.box);
    for (const auto& r : desc.ramps)
        addBox(r.box);
    // The 32-unit padding beyond the air boxes keeps the outer layer of cells solid, so every air
    // region is closed. Lines within 1e-6 of each other merge, and n counts the cells between
    // lines.
    for (int a = 0; a < 3; ++a) {
        grid.lines[a].push_back(lo[a] - 32);
        grid.lines[a].push_back(hi[a] + 32);
        auto& l = grid.lines[a];
        std::sort(l.begin(), l.end());
        l.erase(std::unique(l.begin(), l.end(), [](double x, double y) { return std::fabs(x - y) < 1e-6; }),
                l.end());
        grid.n[a] = int(l.size()) - 1;
        if (l.front() < -32000 || l.back() > 32000)
            throw std::runtime_error("map coordinates must stay within +-32000");
    }
    // Every cell starts Solid with no box, so cells that no air box covers stay solid.
    grid.cells.assign(size_t(grid.n[0]) * grid.n[1] * grid.n[2], Cell{});

    // Covers the cells whose lower line lies in [mins, maxs). Both ends are exact grid lines,
    // since every box face became one.
    auto forCells = [&](const MapBox& b, const std::function<void(int, int, int)>& fn) {
        int l[3], h[3];
        for (int a = 0; a < 3; ++a) {
            l[a] = grid.lower(a, b.mins[a]);
            h[a] = grid.lower(a, b.maxs[a]);
        }
        for (int k = l[2]; k < h[2]; ++k)
            for (int j = l[1]; j < h[1]; ++j)
                for (int i = l[0]; i < h[0]; ++i)
                    fn(i, j, k);
    };
    // Air boxes are painted in list order, so a later box wins where boxes overlap.
    for (size_t b = 0; b < desc.air.size(); ++b) {
        airRoom.push_back(roomOf(desc.air[b].room));
        forCells(desc.air[b].box, [&](int i, int j, int k) {
            Cell& c = grid.at(i, j, k);
            c.kind = Kind::Air;
            c.air = int(b);
            c.solid = -1;
        });
    }
    // Solids override air and leave the cell's air index as it was.
    for (size_t b = 0; b < desc.solids.size(); ++b)
        forCells(desc.solids[b].box, [&](int i, int j, int k) {
            Cell& c = grid.at(i, j, k);
            c.kind = Kind::Solid;
            c.solid = int(b);
        });
    for (size_t r = 0; r < desc.ramps.size(); ++r) {
        const Ramp& ramp = desc.ramps[r];
        int a = ramp.axis;
        if (a != 0 && a != 1)
            throw std::runtime_error("a ramp rises along x or y");
        double run = ramp.box.maxs[a] - ramp.box.mins[a], rise = ramp.box.maxs[2] - ramp.box.mins[2];
        double k = rise / run;
        D3 n{0, 0, 1}, p0{0, 0, ramp.box.mins[2]};
        // The plane is z = k times the distance from the low edge, written as n.p = d, with n
        // tilted against the rise. After normalising, n.p - d is positive above the slope.
        // Example: a ramp 224 long and 128 high, falling toward +x from x = 128, has k ≈ 0.571 and
        // p0 at x = 352. Then (128, y, 128) lies exactly on the plane.
        n[a] = ramp.risesTowardPositive ? -k : k;
        p0[a] = ramp.risesTowardPositive ? ramp.box.mins[a] : ramp.box.maxs[a];
        n = mul(n, 1.0 / len(n));
        rampPlanes.push_back({n, dot(n, p0)});
        // Only cells that are still air are reclassified, so solid boxes inside a ramp box stay as
        // they are.
        forCells(ramp.box, [&](int i, int j, int kk) {
            Cell& c = grid.at(i, j, kk);
            if (c.kind != Kind::Air)
                return;
            double mn = 1e9, mx = -1e9;
            for (int corner = 0; corner < 8; ++corner) {
                D3 p{grid.lines[0][i + (corner & 1)], grid.lines[1][j + ((corner >> 1) & 1)],
                     grid.lines[2][kk + ((corner >> 2) & 1)]};
                double s = dot(rampPlanes[r].n, p) - rampPlanes[r].d;
                mn = std::min(mn, s);
                mx = std::max(mx, s);
            }
            // If every corner is at or below the slope within 0.01, the cell becomes ramp body. If
            // any corner is more than 0.01 below, the cell is cut. Otherwise the cell lies above
            // the slope and stays air.
            if (mx <= 0.01) {
                c.kind = Kind::Solid;
                c.ramp = int(r);
            } else if (mn < -0.01) {
                c.kind = Kind::Cut;
                c.ramp = int(r);
            }
        });
    }
}

int Compiler::cellClass(int i, int j, int k) const
{
    // Classes: 0 for solid, 1 for ramp-cut, and 2 plus the room index for air, so cells of one
    // room share a class across boxes.
    const Cell& c = grid.at(i, j, k);
    if (c.kind == Kind::Solid)
        return 0;
    if (c.kind == Kind::Cut)
        return 1;
    return 2 + airRoom[c.air];
}

D3 Compiler::regionMins(const Region& r) const
{
    return {grid.lines[0][r.lo[0]], grid.lines[1][r.lo[1]], grid.lines[2][r.lo[2]]};
}

D3 Compiler::regionMaxs(const Region& r) const
{
    return {grid.lines[0][r.hi[0]], grid.lines[1][r.hi[1]], grid.lines[2][r.hi[2]]};
}

int Compiler::newLeaf(int room, const D3& mins, const D3& maxs)
{
    LeafRec l;
    l.room = room;
    l.mins = mins;
    l.maxs = maxs;
    leafs.push_back(l);
    // Leaf and node counts stop at 32767, the largest signed 16-bit value.
    if (leafs.size() > 32767)
        throw std::runtime_error("too many leaves");
    return int(leafs.size() - 1);
}

int Compiler::newNode(int plane, const D3& mins, const D3& maxs)
{
    // Children are filled in by the caller once both subtrees exist. A node is created before its
    // children, so a root node is always node 0, where leafAt starts.
    nodes.push_back({plane, {0, 0}, mins, maxs});
    if (nodes.size() > 32767)
        throw std::runtime_error("too many nodes");
    return int(nodes.size() - 1);
}

int Compiler::buildTree(const ClassCounts& counts, const Region& r, const std::vector<int>& majority)
{
    long vol = r.volume();
    // A child code is a node index when non-negative and -1 - leaf otherwise. An all-solid region
    // returns -1, which is leaf 0, the default record that leafs starts with.
    if (counts.count(0, r.lo, r.hi) == vol)
        return -1;
    // A single cut cell becomes a node on its ramp plane. The part above the slope goes to a new
    // leaf in the cell's room, and the part below goes to leaf 0. Ramp normals always have
    // non-zero horizontal and vertical parts, so addPlane never flips them and side can be
    // ignored.
    if (vol == 1 && counts.count(1, r.lo, r.hi) == 1) {
        Cell& c = grid.at(r.lo[0], r.lo[1], r.lo[2]);
        int side;
        const RampPlane& rp = rampPlanes[c.ramp];
        int plane = addPlane(rp.n, rp.d, side);
        int node = newNode(plane, regionMins(r), regionMaxs(r));
        int leaf = newLeaf(airRoom[c.air], regionMins(r), regionMaxs(r));
        c.leaf = leaf;
        nodes[node].child[0] = -1 - leaf;
        nodes[node].child[1] = -1;
        return node;
    }
    // A region without cut cells that is all one room becomes one leaf, and each of its cells
    // records it for emitFaces. A region mixing rooms or holding solid cells is split further.
    if (counts.count(1, r.lo, r.hi) == 0) {
        int cl = cellClass(r.lo[0], r.lo[1], r.lo[2]);
        if (cl >= 2 && counts.count(cl, r.lo, r.hi) == vol) {
            int leaf = newLeaf(cl - 2, regionMins(r), regionMaxs(r));
            for (int k = r.lo[2]; k < r.hi[2]; ++k)
                for (int j = r.lo[1]; j < r.hi[1]; ++j)
                    for (int i = r.lo[0]; i < r.hi[0]; ++i)
                        grid.at(i, j, k).leaf = leaf;
            return -1 - leaf;
        }
    }
    int axis = 0, at = 0;
    // Every single-cell region has already returned above, so a split line always exists here.
    chooseSplit(counts, r, majority, axis, at);
    D3 n{0, 0, 0};
    n[axis] = 1;
    int side;
    // Child 0 gets the cells at or above the line, which matches leafAt's s >= 0 test on the +axis
    // normal.
    int plane = addPlane(n, grid.lines[axis][at], side);
    int node = newNode(plane, regionMins(r), regionMaxs(r));
    Region front = r, back = r;
    front.lo[axis] = at;
    back.hi[axis] = at;
    int c0 = buildTree(counts, front, majority);
    int c1 = buildTree(counts, back, majority);
    nodes[node].child[0] = c0;
    nodes[node].child[1] = c1;
    return node;
}

std::string Compiler::wallTexture(const Cell& airCell, const Cell* solidCell, const D3& frontNormal, int dirAxis) const
{
    // Ramp-body cells give the slope texture to faces pointing up and the side texture to the
    // others.
    if (solidCell && solidCell->ramp >= 0 && solidCell->kind == Kind::Solid)
        return frontNormal[2] > 0.5 ? desc.ramps[solidCell->ramp].texture : desc.ramps[solidCell->ramp].sideTexture;
    if (solidCell && solidCell->solid >= 0)
        return desc.solids[solidCell->solid].texture;
    // Cells outside the grid, and solid cells that no box covers, fall back to the air box's own
    // textures, chosen by which way the face points.
    const AirBox& box = desc.air[airCell.air];
    if (frontNormal[2] > 0.5)
        return box.floor;
    if (frontNormal[2] < -0.5)
        return box.skyCeiling ? "sky" : box.ceiling;
    return box.wall;
}

Poly Compiler::boundaryRect(int i, int j, int k, int axis, int dir) const
{
    int idx[3] = {i, j, k};
    // The face lies on the cell's lower line for dir -1 and its upper line for dir +1. Its corners
    // run counter-clockwise as seen from +axis.
    double c = grid.lines[axis][idx[axis] + (dir > 0 ? 1 : 0)];
    int u = (axis + 1) % 3, v = (axis + 2) % 3;
    double u0 = grid.lines[u][idx[u]], u1 = grid.lines[u][idx[u] + 1];
    double v0 = grid.lines[v][idx[v]], v1 = grid.lines[v][idx[v] + 1];
    Poly p(4);
    double uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    for (int q = 0; q < 4; ++q) {
        p[q][axis] = c;
        p[q][u] = uv[q][0];
        p[q][v] = uv[q][1];
    }
    return p;
}

void Compiler::emitFaces()
{
    // Must run after buildTree, because it reads each cell's leaf. Solid cells emit nothing, and
    // two air cells never get a face between them.
    for (int k = 0; k < grid.n[2]; ++k)
        for (int j = 0; j < grid.n[1]; ++j)
            for (int i = 0; i < grid.n[0]; ++i) {
                const Cell& c = grid.at(i, j, k);
                if (c.kind == Kind::Solid)
                    continue;
                int idx[3] = {i, j, k};
                for (int axis = 0; axis < 3; ++axis)
                    for (int dir : {-1, 1}) {
                        int nb[3] = {i, j, k};
                        nb[axis] += dir;
                        bool outside = nb[axis] < 0 || nb[axis] >= grid.n[axis];
                        const Cell* n = outside ? nullptr : &grid.at(nb[0], nb[1], nb[2]);
                        bool nSolid = outside || n->kind == Kind::Solid;
                        D3 toward{0, 0, 0};
                        toward[axis] = dir;
                        D3 inward = mul(toward, -1);
                        Poly rect = boundaryRect(idx[0], idx[1], idx[2], axis, dir);
                        if (c.kind == Kind::Air) {
                            if (nSolid)
                                addWorldFace(rect, inward, wallTexture(c, n, inward, axis), c.leaf);
                            continue;
                        }
                        // A ramp-cut cell: air above the slope, solid below.
                        const RampPlane& rp = rampPlanes[c.ramp];
                        // Facing solid, only the part above the slope is open. Facing air, the
                        // part below the slope is ramp body seen from the neighbour, so its face
                        // points into that neighbour and belongs to the neighbour's leaf. Two cut
                        // cells side by side emit nothing between them.
                        if (nSolid) {
                            Poly above = clipPoly(rect, rp.n, rp.d, -1);
                            addWorldFace(above, inward, wallTexture(c, n, inward, axis), c.leaf);
                        } else if (n->kind == Kind::Air) {
                            Poly below = clipPoly(rect, rp.n, rp.d, 1);
                            addWorldFace(below, toward, desc.ramps[c.ramp].sideTexture, n->leaf);
                        }
                    }
                // The slope face lifts the cell's four xy corners onto the plane with z = (d -
                // nx*x - ny*y) / nz. It is then clipped to the cell's z slab from both sides.
                if (c.kind == Kind::Cut) {
                    const RampPlane& rp = rampPlanes[c.ramp];
                    double x0 = grid.lines[0][i], x1 = grid.lines[0][i + 1];
                    double y0 = grid.lines[1][j], y1 = grid.lines[1][j + 1];
                    Poly slope;
                    for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
                        slope.push_back({x, y, (rp.d - rp.n[0] * x - rp.n[1] * y) / rp.n[2]});
                    slope = clipPoly(slope, {0, 0, 1}, grid.lines[2][k + 1], 1);
                    slope = clipPoly(slope, {0, 0, 1}, grid.lines[2][k], -1);
                    addWorldFace(slope, rp.n, desc.ramps[c.ramp].texture, c.leaf);
                }
            }
}

void Compiler::textureAxes(const D3& n, D3& s, D3& t)
{
    int dom = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(n[a]) > std::fabs(n[dom]))
            dom = a;
    // Ties go to the lower axis. Faces mostly facing up map x to s and -y to t.
    if (dom == 2) {
        s = {1, 0, 0};
        t = {0, -1, 0};
    } else if (dom == 0) {
        s = {0, 1, 0};
        t = {0, 0, -1};
    } else {
        s = {1, 0, 0};
        t = {0, 0, -1};
    }
}

void Compiler::addWorldFace(const Poly& raw, const D3& normal, const std::string& texture, int leaf)
{
    // Polygons that clipping reduced to nothing add no face.
    Poly p = cleanPoly(raw);
    if (p.empty())
        return;
    D3 s, t;
    textureAxes(normal, s, t);
    std::vector<Poly> pieces{p};
    for (const D3& axis : {s, t}) {
        std::vector<Poly> next;
        for (const Poly& q : pieces) {
            double mn = 1e18, mx = -1e18;
            for (const auto& v : q) {
                mn = std::min(mn, dot(axis, v));
                mx = std::max(mx, dot(axis, v));
            }
            Poly rest = q;
            double S = desc.subdivide;
            // Cuts fall at each multiple of desc.subdivide strictly inside the piece's span, and
            // the low part is peeled off each time. Example: with a step of 64 and a span of 100
            // to 300, cuts fall at 128, 192 and 256, giving four pieces. The step must be positive
            // for cut to advance.
            for (double cut = (std::floor(mn / S) + 1) * S; cut < mx - 1e-6; cut += S) {
                Poly lowPart = cleanPoly(clipPoly(rest, axis, cut, 1));
                if (!lowPart.empty())
                    next.push_back(lowPart);
                rest = cleanPoly(clipPoly(rest, axis, cut, -1));
                if (rest.empty())
                    break;
            }
            if (!rest.empty())
                next.push_back(rest);
        }
        // Splitting along s, and then every piece along t, keeps each face within one step on both
        // texture axes.
        pieces = std::move(next);
    }
    for (auto& q : pieces) {
        FaceRec f;
        f.poly = q;
        f.normal = normal;
        f.texture = texture;
        f.leaf = leaf;
        faces.push_back(std::move(f));
    }
}

void Compiler::addModelFaces(const BrushEntityDesc& b, int model)
{
    // Brush entity boxes bypass the grid. They get six whole faces with outward normals, no
    // cleaning or subdivision, and leaf -1. Only the top face can be unlit.
    const MapBox& box = b.box;
    for (int axis = 0; axis < 3; ++axis)
        for (int dir : {-1, 1}) {
            int u = (axis + 1) % 3, v = (axis + 2) % 3;
            Poly p(4);
            double uv[4][2] = {{box.mins[u], box.mins[v]},
                               {box.maxs[u], box.mins[v]},
                               {box.maxs[u], box.maxs[v]},
                               {box.mins[u], box.maxs[v]}};
            for (int q = 0; q < 4; ++q) {
                p[q][axis] = dir > 0 ? box.maxs[axis] : box.mins[axis];
                p[q][u] = uv[q][0];
                p[q][v] = uv[q][1];
            }
            FaceRec f;
            f.poly = p;
            f.normal = {0, 0, 0};
            f.normal[axis] = dir;
            f.texture = b.texture;
            f.model = model;
            f.unlit = b.unlitTop && axis == 2 && dir > 0;
            faces.push_back(std::move(f));
        }
}

bool Compiler::blocked(const D3& from, const D3& to) const
{
    // Walks the cells along from + t * (to - from) for t in [0, 1]. A start outside the grid
    // counts as blocked.
    D3 dvec = sub(to, from);
    int idx[3];
    for (int a = 0; a < 3; ++a) {
        idx[a] = grid.cellOf(a, from[a]);
        if (idx[a] < 0 || idx[a] >= grid.n[a])
            return true;
    }
    double t = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        const Cell& c = grid.at(idx[0], idx[1], idx[2]);
        double tNext = 1e30;
        int axisNext = -1;
        // tNext is where the segment leaves the current cell, on the axis whose next line it meets
        // first.
        for (int a = 0; a < 3; ++a) {
            if (std::fabs(dvec[a]) < 1e-12)
                continue;
            double boundary = grid.lines[a][idx[a] + (dvec[a] > 0 ? 1 : 0)];
            double ta = (boundary - from[a]) / dvec[a];
            if (ta < tNext) {
                tNext = ta;
                axisNext = a;
            }
        }
        double tExit = std::min(tNext, 1.0);
        if (c.kind == Kind::Solid)
            return true;
        // A cut cell blocks when the segment's entry, exit or midpoint lies more than 0.5 below
        // the slope.
        if (c.kind == Kind::Cut) {
            const RampPlane& rp = rampPlanes[c.ramp];
            for (double tt : {t, tExit, (t + tExit) / 2})
                if (dot(rp.n, add(from, mul(dvec, tt))) - rp.d < -0.5)
                    return true;
        }
        // Reaching the segment's end inside this cell means nothing blocked it. A zero-length
        // segment tests only its start cell.
        if (tNext >= 1.0 || axisNext < 0)
            return false;
        t = tNext;
        idx[axisNext] += dvec[axisNext] > 0 ? 1 : -1;
        // Leaving the grid, or using up the 100000-step guard, counts as blocked.
        if (idx[axisNext] < 0 || idx[axisNext] >= grid.n[axisNext])
            return true;
    }
    return true;
}

int Compiler::leafAt(const D3& p) const
{
    // With no nodes, the answer is leaf 0.
    if (nodes.empty())
        return 0;
    int c = 0;
    while (c >= 0) {
        const PlaneRec& pl = planes[nodes[c].plane];
        // A point exactly on a plane goes to child 0. The walk ends on a negative code, which
        // decodes to a leaf as -1 - code.
        double s = pl.type < 3 ? p[pl.type] - pl.d : dot(pl.n, p) - pl.d;
        c = nodes[c].child[s >= 0 ? 0 : 1];
    }
    return -1 - c;
}

} // namespace mapgen::cells
