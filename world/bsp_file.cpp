// Reads a BSP version 30 map from a file or from memory and refuses any lump, count or index that would
// lead a later reader outside its arrays or into an endless walk of the node tree.
#include "world/bsp_file.h"

#include "core/exceptions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

const char* const kLumpNames[BSP_LUMP_COUNT] = {"entities", "planes", "textures", "vertexes", "visibility",
    "nodes", "texinfo", "faces", "lighting", "clipnodes", "leafs", "marksurfaces", "edges", "surfedges", "models"};

// Map files larger than this are not maps; refusing them bounds the memory a bad file can take.
constexpr long kMaxMapBytes = 512L << 20;

// Copies lump `which` into `out` as records of sizeof(T) bytes, after checking it lies inside the file.
template <typename T>
void readLump(const bsp_header_t& h, const uint8_t* bytes, std::size_t size, int which, std::vector<T>& out)
{
    const bsp_lump_t& l = h.lumps[which];
    if (l.offset < 0 || l.length < 0)
        throw basic_exception::format("bsp_file_t: lump %s has a negative offset or length", kLumpNames[which]);
    if (static_cast<uint64_t>(l.offset) + static_cast<uint64_t>(l.length) > size)
        throw basic_exception::format("bsp_file_t: lump %s lies past the end of the file", kLumpNames[which]);
    if (l.length % sizeof(T) != 0)
        throw basic_exception::format("bsp_file_t: lump %s length %d is not a multiple of %d", kLumpNames[which],
                                      l.length, static_cast<int>(sizeof(T)));
    out.resize(static_cast<std::size_t>(l.length) / sizeof(T));
    if (l.length > 0)
        std::memcpy(out.data(), bytes + l.offset, static_cast<std::size_t>(l.length));
}

int32_t readInt32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

bsp_file_t::bsp_file_t(const std::string& path, const std::string& includeRoot)
{
    script.includeRoot = includeRoot;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        throw basic_exception("bsp_file_t ctor: fopen failed");
    std::vector<uint8_t> bytes;
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        length = std::ftell(f);
    if (length < 0 || length > kMaxMapBytes || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        throw basic_exception("bsp_file_t ctor: the file cannot be read");
    }
    try {
        bytes.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        throw out_of_memory();
    }
    std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (got < sizeof(bsp_header_t))
        throw basic_exception("bsp_file_t ctor: fread(header)");
    if (got != bytes.size())
        throw basic_exception("bsp_file_t ctor: the file cannot be read");
    read(bytes.data(), bytes.size());
}

bsp_file_t::bsp_file_t(const uint8_t* bytes, std::size_t size, const std::string& includeRoot)
{
    script.includeRoot = includeRoot;
    read(bytes, size);
}

void bsp_file_t::read(const uint8_t* bytes, std::size_t size)
{
    if (!bytes || size < sizeof(bsp_header_t))
        throw basic_exception("bsp_file_t ctor: fread(header)");
    std::memcpy(&header, bytes, sizeof header);

    // Read order as the map format's loaders expect; every lump is checked against the file's size.
    readLump(header, bytes, size, LUMP_MODELS, models);
    readLump(header, bytes, size, LUMP_FACES, faces);
    readLump(header, bytes, size, LUMP_PLANES, planes);
    readLump(header, bytes, size, LUMP_EDGES, edges);
    readLump(header, bytes, size, LUMP_SURFEDGES, surfedges);
    readLump(header, bytes, size, LUMP_VERTEXES, vertexes);
    readLump(header, bytes, size, LUMP_TEXINFO, texinfo);
    readLump(header, bytes, size, LUMP_LIGHTING, lighting);
    readLump(header, bytes, size, LUMP_NODES, nodes);
    readLump(header, bytes, size, LUMP_CLIPNODES, clipnodes);
    std::vector<bsp_dleaf_t> rawLeafs;
    readLump(header, bytes, size, LUMP_LEAFS, rawLeafs);
    leafs.reserve(rawLeafs.size());
    for (const auto& l : rawLeafs)
        leafs.emplace_back(l);
    readLump(header, bytes, size, LUMP_MARKSURFACES, marksurfaces);
    readLump(header, bytes, size, LUMP_VISIBILITY, visibility);
    readLump(header, bytes, size, LUMP_ENTITIES, entityText);

    // The entity table is filled before the textures are read, so an entity error stops the load here.
    script.ParseEntityLump(entityText.data(), entityText.size());

    std::vector<uint8_t> tex;
    readLump(header, bytes, size, LUMP_TEXTURES, tex);
    if (!tex.empty()) {
        if (tex.size() < 4)
            throw basic_exception("bsp_file_t: miptex lump shorter than its count");
        int32_t count = readInt32(tex.data());
        if (count < 0 || static_cast<uint64_t>(count) > (tex.size() - 4) / 4)
            throw basic_exception::format("bsp_file_t: miptex count %d out of range", count);
        miptex.resize(static_cast<std::size_t>(count));
        const uint64_t first = 4 + 4 * static_cast<uint64_t>(count);
        for (int32_t i = 0; i < count; ++i) {
            int32_t ofs = readInt32(tex.data() + 4 + 4 * static_cast<std::size_t>(i));
            if (ofs < 0 || static_cast<uint64_t>(ofs) < first || static_cast<uint64_t>(ofs) + sizeof(bsp_miptex_t) > tex.size())
                throw basic_exception::format("bsp_file_t: miptex %d offset %d out of range", i, ofs);
            std::memcpy(&miptex[static_cast<std::size_t>(i)], tex.data() + ofs, sizeof(bsp_miptex_t));
        }
    }
    validate();
}

void bsp_file_t::validate() const
{
    for (std::size_t i = 0; i < miptex.size(); ++i) {
        const bsp_miptex_t& m = miptex[i];
        if (!std::memchr(m.name, '\0', sizeof m.name))
            throw basic_exception::format("bsp_file_t: miptex %d has a name without terminator", static_cast<int>(i));
        // Sizes feed the texture-coordinate scale (a division) and the lightmap extents.
        if (m.width == 0 || m.height == 0 || m.width > 4096 || m.height > 4096)
            throw basic_exception::format("bsp_file_t: miptex %d size %ux%u out of range", static_cast<int>(i), m.width, m.height);
    }

    if (models.empty())
        throw basic_exception("bsp_file_t: no world model");
    for (std::size_t i = 0; i < models.size(); ++i) {
        const bsp_model_t& m = models[i];
        if (m.firstface < 0 || m.numfaces < 0 || static_cast<int64_t>(m.firstface) + m.numfaces > static_cast<int64_t>(faces.size()))
            throw basic_exception::format("bsp_file_t: model %d face index range out of range", static_cast<int>(i));
    }
    if (leafs.empty())
        throw basic_exception("bsp_file_t: no leaf");
    // Rows cover leaves 1..visleafs; more than the leaf count would only make the decoder walk further.
    if (models[0].visleafs < 0 || models[0].visleafs >= static_cast<int64_t>(leafs.size()) + 8)
        throw basic_exception::format("bsp_file_t: world visleafs %d out of range", models[0].visleafs);

    const int64_t numNodes = static_cast<int64_t>(nodes.size());
    const int64_t numLeafs = static_cast<int64_t>(leafs.size());
    if (numNodes == 0)
        throw basic_exception("bsp_file_t: the world has no node tree");
    if (models[0].headnode[0] < 0 || models[0].headnode[0] >= numNodes)
        throw basic_exception::format("bsp_file_t: world head node index %d out of range", models[0].headnode[0]);
    for (int64_t i = 0; i < numNodes; ++i) {
        const bsp_node_t& n = nodes[static_cast<std::size_t>(i)];
        if (n.planenum < 0 || n.planenum >= static_cast<int64_t>(planes.size()))
            throw basic_exception::format("bsp_file_t: node %d plane index %d out of range", static_cast<int>(i), n.planenum);
        for (int c = 0; c < 2; ++c) {
            int64_t ch = n.children[c];
            if ((ch >= 0 && ch >= numNodes) || (ch < 0 && -1 - ch >= numLeafs))
                throw basic_exception::format("bsp_file_t: node %d child index %d out of range", static_cast<int>(i), static_cast<int>(ch));
        }
    }
    // The leaf search walks children until it meets a leaf: a cycle would never end. Depth-first walk with
    // three colours over every node, iterative so a deep tree cannot exhaust the stack.
    {
        std::vector<uint8_t> colour(static_cast<std::size_t>(numNodes), 0); // 0 new, 1 on the path, 2 done
        std::vector<std::pair<int32_t, int>> stack;
        for (int32_t start = 0; start < numNodes; ++start) {
            if (colour[static_cast<std::size_t>(start)])
                continue;
            stack.push_back({start, 0});
            colour[static_cast<std::size_t>(start)] = 1;
            while (!stack.empty()) {
                auto& [node, next] = stack.back();
                if (next == 2) {
                    colour[static_cast<std::size_t>(node)] = 2;
                    stack.pop_back();
                    continue;
                }
                int32_t ch = nodes[static_cast<std::size_t>(node)].children[next++];
                if (ch < 0)
                    continue;
                uint8_t& c = colour[static_cast<std::size_t>(ch)];
                if (c == 1)
                    throw basic_exception::format("bsp_file_t: node tree has a cycle at node %d", ch);
                if (c == 0) {
                    c = 1;
                    stack.push_back({ch, 0});
                }
            }
        }
    }

    for (std::size_t i = 0; i < texinfo.size(); ++i)
        if (texinfo[i].miptex < 0 || texinfo[i].miptex >= static_cast<int64_t>(miptex.size()))
            throw basic_exception::format("bsp_file_t: texinfo %d miptex index %d out of range", static_cast<int>(i), texinfo[i].miptex);

    for (std::size_t i = 0; i < edges.size(); ++i)
        if (edges[i].v[0] >= vertexes.size() || edges[i].v[1] >= vertexes.size())
            throw basic_exception::format("bsp_file_t: edge %d vertex index out of range", static_cast<int>(i));
    for (std::size_t i = 0; i < surfedges.size(); ++i) {
        int64_t e = surfedges[i];
        if (e < 0)
            e = -e;
        if (e >= static_cast<int64_t>(edges.size()))
            throw basic_exception::format("bsp_file_t: surfedge %d edge index %d out of range", static_cast<int>(i), surfedges[i]);
    }

    for (std::size_t i = 0; i < faces.size(); ++i) {
        const bsp_face_t& f = faces[i];
        if (f.planenum < 0 || f.planenum >= static_cast<int64_t>(planes.size()))
            throw basic_exception::format("bsp_file_t: face %d plane index %d out of range", static_cast<int>(i), f.planenum);
        if (f.texinfo < 0 || f.texinfo >= static_cast<int64_t>(texinfo.size()))
            throw basic_exception::format("bsp_file_t: face %d texinfo index %d out of range", static_cast<int>(i), f.texinfo);
        if (f.numedges < 3 || f.numedges > BSP_MAX_FACE_EDGES)
            throw basic_exception::format("bsp_file_t: face %d has %d edges", static_cast<int>(i), f.numedges);
        if (f.firstedge < 0 || static_cast<int64_t>(f.firstedge) + f.numedges > static_cast<int64_t>(surfedges.size()))
            throw basic_exception::format("bsp_file_t: face %d edge index range out of range", static_cast<int>(i));
    }

    for (std::size_t i = 0; i < leafs.size(); ++i) {
        const bsp_dleaf_t& l = leafs[i].leaf;
        if (static_cast<std::size_t>(l.firstmarksurface) + l.nummarksurfaces > marksurfaces.size())
            throw basic_exception::format("bsp_file_t: leaf %d marksurface index range out of range", static_cast<int>(i));
        if (l.visofs >= 0 && static_cast<std::size_t>(l.visofs) >= visibility.size())
            throw basic_exception::format("bsp_file_t: leaf %d visibility offset %d out of range", static_cast<int>(i), l.visofs);
    }
    for (std::size_t i = 0; i < marksurfaces.size(); ++i)
        if (marksurfaces[i] >= faces.size())
            throw basic_exception::format("bsp_file_t: marksurface %d face index %u out of range", static_cast<int>(i), marksurfaces[i]);
}

const std::string& bsp_file_t::GetKeyValue(int entity, const std::string& key) const
{
    static const std::string empty;
    if (entity < 0 || entity >= num_entities())
        return empty;
    return script.entities[static_cast<std::size_t>(entity)].valueOf(key);
}

float bsp_file_t::GetKeyFloat(int entity, const std::string& key) const
{
    return static_cast<float>(std::atof(GetKeyValue(entity, key).c_str()));
}

std::string bsp_file_t::miptexName(std::size_t i) const
{
    const char* n = miptex[i].name;
    return std::string(n, strnlen(n, sizeof miptex[i].name));
}
