// The map compiler's cells and records: a rectilinear grid of cells classified as solid, air or
// ramp-cut, the node tree split on the boxes' faces, and the boundary faces. Shared by the compiler's
// steps (map_compiler.cpp) and their implementation (map_cells.cpp); nothing outside the maps generator
// includes it.
#pragma once

#include "tools/mkdata/maps/map_desc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace mapgen::cells {

using D3 = std::array<double, 3>;

inline D3 sub(const D3& a, const D3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline D3 add(const D3& a, const D3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline D3 mul(const D3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline double dot(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline D3 cross(const D3& a, const D3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double len(const D3& a) { return std::sqrt(dot(a, a)); }
inline D3 toD3(const MapVec& v) { return {v[0], v[1], v[2]}; }
inline MapVec toVec(const D3& v) { return {float(v[0]), float(v[1]), float(v[2])}; }

using Poly = std::vector<D3>;

enum class Kind : std::uint8_t { Solid, Air, Cut };

struct Cell {
    Kind kind = Kind::Solid;
    int air = -1;   // air box (textures, room)
    int solid = -1; // solid box (texture)
    int ramp = -1;  // ramp: below-ramp solid or cut
    int leaf = 0;
};

struct RampPlane {
    D3 n;
    double d;
};

struct Grid {
    std::array<std::vector<double>, 3> lines;
    int n[3] = {0, 0, 0};
    std::vector<Cell> cells;

    size_t index(int i, int j, int k) const { return (size_t(k) * n[1] + j) * n[0] + i; }
    Cell& at(int i, int j, int k) { return cells[index(i, j, k)]; }
    const Cell& at(int i, int j, int k) const { return cells[index(i, j, k)]; }
    // First cell index whose lower line is >= coordinate (range start) / cell holding a coordinate.
    int lower(int axis, double c) const
    {
        return int(std::lower_bound(lines[axis].begin(), lines[axis].end(), c - 1e-6) - lines[axis].begin());
    }
    int cellOf(int axis, double c) const
    {
        int i = int(std::upper_bound(lines[axis].begin(), lines[axis].end(), c) - lines[axis].begin()) - 1;
        return std::clamp(i, -1, n[axis]);
    }
};

// Prefix sums over a 3D grid for several classes, giving the count of each class in any box of cells.
struct ClassCounts {
    int n[3];
    int classes;
    std::vector<std::int32_t> sums; // [class][k+1][j+1][i+1]

    ClassCounts(const int dims[3], int classCount, const std::function<int(int, int, int)>& classOf)
        : n{dims[0], dims[1], dims[2]}, classes(classCount)
    {
        size_t stride = size_t(n[0] + 1) * (n[1] + 1) * (n[2] + 1);
        sums.assign(stride * classes, 0);
        for (int k = 0; k < n[2]; ++k)
            for (int j = 0; j < n[1]; ++j)
                for (int i = 0; i < n[0]; ++i) {
                    int c = classOf(i, j, k);
                    for (int cl = 0; cl < classes; ++cl) {
                        std::int32_t v = (cl == c) + at(cl, i, j + 1, k + 1) + at(cl, i + 1, j, k + 1) +
                                         at(cl, i + 1, j + 1, k) - at(cl, i, j, k + 1) - at(cl, i, j + 1, k) -
                                         at(cl, i + 1, j, k) + at(cl, i, j, k);
                        ref(cl, i + 1, j + 1, k + 1) = v;
                    }
                }
    }
    std::int32_t& ref(int cl, int i, int j, int k)
    {
        return sums[((size_t(cl) * (n[2] + 1) + k) * (n[1] + 1) + j) * (n[0] + 1) + i];
    }
    std::int32_t at(int cl, int i, int j, int k) const
    {
        return sums[((size_t(cl) * (n[2] + 1) + k) * (n[1] + 1) + j) * (n[0] + 1) + i];
    }
    // Cells of class cl in [lo, hi) per axis.
    std::int32_t count(int cl, const int lo[3], const int hi[3]) const
    {
        return at(cl, hi[0], hi[1], hi[2]) - at(cl, lo[0], hi[1], hi[2]) - at(cl, hi[0], lo[1], hi[2]) -
               at(cl, hi[0], hi[1], lo[2]) + at(cl, lo[0], lo[1], hi[2]) + at(cl, lo[0], hi[1], lo[2]) +
               at(cl, hi[0], lo[1], lo[2]) - at(cl, lo[0], lo[1], lo[2]);
    }
};

struct Region {
    int lo[3], hi[3];
    long volume() const { return long(hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]); }
};

// Picks the split of a region that leaves the most cells in their child's majority class.
bool chooseSplit(const ClassCounts& counts, const Region& r, const std::vector<int>& majorityClasses, int& axisOut,
                 int& atOut);

struct PlaneRec {
    D3 n;
    double d;
    int type;
};

struct NodeRec {
    int plane;
    int child[2];
    D3 mins, maxs;
};

struct LeafRec {
    int room = -1;
    D3 mins{}, maxs{};
    std::vector<int> faces;
};

struct FaceRec {
    Poly poly;
    D3 normal;      // front normal
    std::string texture;
    int leaf = -1;  // world faces: the leaf that lists it
    int model = 0;
    bool unlit = false;
};

struct Compiler {
    const MapDesc& desc;
    Grid grid;
    std::vector<RampPlane> rampPlanes;
    std::vector<std::string> rooms;
    std::vector<int> airRoom;

    std::vector<PlaneRec> planes;
    std::map<std::array<long long, 4>, int> planeIndex;
    std::vector<NodeRec> nodes;
    std::vector<LeafRec> leafs{LeafRec{}};
    std::vector<FaceRec> faces;

    explicit Compiler(const MapDesc& d) : desc(d) {}

    int roomOf(const std::string& name);

    // Plane records: axial planes keep a +axis normal; others keep the normal they are given.
    int addPlane(const D3& normal, double dist, int& side);

    void buildGrid();

    int cellClass(int i, int j, int k) const;

    D3 regionMins(const Region& r) const;
    D3 regionMaxs(const Region& r) const;

    int newLeaf(int room, const D3& mins, const D3& maxs);

    int newNode(int plane, const D3& mins, const D3& maxs);

    // Returns a child code: node index, or -1 - leaf.
    int buildTree(const ClassCounts& counts, const Region& r, const std::vector<int>& majority);

    std::string wallTexture(const Cell& airCell, const Cell* solidCell, const D3& frontNormal, int dirAxis) const;

    Poly boundaryRect(int i, int j, int k, int axis, int dir) const;

    void emitFaces();

    // Texture axes: the two world axes other than the dominant one of the normal.
    static void textureAxes(const D3& n, D3& s, D3& t);

    void addWorldFace(const Poly& raw, const D3& normal, const std::string& texture, int leaf);

    void addModelFaces(const BrushEntityDesc& b, int model);

    // Shadow test along the segment through the cell grid.
    bool blocked(const D3& from, const D3& to) const;

    int leafAt(const D3& p) const;
};

} // namespace mapgen::cells
