// An independent minimal reader of the generated BSP v30 / WAD3 files that checks their invariants.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mapcheck {

struct Plane {
    float n[3];
    float d;
    int type;
};
struct Node {
    int plane;
    int child[2];
};
struct Leaf {
    int visofs;
    short mins[3], maxs[3];
    int firstMark, numMarks;
};
struct Face {
    int plane, side, firstEdge, numEdges, texinfo, style0, lightofs;
};
struct Texinfo {
    float s[4], t[4];
    int miptex, flags;
};
struct Model {
    float mins[3], maxs[3];
    int head[4], visleafs, firstFace, numFaces;
};

struct Bsp {
    std::vector<std::uint8_t> bytes;
    std::vector<Plane> planes;
    std::vector<Node> nodes;
    std::vector<Leaf> leafs;
    std::vector<Face> faces;
    std::vector<Texinfo> texinfo;
    std::vector<Model> models;
    std::vector<std::array<float, 3>> vertexes;
    std::vector<std::array<int, 2>> edges;
    std::vector<int> surfedges;
    std::vector<int> marks;
    std::vector<std::array<int, 3>> clipnodes; // plane, child0, child1
    std::vector<std::string> texNames;
    std::vector<std::array<int, 2>> texSizes;
    std::vector<std::uint8_t> vis, lighting;
    std::string entities;
};

// Reads and checks everything; returns "" or the first fault found.
std::string load(const std::vector<std::uint8_t>& bytes, Bsp& out);

// Face vertices in surfedge order.
std::vector<std::array<float, 3>> faceVertices(const Bsp& b, int face);
// Lightmap size from the face's s/t extents (16-unit luxels).
std::array<int, 2> lightmapSize(const Bsp& b, int face);
// Leaf of a point, by the node tree of model 0.
int findLeaf(const Bsp& b, const std::array<float, 3>& p);
// Visible leaves of a leaf; lastLeafFix = loop while k <= visleafs (otherwise k < visleafs).
std::vector<int> visibleLeaves(const Bsp& b, int leaf, bool lastLeafFix = true);

// Entity text parsed into key/value lists (file order); "" or the fault.
using Entity = std::vector<std::pair<std::string, std::string>>;
std::string parseEntities(const std::string& text, std::vector<Entity>& out);
std::string value(const Entity& e, const std::string& key);

// WAD3: checks the header, directory and every miptex; names in directory order.
struct Wad {
    std::vector<std::string> names;
    std::vector<std::vector<std::uint8_t>> palettes;
    std::vector<std::vector<std::uint8_t>> mip0;
};
std::string loadWad(const std::vector<std::uint8_t>& bytes, Wad& out);

} // namespace mapcheck
