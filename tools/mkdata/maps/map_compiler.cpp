// Compiles a box description into a BSP v30 map, step by step: the cells and node tree (map_cells.h),
// boundary faces with lightmaps, room-based visibility, clipping hulls, brush models and the entity
// text; then the lumps, the WAD, thumbnail and sky.
#include "platform/core/byte_writer.h"
#include "tools/mkdata/maps/bsp_layout.h"
#include "tools/mkdata/maps/map_cells.h"
#include "tools/mkdata/maps/map_desc.h"
#include "tools/mkdata/maps/map_textures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

namespace mapgen {
namespace {

using namespace cells;

// Saturates a coordinate to the 16-bit range of node and leaf bounds, so 40000.4 becomes 32767 and
// -50000 becomes -32768. The cast truncates toward zero, which is why the callers floor the mins
// and ceil the maxs first.
std::int16_t clamp16(double v) { return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0)); }

// Builds the text of an entity's "origin" key as three integers separated by single spaces. For
// example {64, -128, 0} gives "64 -128 0".
std::string formatOrigin(const std::array<int, 3>& o)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d %d %d", o[0], o[1], o[2]);
    return buf;
}

struct HullSize {
    double x, y, z;
};
// Half-extents of the box that buildClipHull and buildModelClipHulls test for clipping hulls 1..3,
// where entry h serves hull h+1. For example {16, 16, 36} stands for a box 32 wide, 32 deep and 72
// high, centred on the point.
constexpr HullSize kHulls[3] = {{16, 16, 36}, {32, 32, 32}, {16, 16, 18}};

// One texture projection: the s and t axes, an index into texNames, and flags, which encodeFaces
// sets to 1 only for "sky". writeTexinfoLump writes each axis followed by a zero offset.
struct TexinfoRec {
    D3 s, t;
    int miptex, flags;
};

// A clipping-hull node: children are clipnode indexes, or -1 empty and -2 solid.
struct ClipRec {
    // Index into cc.planes. buildClipHull stores the region on the plane's normal side (the larger
    // coordinates) in child[0] and the other region in child[1].
    int plane;
    int child[2];
};

// One compilation: the state each step leaves for the next, in the order compileMap runs them.
struct MapBuild {
    // g binds to cc.grid during construction. This works because cc is declared, and therefore
    // constructed, before g; swapping the two declarations would bind g to an unbuilt grid.
    MapBuild(const MapDesc& d, const std::string& mapName) : desc(d), name(mapName), cc(d), g(cc.grid)
    {
        facts.name = mapName;
    }

    const MapDesc& desc;
    std::string name;
    Compiler cc;
    Grid& g;
    // Everything the steps learn about the map; it is returned by compileMap and read back through
    // roomLeaf and probe.
    MapFixtureFacts facts;
    // Head node of the world tree. buildNodeTree sets it, and it becomes model 0's head node and
    // the starting value of every modelHeadNode entry. A negative value stops compilation.
    int root = -1;
    // Number of faces that belong to the world. These are faces [0, worldFaces) of cc.faces; brush
    // model faces are appended after them.
    int worldFaces = 0;

    // Textures, texinfo, vertices, edges and lighting of the faces.
    std::vector<std::string> texNames;
    // Maps a name to its slot in texNames, so each name gets exactly one miptex slot, numbered in
    // order of first use.
    std::map<std::string, int> texIndex;
    std::vector<TexinfoRec> texinfos;
    // Keyed by (texture index, axis key, flags); see texinfoOf.
    std::map<std::tuple<int, int, int>, int> texinfoIndex;
    std::vector<D3> vertexes;
    // Keyed by the position rounded to 1/64 unit, so vertices that nearly coincide share one
    // index.
    std::map<std::array<long long, 3>, int> vertexIndex;
    // Starts with the dummy edge 0. This keeps every real edge at index 1 or higher, so its
    // negation in surfedges can mark reversal; index 0 could not be negated.
    std::vector<std::array<int, 2>> edges{{0, 0}};
    // Directed pair (a, b) mapped to its edge index. addFaceEdges looks up (b, a) to find an edge
    // that a neighbouring face has already walked the other way.
    std::map<std::pair<int, int>, int> edgeIndex;
    std::vector<std::int32_t> surfedges;
    // Largest vertex index used by any edge; it is copied into facts by recordCounts.
    int maxEdgeVertex = 0;

    // Brush models' head nodes and every hull's clipnodes.
    std::vector<int> modelHeadNode;
    // Holds the world hulls first, then the model hulls. writeClipnodeLump stores children as
    // int16, which buildModelClipHulls enforces with its 32767 check.
    std::vector<ClipRec> clipnodes;
    // Head clipnode of each of hulls 1..3 for model 0.
    std::array<int, 3> worldHull{};
    // modelHull[b] holds the head clipnodes of brush b, which is model b+1.
    std::vector<std::array<int, 3>> modelHull;

    // Visibility rows.
    int numLeafs = 0;
    // Number of leaves covered by a visibility row: every leaf except leaf 0. Bit M-1 of a row
    // stands for leaf M.
    int visLeafs = 0;
    // Byte offset of each leaf's row in the visibility lump. Leaf 0 is never assigned and keeps
    // -1.
    std::vector<int> visofs;

    std::string entityText;
    // Raw bytes of each lump, indexed by lump id. The write steps fill them, encodeFaces fills the
    // lighting lump, and assembleBsp concatenates them.
    std::array<std::vector<std::uint8_t>, LumpCount> lumps;

    // WAD contents.
    std::vector<std::string> wadNames;
    std::vector<MipTexture> mips;
    // Average colour of each WAD texture, used only to colour the thumbnail.
    std::map<std::string, std::array<float, 3>> avgColour;

    void buildNodeTree();
    void collectFaces();
    void encodeFaces();
    int textureOf(const std::string& n);
    int texinfoOf(const D3& s, const D3& t, int tex, int flags);
    int addFaceEdges(const Poly& poly);
    FaceFact describeFace(int index, const FaceRec& f, int flags) const;
    void lightFace(const FaceRec& f, const D3& s, const D3& t, FaceFact& ff);
    void writeFaceRecord(const FaceRec& f, int plane, int side, int firstEdge, int texinfo, const FaceFact& ff);
    void writeTexinfoLump();
    void buildModelNodes();
    void buildWorldClipHulls();
    int buildClipHull(int hull, const ClassCounts& notAir);
    void buildModelClipHulls();
    std::vector<int> connectedRoomGroups() const;
    void buildVisibility();
    void buildEntities();
    void writePlaneLump();
    void writeTextureLump();
    void writeVertexLump();
    void writeNodeLump();
    void writeClipnodeLump();
    void writeLeafLumps();
    void writeEdgeLumps();
    void writeModelLump();
    std::vector<std::uint8_t> assembleBsp() const;
    void collectWadTextures();
    void writeThumbnail() const;
    void recordCounts();
    void recordEntityPoints();
};

// The kd-style node tree over the grid's cells: solid against each room's air.
void MapBuild::buildNodeTree()
{
    // Class ids are 0, 1 and 2 plus a room index. The majority list passed to buildTree names
    // class 0 and every room's class, but not class 1.
    int classes = 2 + int(cc.rooms.size());
    ClassCounts counts(g.n, classes, [&](int i, int j, int k) { return cc.cellClass(i, j, k); });
    std::vector<int> majority{0};
    for (int r = 0; r < int(cc.rooms.size()); ++r)
        majority.push_back(2 + r);
    // Covers the whole grid in cell indices. Regions are half-open: buildClipHull shows hi[axis]
    // acting as an exclusive bound when it splits.
    Region all{{0, 0, 0}, {g.n[0], g.n[1], g.n[2]}};
    root = cc.buildTree(counts, all, majority);
    if (root < 0)
        throw std::runtime_error("the world has no air");
}

// Faces: the world's first, ordered by the leaf that lists them, then each brush model's six.
void MapBuild::collectFaces()
{
    cc.emitFaces();
    // The stable sort groups faces by leaf while keeping emission order within a leaf. The loop at
    // the end therefore gives each leaf a run of consecutive face numbers, which writeLeafLumps
    // copies into the mark-surface list.
    std::stable_sort(cc.faces.begin(), cc.faces.end(), [](const FaceRec& a, const FaceRec& b) { return a.leaf < b.leaf; });
    worldFaces = int(cc.faces.size());
    // Brush model faces are appended after the world's faces, each tagged with model number b+1.
    // They enter no leaf list, because that loop stops at worldFaces.
    for (size_t b = 0; b < desc.brushes.size(); ++b)
        cc.addModelFaces(desc.brushes[b], int(b) + 1);
    // writeLeafLumps stores face numbers as uint16 mark surfaces, so any face past 65535 could not
    // be referenced.
    if (cc.faces.size() > 65535)
        throw std::runtime_error("too many faces");
    for (int f = 0; f < worldFaces; ++f)
        cc.leafs[cc.faces[f].leaf].faces.push_back(f);
}

// Returns the slot of a name, adding it on first use. For example "floor", "wall", "floor" yields
// 0, 1, 0.
int MapBuild::textureOf(const std::string& n)
{
    auto it = texIndex.find(n);
    if (it != texIndex.end())
        return it->second;
    texNames.push_back(n);
    texIndex[n] = int(texNames.size() - 1);
    return int(texNames.size() - 1);
}

// One texinfo per texture, axis pair and flags.
int MapBuild::texinfoOf(const D3& s, const D3& t, int tex, int flags)
{
    // The key packs two bits: 2 when s leans on the y axis, plus 1 when t leans on z. So s along x
    // with t along z gives 1, and s along y with t along -z gives 3. Signs and exact values are
    // not part of the key; the first texinfo stored for a key is the one reused, axes included.
    int axisKey = (std::fabs(s[1]) > 0.5 ? 1 : 0) * 2 + (std::fabs(t[2]) > 0.5 ? 1 : 0);
    auto key = std::make_tuple(tex, axisKey, flags);
    auto it = texinfoIndex.find(key);
    if (it != texinfoIndex.end())
        return it->second;
    texinfos.push_back({s, t, tex, flags});
    int ti = int(texinfos.size() - 1);
    texinfoIndex[key] = ti;
    return ti;
}

// Shares vertices (to 1/64 unit) and edges (a reversed edge is a negative surfedge); returns the face's
// first surfedge.
int MapBuild::addFaceEdges(const Poly& poly)
{
    // The face's surfedges start at this index and number poly.size(), which writeFaceRecord
    // stores as the edge count.
    int firstEdge = int(surfedges.size());
    std::vector<int> vidx;
    for (const auto& v : poly) {
        // Positions round to 1/64 unit. For example x = 10.004 and x = 10.001 both become 640 and
        // share a vertex; the first position seen is the one stored.
        std::array<long long, 3> k{std::llround(v[0] * 64), std::llround(v[1] * 64), std::llround(v[2] * 64)};
        auto vi = vertexIndex.find(k);
        if (vi == vertexIndex.end()) {
            vertexes.push_back(v);
            vi = vertexIndex.emplace(k, int(vertexes.size() - 1)).first;
        }
        vidx.push_back(vi->second);
    }
    for (size_t e = 0; e < vidx.size(); ++e) {
        // The modulo closes the loop, pairing the last vertex with vertex 0.
        int a = vidx[e], b = vidx[(e + 1) % vidx.size()];
        // Only the reversed pair is looked up. If edge 7 is stored as (3, 5), a face that walks
        // 5→3 records -7 and adds no edge.
        auto ei = edgeIndex.find({b, a});
        if (ei != edgeIndex.end()) {
            surfedges.push_back(-ei->second);
        } else {
            edges.push_back({a, b});
            edgeIndex[{a, b}] = int(edges.size() - 1);
            surfedges.push_back(int(edges.size() - 1));
        }
        maxEdgeVertex = std::max({maxEdgeVertex, a, b});
    }
    return firstEdge;
}

// The plane distance is the normal dotted with the first vertex. lightofs -1 and style0 255 mean
// "no lightmap" until lightFace replaces them.
FaceFact MapBuild::describeFace(int index, const FaceRec& f, int flags) const
{
    FaceFact ff;
    ff.index = index;
    ff.model = f.model;
    ff.texture = f.texture;
    ff.texinfoFlags = flags;
    ff.numEdges = int(f.poly.size());
    ff.normal = toVec(f.normal);
    ff.dist = float(dot(f.normal, f.poly[0]));
    for (const auto& v : f.poly)
        ff.vertices.push_back(toVec(v));
    ff.lightofs = -1;
    ff.style0 = 255;
    return ff;
}

// Lightmap over the luxel grid of the face's s/t extents: ambient plus every light in reach, each
// blocked by the world when the map asks for occlusion. Sky faces get none; unlit faces only a size.
void MapBuild::lightFace(const FaceRec& f, const D3& s, const D3& t, FaceFact& ff)
{
    // Projects every vertex onto s and t to find the face's extent in texture space.
    double smin = 1e18, smax = -1e18, tmin = 1e18, tmax = -1e18;
    for (const auto& v : f.poly) {
        smin = std::min(smin, dot(v, s));
        smax = std::max(smax, dot(v, s));
        tmin = std::min(tmin, dot(v, t));
        tmax = std::max(tmax, dot(v, t));
    }
    // Luxels sit every 16 units, with floor and ceil taking in partial blocks at both ends. For
    // example s from 8 to 40 gives bs0 = 0 and bs1 = 3, so w = 4 columns at s = 0, 16, 32, 48.
    int bs0 = int(std::floor(smin / 16)), bs1 = int(std::ceil(smax / 16));
    int bt0 = int(std::floor(tmin / 16)), bt1 = int(std::ceil(tmax / 16));
    int w = bs1 - bs0 + 1, h = bt1 - bt0 + 1;
    ff.lightmapWidth = w;
    ff.lightmapHeight = h;
    // Unlit faces keep their size, but lightofs stays -1 and style0 stays 255, so encodeFaces
    // marks them as not built.
    if (f.unlit)
        return;
    std::vector<std::uint8_t>& lighting = lumps[LumpLighting];
    // Style 0 marks the face as lit. lightofs is the byte offset where its w*h RGB triples begin,
    // row by row.
    ff.style0 = 0;
    ff.lightofs = int(lighting.size());
    double d = dot(f.normal, f.poly[0]);
    // Solve [s; t; n] p = [sv; tv; d] for the luxel's point on the plane.
    D3 r0 = s, r1 = t, r2 = f.normal;
    // Rows s, t and n form a 3x3 matrix. The scaled cross products c0, c1 and c2 are the columns
    // of its inverse (Cramer's rule), so p = c0*sv + c1*tv + c2*d lies on the plane at texture
    // coordinates (sv, tv).
    double det = dot(r0, cross(r1, r2));
    D3 c0 = mul(cross(r1, r2), 1 / det), c1 = mul(cross(r2, r0), 1 / det), c2 = mul(cross(r0, r1), 1 / det);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Samples are clamped half a unit inside the face's extent, so edge luxels fall on the
            // face itself. For example, with smin = 8, the luxel at s = 0 samples s = 8.5.
            double sv = std::clamp((bs0 + x) * 16.0, smin + 0.5, smax - 0.5);
            double tv = std::clamp((bt0 + y) * 16.0, tmin + 0.5, tmax - 0.5);
            D3 p = add(add(mul(c0, sv), mul(c1, tv)), mul(c2, d));
            // The sample is lifted one unit off the surface along the normal before the distance,
            // angle and occlusion tests.
            p = add(p, mul(f.normal, 1.0));
            D3 sum{double(desc.ambient), double(desc.ambient), double(desc.ambient)};
            for (const auto& L : desc.lights) {
                D3 lp = toD3(L.position);
                D3 to = sub(lp, p);
                double dist = len(to);
                // Lights at or beyond their radius add nothing. A light sitting on the sample is
                // skipped so the cosine below never divides by zero.
                if (dist >= L.radius || dist < 1e-6)
                    continue;
                // Cosine between the face normal and the direction to the light; lights behind the
                // face are skipped.
                double cosA = dot(to, f.normal) / dist;
                if (cosA <= 0)
                    continue;
                // Occlusion is tested only for world faces (model 0); brush model faces are never
                // shadowed.
                if (desc.occlusion && f.model == 0 && cc.blocked(p, lp))
                    continue;
                // Brightness times an angle term, which runs from 0.35 at grazing to 1 head-on,
                // times a linear falloff. For example brightness 200, head-on, at half the radius
                // gives 200 * 1 * 0.5 = 100, scaled per channel by the light's colour.
                double v = L.brightness * (0.35 + 0.65 * cosA) * (1 - dist / L.radius);
                for (int k = 0; k < 3; ++k)
                    sum[k] += v * L.colour[k];
            }
            for (int k = 0; k < 3; ++k)
                lighting.push_back(static_cast<std::uint8_t>(std::clamp(std::lround(sum[k]), 0L, 255L)));
        }
}

void MapBuild::writeFaceRecord(const FaceRec& f, int plane, int side, int firstEdge, int texinfo, const FaceFact& ff)
{
    // Record layout: plane, side, first surfedge, edge count, texinfo, four style bytes (only the
    // first can be other than 255), then the lightmap offset.
    ByteWriter o(lumps[LumpFaces]);
    o.i16(std::int16_t(plane));
    o.i16(std::int16_t(side));
    o.i32(firstEdge);
    o.i16(std::int16_t(f.poly.size()));
    o.i16(std::int16_t(texinfo));
    o.u8(static_cast<std::uint8_t>(ff.style0));
    o.u8(255);
    o.u8(255);
    o.u8(255);
    o.i32(ff.lightofs);
}

// Every face: winding, plane, texinfo, edges, lightmap, its record and its facts.
void MapBuild::encodeFaces()
{
    for (size_t fi = 0; fi < cc.faces.size(); ++fi) {
        FaceRec& f = cc.faces[fi];
        // Clockwise seen from the front: (v2 - v0) x (v1 - v0) points along the front normal.
        if (dot(cross(sub(f.poly[2], f.poly[0]), sub(f.poly[1], f.poly[0])), f.normal) < 0)
            std::reverse(f.poly.begin(), f.poly.end());
        // A face may have at most 32 edges.
        if (f.poly.size() > 32)
            throw std::runtime_error("a face has more than 32 edges");
        int side;
        // addPlane returns the plane's index and sets side, which goes into the face record
        // unchanged.
        int plane = cc.addPlane(f.normal, dot(f.normal, f.poly[0]), side);
        D3 s, t;
        Compiler::textureAxes(f.normal, s, t);
        // Only the texture named "sky" gets flag 1. Such faces skip lightFace and keep lightofs
        // -1.
        int flags = f.texture == "sky" ? 1 : 0;
        int ti = texinfoOf(s, t, textureOf(f.texture), flags);
        int firstEdge = addFaceEdges(f.poly);

        FaceFact ff = describeFace(int(fi), f, flags);
        if (flags == 0)
            lightFace(f, s, t, ff);
        // True only for lit, non-sky faces whose RGB lightmap fits in 1000 bytes. For example
        // 18x18 luxels is 972 bytes and counts; 19x18 is 1026 bytes and does not. The bytes go
        // into the lighting lump either way.
        ff.lightmapBuilt = flags == 0 && ff.style0 != 255 && ff.lightmapWidth * ff.lightmapHeight * 3 <= 1000;
        writeFaceRecord(f, plane, side, firstEdge, ti, ff);
        facts.faces.push_back(std::move(ff));
    }
    // Edges store vertex indexes as int16, so the limit is checked once every face has added its
    // vertices.
    if (vertexes.size() > 65535 || edges.size() > 2000000000u)
        throw std::runtime_error("too many vertices for 16-bit edges");
    // Face records store texinfo and plane indexes as int16.
    if (texinfos.size() > 32767 || cc.planes.size() > 32767)
        throw std::runtime_error("too many texinfo or plane records");
}

void MapBuild::writeTexinfoLump()
{
    // Each record is 40 bytes: s and a zero offset, t and a zero offset, then the miptex index and
    // the flags.
    ByteWriter o(lumps[LumpTexinfo]);
    for (const auto& ti : texinfos) {
        for (const D3* v : {&ti.s, &ti.t}) {
            for (int k = 0; k < 3; ++k)
                o.f32(float((*v)[k]));
            o.f32(0);
        }
        o.i32(ti.miptex);
        o.i32(ti.flags);
    }
}

// Brush models' own nodes: one plane each, every child the solid leaf.
void MapBuild::buildModelNodes()
{
    // Entry 0 is the world and keeps root; entry b+1 is replaced with brush b's own node.
    modelHeadNode.assign(desc.brushes.size() + 1, root);
    for (size_t b = 0; b < desc.brushes.size(); ++b) {
        const MapBox& box = desc.brushes[b].box;
        int side;
        int plane = cc.addPlane({0, 0, 1}, box.maxs[2], side);
        int node = cc.newNode(plane, toD3(box.mins), toD3(box.maxs));
        // Node children encode leaf L as -(L+1), so -1 on both sides is leaf 0, which
        // writeLeafLumps writes as solid.
        cc.nodes[node].child[0] = cc.nodes[node].child[1] = -1;
        modelHeadNode[b + 1] = node;
    }
}

// Clipping hulls 1..3 of the world: the air where a centred box of the hull's size fits, as a tree of
// clipnodes. Ramps count as solid here.
void MapBuild::buildWorldClipHulls()
{
    // With clipHulls off, each hull is a single node with both children -1 (empty), so nothing
    // blocks movement.
    if (!desc.clipHulls) {
        // Hulls left open: one clipnode per hull, empty on both sides.
        for (int h = 0; h < 3; ++h) {
            clipnodes.push_back({0, {-1, -1}});
            worldHull[h] = int(clipnodes.size() - 1);
        }
        return;
    }
    int dims[3] = {g.n[0], g.n[1], g.n[2]};
    // The single class id is 1 for Air cells and 0 for every other kind. freeAt counts class 0 to
    // find anything that is not air.
    ClassCounts notAir(dims, 1, [&](int i, int j, int k) { return g.at(i, j, k).kind == Kind::Air ? 1 : 0; });
    for (int h = 0; h < 3; ++h)
        worldHull[h] = buildClipHull(h, notAir);
}

int MapBuild::buildClipHull(int hull, const ClassCounts& notAir)
{
    double e[3] = {kHulls[hull].x, kHulls[hull].y, kHulls[hull].z};
    std::array<std::vector<double>, 3> lines;
    // Candidate split lines are each grid line and that line shifted by ±e, kept within the
    // world's bounds, then sorted and merged within 1e-6. For example grid lines {0, 128, 256}
    // with e = 16 give {0, 16, 112, 128, 144, 240, 256}.
    for (int a = 0; a < 3; ++a) {
        for (double l : g.lines[a])
            for (double off : {-e[a], 0.0, e[a]})
                if (l + off >= g.lines[a].front() && l + off <= g.lines[a].back())
                    lines[a].push_back(l + off);
        std::sort(lines[a].begin(), lines[a].end());
        lines[a].erase(std::unique(lines[a].begin(), lines[a].end(),
                                   [](double x, double y) { return std::fabs(x - y) < 1e-6; }),
                       lines[a].end());
    }
    // Number of intervals between consecutive candidate lines on each axis; these intervals are
    // the cells of the hull grid.
    int hd[3] = {int(lines[0].size()) - 1, int(lines[1].size()) - 1, int(lines[2].size()) - 1};
    // A hull cell is free when a box of half-extent e centred on its midpoint stays inside the
    // world and covers no non-air grid cell between cellOf(c - e) and cellOf(c + e), clamped to
    // the grid.
    auto freeAt = [&](int i, int j, int k) {
        int idx[3] = {i, j, k};
        int lo[3], hi[3];
        for (int a = 0; a < 3; ++a) {
            double c = (lines[a][idx[a]] + lines[a][idx[a] + 1]) / 2;
            lo[a] = std::max(0, g.cellOf(a, c - e[a]));
            hi[a] = std::min(g.n[a], g.cellOf(a, c + e[a]) + 1);
            // A box that crosses the world's boundary on any axis makes the cell blocked.
            if (c - e[a] < g.lines[a].front() || c + e[a] > g.lines[a].back())
                return 0;
        }
        return notAir.count(0, lo, hi) == 0 ? 1 : 0;
    };
    ClassCounts freeCounts(hd, 2, freeAt);
    // A region with no free cells is -2 (solid) and an all-free region is -1 (empty); anything
    // else is split where chooseSplit says and both halves recurse. The parent's slot is pushed
    // before its children, and its children are filled in afterwards through the index me. That
    // keeps the parent ahead of its children, and it is needed because the recursion grows
    // clipnodes and may move its storage.
    std::function<int(const Region&)> build = [&](const Region& r) -> int {
        long vol = r.volume();
        long nFree = freeCounts.count(1, r.lo, r.hi);
        if (nFree == 0)
            return -2;
        if (nFree == vol)
            return -1;
        int axis = 0, at = 0;
        chooseSplit(freeCounts, r, {0, 1}, axis, at);
        D3 n{0, 0, 0};
        n[axis] = 1;
        int side;
        int plane = cc.addPlane(n, lines[axis][at], side);
        clipnodes.push_back({plane, {0, 0}});
        int me = int(clipnodes.size() - 1);
        Region front = r, back = r;
        // The front half takes the coordinates at or above the split line, which is the side the
        // +axis normal points to.
        front.lo[axis] = at;
        back.hi[axis] = at;
        int c0 = build(front);
        int c1 = build(back);
        clipnodes[me].child[0] = c0;
        clipnodes[me].child[1] = c1;
        return me;
    };
    Region all{{0, 0, 0}, {hd[0], hd[1], hd[2]}};
    int top = build(all);
    if (top < 0) { // nowhere to stand: a single node whose both sides are solid
        clipnodes.push_back({0, {-2, -2}});
        top = int(clipnodes.size() - 1);
    }
    return top;
}

// Brush models' hulls: the box grown by the hull, solid inside.
void MapBuild::buildModelClipHulls()
{
    modelHull.assign(desc.brushes.size(), {});
    for (size_t b = 0; b < desc.brushes.size(); ++b)
        for (int h = 0; h < 3; ++h) {
            const MapBox& box = desc.brushes[b].box;
            double e[3] = {kHulls[h].x, kHulls[h].y, kHulls[h].z};
            int first = int(clipnodes.size());
            for (int a = 0; a < 3; ++a) {
                D3 n{0, 0, 0};
                n[a] = 1;
                int side;
                int pHi = cc.addPlane(n, box.maxs[a] + e[a], side);
                int pLo = cc.addPlane(n, box.mins[a] - e[a], side);
                int me = int(clipnodes.size());
                // Each hull is a chain of six nodes, two per axis. Past max+e is empty, below
                // min-e is empty, otherwise the chain moves to the next axis, and inside all three
                // slabs is solid. For example a box spanning x 0..64 with kHulls[0] is empty at x
                // > 80 or x < -16.
                clipnodes.push_back({pHi, {-1, me + 1}});
                clipnodes.push_back({pLo, {a == 2 ? -2 : me + 2, -1}});
            }
            // The chain's first node, the x-max test, is the head of the hull.
            modelHull[b][h] = first;
        }
    if (clipnodes.size() > 32767)
        throw std::runtime_error("too many clipnodes");
}

// Rooms joined by touching non-solid cells share a group: entry r is the group of room r.
std::vector<int> MapBuild::connectedRoomGroups() const
{
    std::vector<int> roomGroup(cc.rooms.size());
    for (size_t r = 0; r < roomGroup.size(); ++r)
        roomGroup[r] = int(r);
    // Union-find lookup with path compression: each call points every room it visits straight at
    // its group's root.
    std::function<int(int)> findGroup = [&](int r) { return roomGroup[r] == r ? r : roomGroup[r] = findGroup(roomGroup[r]); };
    for (int k = 0; k < g.n[2]; ++k)
        for (int j = 0; j < g.n[1]; ++j)
            for (int i = 0; i < g.n[0]; ++i) {
                const Cell& c = g.at(i, j, k);
                if (c.kind == Kind::Solid)
                    continue;
                for (int a = 0; a < 3; ++a) {
                    int nb[3] = {i, j, k};
                    if (++nb[a] >= g.n[a])
                        continue;
                    const Cell& n = g.at(nb[0], nb[1], nb[2]);
                    if (n.kind == Kind::Solid)
                        continue;
                    // Both cells are non-solid, so each maps through cc.airRoom to a room, and the
                    // two rooms' groups are merged.
                    roomGroup[findGroup(cc.airRoom[c.air])] = findGroup(cc.airRoom[n.air]);
                }
            }
    // Flattens every entry so roomGroup[r] is the final root. Rooms that are never joined remain
    // their own group.
    for (size_t r = 0; r < roomGroup.size(); ++r)
        roomGroup[r] = findGroup(int(r));
    return roomGroup;
}

// Visibility: a leaf sees every leaf of the rooms connected to its room; rows are run-length coded and
// identical rows shared.
void MapBuild::buildVisibility()
{
    numLeafs = int(cc.leafs.size());
    // Leaf 0 gets no row and no bit.
    visLeafs = numLeafs - 1;
    const std::vector<int> group = connectedRoomGroups();
    facts.visibleLeaves.assign(numLeafs, {});
    std::vector<std::uint8_t>& visLump = lumps[LumpVisibility];
    std::map<std::vector<std::uint8_t>, int> rowOffset;
    visofs.assign(numLeafs, -1);
    for (int L = 1; L < numLeafs; ++L) {
        // One bit per leaf 1..numLeafs-1, rounded up to whole bytes; for example 20 visible leaves
        // need 3 bytes.
        std::vector<std::uint8_t> bits((visLeafs + 7) / 8, 0);
        for (int M = 1; M < numLeafs; ++M) {
            // Every leaf sees itself, since it shares its own room's group. everyLeafSeesAll sets
            // every bit.
            bool sees = desc.everyLeafSeesAll || group[cc.leafs[L].room] == group[cc.leafs[M].room];
            if (sees) {
                bits[(M - 1) / 8] |= std::uint8_t(1u << ((M - 1) % 8));
                facts.visibleLeaves[L].push_back(M);
            }
        }
        std::vector<std::uint8_t> row;
        // Non-zero bytes are copied as they are. Each run of zero bytes becomes 0 followed by the
        // run length, at most 255 per pair. For example {0x05, 0, 0, 0, 0x80} becomes {0x05, 0, 3,
        // 0x80}.
        for (size_t b = 0; b < bits.size();) {
            if (bits[b]) {
                row.push_back(bits[b++]);
                continue;
            }
            int run = 0;
            while (b < bits.size() && bits[b] == 0 && run < 255) {
                ++run;
                ++b;
            }
            row.push_back(0);
            row.push_back(static_cast<std::uint8_t>(run));
        }
        // Identical rows are stored once, at the offset of their first occurrence, and later
        // leaves point there.
        auto it = rowOffset.find(row);
        if (it == rowOffset.end()) {
            it = rowOffset.emplace(row, int(visLump.size())).first;
            visLump.insert(visLump.end(), row.begin(), row.end());
        }
        visofs[L] = it->second;
    }
}

// The entity list (worldspawn, point entities, brush entities) and its text.
void MapBuild::buildEntities()
{
    std::vector<EntityFact>& ents = facts.entities;
    EntityFact w;
    w.classname = "worldspawn";
    w.keys.push_back({"classname", "worldspawn"});
    if (!desc.title.empty())
        w.keys.push_back({"message", desc.title});
    if (!desc.skyName.empty())
        w.keys.push_back({"skyname", desc.skyName});
    // Names the WAD that compileMap writes beside the BSP as name.wad.
    w.keys.push_back({"wad", "data/map/" + name + ".wad"});
    w.keys.push_back({"mapversion", "220"});
    ents.push_back(w);
    for (const auto& p : desc.points) {
        EntityFact e;
        e.classname = p.classname;
        e.keys.push_back({"classname", p.classname});
        e.keys.push_back({"origin", formatOrigin(p.origin)});
        // The description's own keys follow classname and origin in their given order, so a
        // repeated key is written again.
        for (const auto& kv : p.keys)
            e.keys.push_back(kv);
        ents.push_back(e);
    }
    for (size_t b = 0; b < desc.brushes.size(); ++b) {
        EntityFact e;
        e.classname = desc.brushes[b].classname;
        e.keys.push_back({"classname", e.classname});
        // "*N" ties brush entity b to model b+1, the order in which writeModelLump writes the
        // models.
        e.keys.push_back({"model", "*" + std::to_string(b + 1)});
        for (const auto& kv : desc.brushes[b].keys)
            e.keys.push_back(kv);
        ents.push_back(e);
    }
    // Each entity is a braced block with one quoted key/value pair per line.
    for (const auto& e : ents) {
        entityText += "{\n";
        for (const auto& [k, v] : e.keys)
            entityText += "\"" + k + "\" \"" + v + "\"\n";
        entityText += "}\n";
    }
    lumps[LumpEntities].assign(entityText.begin(), entityText.end());
    // The lump ends with a zero byte after the text.
    lumps[LumpEntities].push_back(0);
}

void MapBuild::writePlaneLump()
{
    ByteWriter o(lumps[LumpPlanes]);
    for (const auto& p : cc.planes) {
        for (int k = 0; k < 3; ++k)
            o.f32(float(p.n[k]));
        o.f32(float(p.d));
        o.i32(p.type);
    }
}

// The miptex directory: names and sizes only, the pixels live in the WAD.
void MapBuild::writeTextureLump()
{
    ByteWriter o(lumps[LumpTextures]);
    o.i32(int(texNames.size()));
    for (size_t i = 0; i < texNames.size(); ++i)
        o.i32(int(4 + 4 * texNames.size() + 40 * i));
    for (const auto& n : texNames) {
        o.fixedText(n.c_str(), 16);
        // Every entry claims 64x64 with zero mip offsets.
        o.u32(64);
        o.u32(64);
        for (int k = 0; k < 4; ++k)
            o.u32(0);
    }
}

void MapBuild::writeVertexLump()
{
    ByteWriter o(lumps[LumpVertexes]);
    for (const auto& v : vertexes)
        for (int k = 0; k < 3; ++k)
            o.f32(float(v[k]));
}

void MapBuild::writeNodeLump()
{
    ByteWriter o(lumps[LumpNodes]);
    for (const auto& n : cc.nodes) {
        o.i32(n.plane);
        o.i16(std::int16_t(n.child[0]));
        o.i16(std::int16_t(n.child[1]));
        // Two int16 children, then bounds floored and ceiled so they enclose the fractional
        // extents, then a first face and face count left at zero.
        for (int k = 0; k < 3; ++k)
            o.i16(clamp16(std::floor(n.mins[k])));
        for (int k = 0; k < 3; ++k)
            o.i16(clamp16(std::ceil(n.maxs[k])));
        o.i16(0);
        o.i16(0);
    }
}

void MapBuild::writeClipnodeLump()
{
    ByteWriter o(lumps[LumpClipnodes]);
    for (const auto& c : clipnodes) {
        o.i32(c.plane);
        // Children stay -1 (empty), -2 (solid) or a clipnode index.
        o.i16(std::int16_t(c.child[0]));
        o.i16(std::int16_t(c.child[1]));
    }
}

// Leaves (leaf 0 solid, the others empty) and the mark-surface list they point into.
void MapBuild::writeLeafLumps()
{
    std::vector<std::uint16_t> marks;
    facts.leafFaces.assign(numLeafs, {});
    ByteWriter o(lumps[LumpLeafs]);
    for (int L = 0; L < numLeafs; ++L) {
        const LeafRec& l = cc.leafs[L];
        // Contents -2 is solid and -1 is empty. Leaf 0's visofs is still -1 from buildVisibility.
        o.i32(L == 0 ? -2 : -1); // solid / empty
        o.i32(visofs[L]);
        for (int k = 0; k < 3; ++k)
            o.i16(clamp16(std::floor(l.mins[k])));
        for (int k = 0; k < 3; ++k)
            o.i16(clamp16(std::ceil(l.maxs[k])));
        // Mark indexes are stored as 16 bits, so the running total must fit before this leaf's run
        // is appended.
        if (marks.size() + l.faces.size() > 65535)
            throw std::runtime_error("too many marksurfaces");
        o.i16(std::int16_t(marks.size()));
        o.i16(std::int16_t(l.faces.size()));
        // Four zeroed bytes fill the rest of the leaf record.
        for (int k = 0; k < 4; ++k)
            o.u8(0);
        for (int f : l.faces) {
            marks.push_back(static_cast<std::uint16_t>(f));
            facts.leafFaces[L].push_back(f);
        }
    }
    ByteWriter m(lumps[LumpMarksurfaces]);
    for (auto mark : marks)
        m.u16(mark);
}

void MapBuild::writeEdgeLumps()
{
    // Includes the dummy edge 0 as (0, 0), so edge indexes match the surfedges.
    ByteWriter e(lumps[LumpEdges]);
    for (const auto& edge : edges) {
        e.i16(std::int16_t(edge[0]));
        e.i16(std::int16_t(edge[1]));
    }
    ByteWriter s(lumps[LumpSurfedges]);
    for (auto surfedge : surfedges)
        s.i32(surfedge);
}

// Model 0 is the world; brush models follow with their six faces each.
void MapBuild::writeModelLump()
{
    // The world's bounds come only from the world faces' vertices; brush boxes are not included.
    D3 wmin{1e9, 1e9, 1e9}, wmax{-1e9, -1e9, -1e9};
    for (int f = 0; f < worldFaces; ++f)
        for (const auto& v : cc.faces[f].poly)
            for (int k = 0; k < 3; ++k) {
                wmin[k] = std::min(wmin[k], v[k]);
                wmax[k] = std::max(wmax[k], v[k]);
            }
    ByteWriter o(lumps[LumpModels]);
    auto model = [&](const D3& mn, const D3& mx, int head, const std::array<int, 3>& hulls, int vis, int first,
                     int count) {
        for (int k = 0; k < 3; ++k)
            o.f32(float(mn[k]));
        for (int k = 0; k < 3; ++k)
            o.f32(float(mx[k]));
        for (int k = 0; k < 3; ++k)
            o.f32(0);
        o.i32(head);
        for (int h = 0; h < 3; ++h)
            o.i32(hulls[h]);
        o.i32(vis);
        o.i32(first);
        o.i32(count);
    };
    // Model 0 uses the world tree, the world hulls, every visible leaf, and faces 0 up to
    // worldFaces.
    model(wmin, wmax, root, worldHull, visLeafs, 0, worldFaces);
    ModelFact m0;
    m0.index = 0;
    m0.classname = "worldspawn";
    m0.mins = toVec(wmin);
    m0.maxs = toVec(wmax);
    m0.numFaces = worldFaces;
    facts.models.push_back(m0);
    int first = worldFaces;
    for (size_t b = 0; b < desc.brushes.size(); ++b) {
        const BrushEntityDesc& be = desc.brushes[b];
        // first advances by 6 per brush, so model b+1 is given faces worldFaces + 6b through
        // worldFaces + 6b + 5. Brush models get 0 visible leaves.
        model(toD3(be.box.mins), toD3(be.box.maxs), modelHeadNode[b + 1], modelHull[b], 0, first, 6);
        ModelFact m;
        m.index = int(b) + 1;
        m.classname = be.classname;
        m.mins = be.box.mins;
        m.maxs = be.box.maxs;
        m.firstFace = first;
        m.numFaces = 6;
        std::string rendermode;
        for (const auto& [k, v] : be.keys)
            if (k == "rendermode")
                rendermode = v;
        // The last rendermode key wins. An empty value gives 0, and std::atoi also gives 0 for
        // text that does not start with a number.
        int mode = rendermode.empty() ? 0 : std::atoi(rendermode.c_str());
        // func_wall always collides; func_illusionary collides only with rendermode 4.
        m.collidable = be.classname == "func_wall" || (be.classname == "func_illusionary" && mode == 4);
        static const char* keptNames[] = {"func_wall", "func_illusionary", "func_button",
                                          "func_friction", "func_pushable", "func_water"};
        m.kept = std::find(std::begin(keptNames), std::end(keptNames), be.classname) != std::end(keptNames);
        // Only classes in keptNames can be transparent, and only with rendermode 2 or 5.
        m.transparent = m.kept && (mode == 2 || mode == 5);
        facts.models.push_back(m);
        if (be.classname == "func_ladder")
            facts.ladderModels.push_back(int(b) + 1);
        first += 6;
    }
}

// The header and the lumps, each on a 4-byte boundary.
std::vector<std::uint8_t> MapBuild::assembleBsp() const
{
    // The zeroed header holds the version, then LumpCount directory slots of (offset, length) at 4
    // + 8*l. Padding the file to 4 bytes before recording each offset means offsets are multiples
    // of 4; for example a size of 1030 pads to 1032. The last lump is not padded after it.
    std::vector<std::uint8_t> bsp(kHeaderSize, 0);
    ByteWriter(bsp, 0).i32(kBspVersion);
    for (int l = 0; l < LumpCount; ++l) {
        ByteWriter(bsp).align(4);
        ByteWriter dir(bsp, 4 + 8 * l);
        dir.i32(int(bsp.size()));
        dir.i32(int(lumps[l].size()));
        bsp.insert(bsp.end(), lumps[l].begin(), lumps[l].end());
    }
    return bsp;
}

// WAD: every texture of the map, and every frame of animated ones.
void MapBuild::collectWadTextures()
{
    for (const auto& n : texNames) {
        // A name of the form "+X~rest" brings in four frames, "+0~rest" through "+3~rest",
        // whichever X the map used. For example "+2~lava" adds "+0~lava" through "+3~lava". Each
        // frame appears once in wadNames and once in animatedFrames.
        if (n.size() > 3 && n[0] == '+' && n[2] == '~') {
            for (int fr = 0; fr < 4; ++fr) {
                std::string frame = "+" + std::to_string(fr) + "~" + n.substr(3);
                if (std::find(wadNames.begin(), wadNames.end(), frame) == wadNames.end())
                    wadNames.push_back(frame);
                if (std::find(facts.animatedFrames.begin(), facts.animatedFrames.end(), frame) ==
                    facts.animatedFrames.end())
                    facts.animatedFrames.push_back(frame);
            }
        } else if (std::find(wadNames.begin(), wadNames.end(), n) == wadNames.end()) {
            wadNames.push_back(n);
        }
        // The first texture whose name starts with '{' becomes facts.transparentTexture.
        if (!n.empty() && n[0] == '{' && facts.transparentTexture.empty())
            facts.transparentTexture = n;
    }
    for (const auto& n : wadNames) {
        // One generated texture per WAD name, in wadNames order; the average colour is kept for
        // the thumbnail.
        mips.push_back(makeTexture(n));
        avgColour[n] = mips.back().average;
    }
}

// Thumbnail: the map seen from above, floors coloured by their texture, lighter when higher.
void MapBuild::writeThumbnail() const
{
    const int w = 128, h = 96;
    double x0 = g.lines[0].front(), x1 = g.lines[0].back(), y0 = g.lines[1].front(), y1 = g.lines[1].back();
    // World units per pixel, taking the larger ratio so the whole map fits with the picture
    // centred. For example a 2048x512 world gives max(16, 5.33) = 16.
    double scale = std::max((x1 - x0) / w, (y1 - y0) / h);
    double zlo = g.lines[2].front(), zhi = g.lines[2].back();
    std::vector<std::uint8_t> rgb(w * h * 3);
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            double wx = (x0 + x1) / 2 + (px + 0.5 - w / 2.0) * scale;
            // y is negated so the largest y lands on the top row.
            double wy = (y0 + y1) / 2 - (py + 0.5 - h / 2.0) * scale;
            // Background colour for pixels outside the grid or over columns that are solid all the
            // way up.
            std::array<float, 3> c{28, 30, 36};
            int i = g.cellOf(0, wx), j = g.cellOf(1, wy);
            if (i >= 0 && i < g.n[0] && j >= 0 && j < g.n[1])
                for (int k = 0; k < g.n[2]; ++k) {
                    const Cell& cell = g.at(i, j, k);
                    if (cell.kind == Kind::Solid)
                        continue;
                    const AirBox& box = desc.air[cell.air];
                    auto it = avgColour.find(box.floor.size() > 3 && box.floor[0] == '+' ? "+0~" + box.floor.substr(3)
                                                                                            : box.floor);
                    std::array<float, 3> base = it != avgColour.end() ? it->second : std::array<float, 3>{120, 120, 120};
                    // The cell's lower grid line sets the shade, from 0.6 at the lowest line up to
                    // 1.2 at the top. For example zlo 0, zhi 512 and a cell at 256 gives 0.9.
                    // max(1, ...) keeps a flat world from dividing by zero.
                    double shade = 0.6 + 0.6 * (g.lines[2][k] - zlo) / std::max(1.0, zhi - zlo);
                    for (int q = 0; q < 3; ++q)
                        c[q] = float(std::min(255.0, base[q] * shade));
                    break;
                }
            for (int q = 0; q < 3; ++q)
                rgb[(py * w + px) * 3 + q] = static_cast<std::uint8_t>(c[q]);
        }
    // bmpPath must already be set; compileMap sets it just before this call.
    writeBmp24(facts.bmpPath, w, h, rgb);
}

void MapBuild::recordCounts()
{
    facts.numLeafs = numLeafs;
    facts.visLeafs = visLeafs;
    facts.numNodes = int(cc.nodes.size());
    facts.numPlanes = int(cc.planes.size());
    facts.numFaces = int(cc.faces.size());
    facts.numVertexes = int(vertexes.size());
    facts.numEdges = int(edges.size());
    // One model for the world plus one per brush entity.
    facts.numModels = int(desc.brushes.size()) + 1;
    facts.worldFaces = worldFaces;
    facts.maxEdgeVertex = maxEdgeVertex;
    facts.textureNames = texNames;
    facts.wadNames = wadNames;
    facts.skyName = desc.skyName;
    for (size_t r = 0; r < cc.rooms.size(); ++r) {
        std::vector<int> ls;
        // Leaves of room r in ascending order; leaf 0 is never included.
        for (int L = 1; L < numLeafs; ++L)
            if (cc.leafs[L].room == int(r))
                ls.push_back(L);
        facts.roomLeaves.push_back({cc.rooms[r], ls});
    }
    for (const auto& [label, p] : desc.probes)
        facts.probes.push_back({label, p, cc.leafAt(toD3(p))});
}

// Spawn points, flags and capture points; maps without flag entities use the first spawn of each side.
void MapBuild::recordEntityPoints()
{
    bool flagSeen = false;
    for (const auto& p : desc.points) {
        MapVec o{float(p.origin[0]), float(p.origin[1]), float(p.origin[2])};
        if (p.classname == "info_player_start")
            facts.spawnsGign.push_back(o);
        else if (p.classname == "info_player_deathmatch")
            facts.spawnsTerro.push_back(o);
        else if (p.classname == "flag_gign")
            facts.flagGign = o, flagSeen = true;
        else if (p.classname == "flag_terro")
            facts.flagTerro = o, flagSeen = true;
        else if (p.classname == "flag_gign_rec")
            facts.captureGign = o, flagSeen = true;
        else if (p.classname == "flag_terro_rec")
            facts.captureTerro = o, flagSeen = true;
    }
    facts.hasFlagEntities = flagSeen;
    // Without flag entities, each side's flag falls back to its first spawn, if it has one.
    if (!flagSeen) {
        if (!facts.spawnsGign.empty())
            facts.flagGign = facts.spawnsGign.front();
        if (!facts.spawnsTerro.empty())
            facts.flagTerro = facts.spawnsTerro.front();
    }
    // Only the x coordinates are tested: when both capture points have x = 0, they are replaced by
    // the flag positions.
    if (facts.captureGign[0] == 0 && facts.captureTerro[0] == 0) {
        facts.captureGign = facts.flagGign;
        facts.captureTerro = facts.flagTerro;
    }
}

} // namespace

MapFixtureFacts compileMap(const MapDesc& desc, const std::filesystem::path& mapDir, const std::string& name)
{
    // The order of the steps matters. collectFaces needs the leaves from buildNodeTree.
    // encodeFaces, buildModelNodes and both hull builders add planes, so writePlaneLump comes
    // after all of them. writeLeafLumps needs visofs and the leaf face lists. writeModelLump needs
    // the head nodes and hulls. assembleBsp needs every lump, including the lighting that
    // encodeFaces filled.
    MapBuild m(desc, name);
    m.cc.buildGrid();
    m.buildNodeTree();
    m.collectFaces();
    m.encodeFaces();
    m.writeTexinfoLump();
    m.buildModelNodes();
    m.buildWorldClipHulls();
    m.buildModelClipHulls();
    m.buildVisibility();
    m.buildEntities();
    m.writePlaneLump();
    m.writeTextureLump();
    m.writeVertexLump();
    m.writeNodeLump();
    m.writeClipnodeLump();
    m.writeLeafLumps();
    m.writeEdgeLumps();
    m.writeModelLump();
    m.collectWadTextures();

    // Creates mapDir and any missing parents before the BSP and WAD are written into it.
    std::filesystem::create_directories(mapDir);
    m.facts.bspPath = mapDir / (name + ".bsp");
    m.facts.wadPath = mapDir / (name + ".wad");
    writeFileBytes(m.facts.bspPath, m.assembleBsp());
    writeFileBytes(m.facts.wadPath, buildWad(m.mips));
    if (desc.writeThumbnail) {
        m.facts.bmpPath = mapDir / (name + ".bmp");
        m.writeThumbnail();
    }
    // The sky goes under img/skies beside mapDir's parent, and only when the map names a sky.
    if (desc.writeSky && !desc.skyName.empty())
        writeSkyBox(mapDir.parent_path() / "img" / "skies", desc.skyName);
    // Runs after collectWadTextures so that wadNames and the texture lists in the facts are
    // complete.
    m.recordCounts();
    m.recordEntityPoints();
    return m.facts;
}

// Returns the lowest-numbered leaf of the first entry with this room name that has leaves, or -1
// if there is none.
int MapFixtureFacts::roomLeaf(const std::string& room) const
{
    for (const auto& [name, leaves] : roomLeaves)
        if (name == room && !leaves.empty())
            return leaves.front();
    return -1;
}

// Returns a pointer into probes, or nullptr when no probe has this label; the pointer lasts only
// as long as this object's probes are unchanged.
const ProbePoint* MapFixtureFacts::probe(const std::string& label) const
{
    for (const auto& p : probes)
        if (p.label == label)
            return &p;
    return nullptr;
}

} // namespace mapgen
