// Reads a BSP version 30 map from a file or from memory through one bounded reader, and refuses any lump,
// count or index that would lead a later reader outside its arrays, into an endless or overlong walk of a
// tree, or past the load limits of map_limits.h.
#include "world/bsp_file.h"

#include "core/exceptions.h"
#include "platform/core/byte_reader.h"
#include "platform/core/prefault.h"
#include "platform/core/whole_file.h"
#include "world/map_limits.h"

#include <algorithm>
#include <bit>
#include <type_traits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

namespace {

// Lump names in directory order, indexed like header.lumps; they are used only to name a lump in
// error messages.
const char* const kLumpNames[BSP_LUMP_COUNT] = {"entities", "planes", "textures", "vertexes", "visibility",
    "nodes", "texinfo", "faces", "lighting", "clipnodes", "leafs", "marksurfaces", "edges", "surfedges", "models"};

// One decoder per record type: the file is little-endian whatever the host is.
void get(ByteReader& r, bsp_model_t& m)
{
    for (float& f : m.mins) f = r.f32();
    for (float& f : m.maxs) f = r.f32();
    for (float& f : m.origin) f = r.f32();
    for (int32_t& h : m.headnode) h = r.i32();
    m.visleafs = r.i32();
    m.firstface = r.i32();
    m.numfaces = r.i32();
}
void get(ByteReader& r, bsp_face_t& f)
{
    // Fields of 16 and 32 bits alternate here. That is why a byte-wise decode is needed on a host
    // whose order differs from the file's.
    f.planenum = r.i16();
    f.side = r.i16();
    f.firstedge = r.i32();
    f.numedges = r.i16();
    f.texinfo = r.i16();
    for (uint8_t& s : f.styles) s = r.u8();
    f.lightofs = r.i32();
}
void get(ByteReader& r, bsp_plane_t& p)
{
    for (float& f : p.normal) f = r.f32();
    p.dist = r.f32();
    p.type = r.i32();
}
// Edge vertex indices are unsigned, so validate only compares them with the vertex count.
void get(ByteReader& r, bsp_edge_t& e) { e.v[0] = r.u16(); e.v[1] = r.u16(); }
void get(ByteReader& r, int32_t& v) { v = r.i32(); }
void get(ByteReader& r, uint16_t& v) { v = r.u16(); }
void get(ByteReader& r, bsp_vertex_t& v) { for (float& f : v.point) f = r.f32(); }
void get(ByteReader& r, bsp_texinfo_t& t)
{
    for (auto& axis : t.vecs)
        for (float& f : axis) f = r.f32();
    t.miptex = r.i32();
    t.flags = r.i32();
}
// A child of zero or more is a node index. A negative child c names leaf -1 - c, so -1 is leaf 0
// and -3 is leaf 2.
void get(ByteReader& r, bsp_node_t& n)
{
    n.planenum = r.i32();
    n.children[0] = r.i16();
    n.children[1] = r.i16();
    for (int16_t& v : n.mins) v = r.i16();
    for (int16_t& v : n.maxs) v = r.i16();
    n.firstface = r.u16();
    n.numfaces = r.u16();
}
// Unlike node children, a negative clip-node child is a contents value, not a leaf index.
void get(ByteReader& r, bsp_clipnode_t& c)
{
    c.planenum = r.i32();
    c.children[0] = r.i16();
    c.children[1] = r.i16();
}
// firstmarksurface and nummarksurfaces are 16-bit, so validate can add them in size_t without
// overflow.
void get(ByteReader& r, bsp_dleaf_t& l)
{
    l.contents = r.i32();
    l.visofs = r.i32();
    for (int16_t& v : l.mins) v = r.i16();
    for (int16_t& v : l.maxs) v = r.i16();
    l.firstmarksurface = r.u16();
    l.nummarksurfaces = r.u16();
    for (uint8_t& a : l.ambient) a = r.u8();
}
void get(ByteReader& r, bsp_miptex_t& m)
{
    // The name is copied byte for byte; validate refuses a name with no terminator inside the
    // field.
    r.take(m.name, sizeof m.name);
    m.width = r.u32();
    m.height = r.u32();
    for (uint32_t& o : m.mipOffset) o = r.u32();
}

// The lump's bytes, after checking the directory entry lies inside the file.
ByteReader lumpReader(ByteReader& file, const bsp_header_t& h, int which, std::size_t elemSize)
{
    // A directory entry passes only if it is non-negative, lies inside the file and divides into
    // whole records. For example, a vertex lump of 30 bytes with 12-byte records leaves 6 over and
    // throws.
    const bsp_lump_t& l = h.lumps[which];
    if (l.offset < 0 || l.length < 0)
        throw basic_exception::format(ErrorKind::Format, "bsp_file_t: lump %s has a negative offset or length", kLumpNames[which]);
    if (!ByteReader::rangeFits(static_cast<std::size_t>(l.offset), static_cast<std::size_t>(l.length), file.size()))
        throw basic_exception::format(ErrorKind::Format, "bsp_file_t: lump %s lies past the end of the file", kLumpNames[which]);
    if (static_cast<std::size_t>(l.length) % elemSize != 0)
        throw basic_exception::format(ErrorKind::Format, "bsp_file_t: lump %s length %d is not a multiple of %d",
                                      kLumpNames[which], l.length, static_cast<int>(elemSize));
    // The returned reader covers only the lump's bytes, not the whole file.
    return file.sub(static_cast<std::size_t>(l.offset), static_cast<std::size_t>(l.length));
}

template <typename T>
void readLump(ByteReader& file, const bsp_header_t& h, int which, std::vector<T>& out)
{
    // A struct whose alignment is 1 has no padding. Its bytes then match the packed file record,
    // which the bulk copy on little-endian hosts relies on.
    static_assert(alignof(T) == 1 || std::is_arithmetic_v<T>, "records are packed as in the file");
    ByteReader r = lumpReader(file, h, which, sizeof(T));
    // The count is exact: lumpReader already refused a length with a remainder.
    const std::size_t count = r.size() / sizeof(T);
    out.clear();
    out.reserve(count);
    prefaultForWrite(out.data(), count * sizeof(T)); // fresh pages, mapped in one call rather than one fault each
    // On a little-endian host resize value-initialises the records, and take then overwrites them
    // with the file's bytes.
    if (std::endian::native == std::endian::little) {
        // The records lie in memory as in the file: the whole lump is taken at once.
        out.resize(count);
        r.take(out.data(), count * sizeof(T));
        return;
    }
    // Records are decoded straight into reserved room: zero-filling them first would only be overwritten.
    for (std::size_t i = 0; i < count; ++i) {
        T rec;
        get(r, rec);
        out.push_back(rec);
    }
}

template <typename Byte>
void readBytes(ByteReader& file, const bsp_header_t& h, int which, std::vector<Byte>& out)
{
    // readBytes uses an element size of 1, so any lump length passes the multiple check.
    ByteReader r = lumpReader(file, h, which, 1);
    out.assign(r.here(), r.here() + r.size());
}

// Real maps never share bytes between lumps; refusing it keeps the lumps in memory within the file's size.
void refuseOverlaps(const bsp_header_t& h)
{
    // Only lumps with bytes take part. They are sorted by offset, and each is compared with the
    // next one. Checking neighbours is enough: if a lump overlaps any later one, it also overlaps
    // the next start. Take A at 100 with length 50 and B at 140: 150 > 140 throws. A lump that
    // ends exactly where the next starts passes.
    std::vector<std::pair<int64_t, int>> starts;
    for (int i = 0; i < BSP_LUMP_COUNT; ++i)
        if (h.lumps[i].length > 0)
            starts.push_back({h.lumps[i].offset, i});
    std::sort(starts.begin(), starts.end());
    for (std::size_t k = 1; k < starts.size(); ++k) {
        const bsp_lump_t& prev = h.lumps[starts[k - 1].second];
        // The sum is taken in 64 bits, so a huge offset plus a length cannot wrap round and hide
        // an overlap.
        if (static_cast<int64_t>(prev.offset) + prev.length > starts[k].first)
            throw basic_exception::format(ErrorKind::Format, "bsp_file_t: lumps %s and %s overlap",
                                          kLumpNames[starts[k - 1].second], kLumpNames[starts[k].second]);
    }
}

// Walks a tree of `count` nodes whose children are `child(i, 0..1)` (negative: a leaf or contents),
// refusing a cycle or a descent longer than the depth limit. Iterative, so a deep tree cannot exhaust the
// stack; each node is visited once, so the cost is linear in the count.
void checkTree(const char* what, int64_t count, const std::function<int32_t(int64_t, int)>& child)
{
    // The callers must already have proven every non-negative child smaller than count, because
    // the colour and height vectors are indexed without bounds checks.
    std::vector<uint8_t> colour(static_cast<std::size_t>(count), 0); // 0 new, 1 on the path, 2 done
    std::vector<uint16_t> height(static_cast<std::size_t>(count), 0);
    std::vector<std::pair<int64_t, int>> stack;
    // The walk starts from every node, not just a root, so an unreachable cycle is caught too.
    for (int64_t start = 0; start < count; ++start) {
        if (colour[static_cast<std::size_t>(start)])
            continue;
        stack.push_back({start, 0});
        colour[static_cast<std::size_t>(start)] = 1;
        while (!stack.empty()) {
            // This reference into the stack is not used after the push below. The next loop turn
            // reads stack.back() again, so a reallocation cannot leave it dangling.
            auto& [node, next] = stack.back();
            // Both children are handled, so the node's height is 1 plus its tallest node child;
            // leaves count as 0. For node 1 with children -2 and -3 and node 0 with children 1 and
            // -1, node 1 gets height 1 and node 0 gets height 2.
            if (next == 2) {
                int h = 0;
                for (int c = 0; c < 2; ++c) {
                    int32_t ch = child(node, c);
                    if (ch >= 0)
                        h = std::max<int>(h, height[static_cast<std::size_t>(ch)]);
                }
                if (h + 1 > maplimits::kMaxTreeDepth)
                    throw basic_exception::format(ErrorKind::Limit, "bsp_file_t: %s tree deeper than the limit of %d",
                                                  what, maplimits::kMaxTreeDepth);
                height[static_cast<std::size_t>(node)] = static_cast<uint16_t>(h + 1);
                colour[static_cast<std::size_t>(node)] = 2;
                stack.pop_back();
                continue;
            }
            int32_t ch = child(node, next++);
            if (ch < 0)
                continue;
            uint8_t& c = colour[static_cast<std::size_t>(ch)];
            // A child still on the path closes a loop. A finished child, coloured 2, is a shared
            // subtree: its stored height is reused without walking it again.
            if (c == 1)
                throw basic_exception::format(ErrorKind::Format, "bsp_file_t: %s tree has a cycle at node %d", what, ch);
            if (c == 0) {
                c = 1;
                stack.push_back({ch, 0});
            }
        }
    }
}

} // namespace

bsp_file_t::bsp_file_t(const std::string& path, const std::string& includeRoot)
{
    // The include root is set before read, because read parses the entity lump through script.
    script.includeRoot = includeRoot;
    // The parse reads every lump once: mapping the file spares the zero-filled copy of it a plain read makes.
    // Nothing stays mapped past the parse (the lighting is copied): a file cut short in place by another
    // program while the map is played must not fault the game.
    WholeFile file;
    FileReadError opened;
    // A bad_alloc from opening the file is turned into out_of_memory, as it is in read.
    try {
        opened = file.open(path, maplimits::kMaxMapBytes);
    } catch (const std::bad_alloc&) {
        throw out_of_memory();
    }
    switch (opened) {
    case FileReadError::Ok:
        break;
    case FileReadError::Missing:
        throw basic_exception(ErrorKind::MissingFile, "bsp_file_t ctor: fopen failed");
    case FileReadError::TooLarge:
        throw basic_exception::format(ErrorKind::Limit, "bsp_file_t ctor: map file above the limit of %zu bytes",
                                      maplimits::kMaxMapBytes);
    case FileReadError::Unreadable:
        throw basic_exception(ErrorKind::Io, "bsp_file_t ctor: the file cannot be read");
    }
    // A file too short for the header is refused here, before any lump is looked at.
    if (file.size() < sizeof(bsp_header_t))
        throw basic_exception(ErrorKind::Format, "bsp_file_t ctor: fread(header)");
    read(file.data(), file.size());
}

// This constructor does no size check of its own; read applies the same byte limit to both
// constructors.
bsp_file_t::bsp_file_t(const uint8_t* bytes, std::size_t size, const std::string& includeRoot)
{
    script.includeRoot = includeRoot;
    read(bytes, size);
}

void bsp_file_t::read(const uint8_t* bytes, std::size_t size)
{
    // The limit is tested before any byte is read.
    if (size > maplimits::kMaxMapBytes)
        throw basic_exception::format(ErrorKind::Limit, "bsp_file_t: map of %zu bytes above the limit of %zu", size,
                                      maplimits::kMaxMapBytes);
    ByteReader file(bytes, size);
    header.version = file.i32();
    for (bsp_lump_t& l : header.lumps) {
        l.offset = file.i32();
        l.length = file.i32();
    }
    // The header takes 4 + 15 × 8 = 124 bytes. A shorter buffer leaves the reader not ok, and the
    // load stops before any directory entry is used.
    if (!bytes || !file.ok())
        throw basic_exception(ErrorKind::Format, "bsp_file_t ctor: fread(header)");

    try {
        // Read order as the map format's loaders expect; every lump is checked against the file's size.
        for (int i = 0; i < BSP_LUMP_COUNT; ++i)
            lumpReader(file, header, i, 1);
        // With no overlaps, the lumps held in memory add up to no more than the file's size.
        refuseOverlaps(header);
        // The face limit is tested on the directory length, before the face records are allocated.
        // The length is already known to be non-negative.
        if (header.lumps[LUMP_FACES].length / sizeof(bsp_face_t) > maplimits::kMaxFaces)
            throw basic_exception::format(ErrorKind::Limit, "bsp_file_t: %d faces above the limit of %zu",
                                          static_cast<int>(header.lumps[LUMP_FACES].length / sizeof(bsp_face_t)), maplimits::kMaxFaces);
        if (static_cast<std::size_t>(header.lumps[LUMP_ENTITIES].length) > maplimits::kMaxEntityTextBytes)
            throw basic_exception::format(ErrorKind::Limit, "bsp_file_t: entity text of %d bytes above the limit of %zu",
                                          header.lumps[LUMP_ENTITIES].length, maplimits::kMaxEntityTextBytes);
        readLump(file, header, LUMP_MODELS, models);
        readLump(file, header, LUMP_FACES, faces);
        readLump(file, header, LUMP_PLANES, planes);
        readLump(file, header, LUMP_EDGES, edges);
        readLump(file, header, LUMP_SURFEDGES, surfedges);
        readLump(file, header, LUMP_VERTEXES, vertexes);
        readLump(file, header, LUMP_TEXINFO, texinfo);
        {
            // The lighting view is built from lightingCopy_'s pointer and size. lightingCopy_ must
            // not be resized or reassigned while lighting is in use.
            ByteReader r = lumpReader(file, header, LUMP_LIGHTING, 1);
            lightingCopy_.reserve(r.size());
            prefaultForWrite(lightingCopy_.data(), r.size());
            lightingCopy_.assign(r.here(), r.here() + r.size());
            lighting = LumpBytes(lightingCopy_.data(), lightingCopy_.size());
        }
        readLump(file, header, LUMP_NODES, nodes);
        readLump(file, header, LUMP_CLIPNODES, clipnodes);
        // The leaves are read as raw records and then wrapped one by one into leafs. validate
        // reads each raw record back through its leaf member.
        std::vector<bsp_dleaf_t> rawLeafs;
        readLump(file, header, LUMP_LEAFS, rawLeafs);
        leafs.reserve(rawLeafs.size());
        for (const auto& l : rawLeafs)
            leafs.emplace_back(l);
        readLump(file, header, LUMP_MARKSURFACES, marksurfaces);
        readBytes(file, header, LUMP_VISIBILITY, visibility);
        readBytes(file, header, LUMP_ENTITIES, entityText);

        // The entity table is filled before the textures are read, so an entity error stops the load here.
        script.ParseEntityLump(entityText.data(), entityText.size());

        ByteReader tex = lumpReader(file, header, LUMP_TEXTURES, 1);
        if (tex.size() > 0) {
            // The lump starts with a 32-bit count followed by that many offsets, each measured
            // from the lump's start.
            const int32_t count = tex.i32();
            // The ok test comes before the count check, so a lump of fewer than 4 bytes throws
            // before tex.size() - 4 could wrap round.
            if (!tex.ok())
                throw basic_exception(ErrorKind::Format, "bsp_file_t: miptex lump shorter than its count");
            // The offset table must fit the lump: a 44-byte lump allows a count of at most 10.
            if (count < 0 || static_cast<uint64_t>(count) > (tex.size() - 4) / 4)
                throw basic_exception::format(ErrorKind::Format, "bsp_file_t: miptex count %d out of range", count);
            miptex.resize(static_cast<std::size_t>(count));
            // Each record must start after the offset table. With a count of 2, first is 12, so an
            // offset of 8 is refused.
            const uint64_t first = 4 + 4 * static_cast<uint64_t>(count);
            for (int32_t i = 0; i < count; ++i) {
                const int32_t ofs = tex.i32();
                if (ofs < 0 || static_cast<uint64_t>(ofs) < first || !ByteReader::rangeFits(static_cast<std::size_t>(ofs), sizeof(bsp_miptex_t), tex.size()))
                    throw basic_exception::format(ErrorKind::Format, "bsp_file_t: miptex %d offset %d out of range", i, ofs);
                // Each record is decoded from its own sub-reader; the texel data after it is not
                // read here.
                ByteReader rec = tex.sub(static_cast<std::size_t>(ofs), sizeof(bsp_miptex_t));
                get(rec, miptex[static_cast<std::size_t>(i)]);
            }
        }
    } catch (const std::bad_alloc&) {
        // Only bad_alloc is translated; format and limit errors pass through unchanged.
        throw out_of_memory();
    }
    // validate runs only once every lump is loaded, because its index checks cross from one lump
    // to another.
    validate();
}

void bsp_file_t::validate() const
{
    // validate checks every cross-lump index and limit before a later reader can use one. An error
    // throws, so a map is accepted whole or not at all.
    for (std::size_t i = 0; i < miptex.size(); ++i) {
        const bsp_miptex_t& m = miptex[i];
        if (!std::memchr(m.name, '\0', sizeof m.name))
            throw basic_exception::format(ErrorKind::Format, "bsp_file_t: miptex %d has a name without terminator", static_cast<int>(i));
        // Sizes feed the texture-coordinate scale (a division) and the lightmap extents.
        if (m.width == 0 || m.height == 0 || m.width > 4096 || m.height > 4096)
            throw basic_exception::format(ErrorKind::Format, "bsp_file_t: miptex %d size %ux%u out of range", static_cast<int>(i), m.width, m.height);
    }

    const int64_t numNodes = static_cast<int64_t>(nodes.size());
    const int64_t numLeafs = static_cast<int64_t>(leafs.size());
    const int64_t numClip = static_cast<int64_t>(clipnodes.size());
    const int64_t numPlanes = static_cast<int64_t>(planes.size());
    // Model 0 is the world; its visleafs and head node are checked more strictly below.
    if (models.empty())
        throw basic_exception(ErrorKind::Format, "bsp_file_t: no world model");
    if (leafs.empty())
        throw basic_exception(ErrorKind::Format, "bsp_file_t: no leaf");
    if (numNodes == 0)
        throw basic_exception(ErrorKind::Format, "bsp_file_t: the world has no node tree");
    for (std::size_t i = 0; i < models.size(); ++i) {
        const bsp_model_t& m = models[i];
        if (m.firstface < 0 || m.numfaces < 0 || static_cast<int64_t>(m.firstface) + m.numfaces > static_cast<int64_t>(faces.size()))
            throw basic_exception::format(ErrorKind::Format, "bsp_file_t: model %d face index range out of range", static_cast<int>(i));
        // Hull 0 starts at a node (or, for a brush model, possibly a leaf); hulls 1-3 at a clip node or contents.
        const int64_t h0 = m.headnode[0];
        // For a brush model a negative head names leaf -1 - h0, so -1 is leaf 0. For the world
        // model any negative head is refused.
        if (h0 >= numNodes || (h0 < 0 && (i == 0 || -1 - h0 >= numLeafs)))
            throw basic_exception::format(ErrorKind::Format, "bsp_file_t: model %d head node index %d out of range", static_cast<int>(i), m.headnode[0]);
        // Only the upper bound is tested: a negative clip head is a contents value.
        for (int h = 1; h < 4; ++h)
            if (m.headnode[h] >= numClip)
                throw basic_exception::format(ErrorKind::Format, "bsp_file_t: model %d clip head node index %d out of range",
                                              static_cast<int>(i), m.headnode[h]);
    }
    // Rows cover leaves 1..visleafs; more than the leaf count would only make the decoder walk further.
    if (models[0].visleafs < 0 || models[0].visleafs >= numLeafs + 8)
        throw basic_exception::format(ErrorKind::Format, "bsp_file_t: world visleafs %d out of range", models[0].visleafs);

    // Planes and child ranges are checked first, because checkTree indexes its arrays by child
    // without a bounds check.
    for (int64_t i = 0; i < numNodes; ++i) {
        const bsp_node_t& n = nodes[static_cast<std::size_t>(i)];
        if (n.planenum < 0 || n.planenum >= numPlanes)
            throw basic_exception::format(ErrorKind::Format, "bsp_file_t: node %d plane index %d out of range", static_cast<int>(i), n.planenum);
        for (int c = 0; c < 2; ++c) {
            int64_t ch = n.children[c];
            if ((ch >= 0 && ch >= numNodes) || (ch < 0 && -1 - ch >= numLeafs))
                throw basic_exception::format(ErrorKind::Format, "bsp_file_t: node %d child index %d out of range", static_cast<int>(i), static_cast<int>(ch));
        }
    }
    checkTree("node", numNodes, [this](int64_t n, int c) { return static_cast<int32_t>(nodes[static_cast<std::size_t>(n)].children[c]); });

    // Clip nodes: a negative child is a contents value, any other a clip node.
    for (int64_t i = 0; i < numClip; ++i) {
        const bsp_clipnode_t& n = clipnodes[static_cast<std::size_t>(i)];
        if (n.planenum < 0 || n.planenum >= numPlanes)
            throw basic_exception::format(ErrorKind::Format, "bsp_file_t: clipnode %d plane index %d out of range", static_cast<int>(i), n.planenum);
        for (int c = 0; c < 2; ++c)
            if (n.children[c] >= numClip)
                throw basic_exception::format(ErrorKind::Format, "bsp_file_t: clipnode %d child index %d out of range", static_cast<int>(i), n.children[c]);
    }
    checkTree("clip node", numClip, [this](int64_t n, int c) { return static_cast<int32_t>(clipnodes[static_cast<std::size_t>(n)].children[c]); });

    // When the textures lump is empty, miptex is empty too, so any texinfo at all is refused.
    for (std::size_t i = 0; i < texinfo.size(); ++i)
        if (texinfo[i].miptex < 0 || texinfo[i].miptex >= static_cast<int64_t>(miptex.size()))
            throw basic_exception::format(ErrorKind::Format, "bsp_file_t: texinfo %d miptex index %d out of range", static_cast<int>(i), texinfo[i].miptex);

    for (std::size_t i = 0; i < edges.size(); ++i)
        if (edges[i].v[0] >= vertexes.size() || edges[i].v[1] >= vertexes.size())
            throw basic_exception::format(ErrorKind::Format, "bsp_file_t: edge %d vertex index out of range", static_cast<int>(i));
    // The value is widened to 64 bits before it is negated, so the most negative 32-bit surfedge
    // cannot overflow. Only its magnitude indexes the edges.
    for (std::size_t i = 0; i < surfedges.size(); ++i) {
        int64_t e = surfedges[i];
        if (e < 0)
            e = -e;
        if (e >= static_cast<int64_t>(edges.size()))
            throw basic_exception::format(ErrorKind::Format, "bsp_file_t: surfedge %d edge index %d out of range", static_cast<int>(i), surfedges[i]);
    }

    std::size_t worldVertices = 0;
    // Every face needs 3 to BSP_MAX_FACE_EDGES edges and an in-range run of surfedges.
    // worldVertices adds up their edge counts for the two limits below.
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const bsp_face_t& f = faces[i];
        if (f.planenum < 0 || f.planenum >= numPlanes)
            throw basic_exception::format(ErrorKind::Format, "bsp_file_t: face %d plane index %d out of range", static_cast<int>(i), f.planenum);
        if (f.texinfo < 0 || f.texinfo >= static_cast<int64_t>(texinfo.size()))
            throw basic_exception::format(ErrorKind::Format, "bsp_file_t: face %d texinfo index %d out of range", static_cast<int>(i), f.texinfo);
        if (f.numedges < 3 || f.numedges > BSP_MAX_FACE_EDGES)
            throw basic_exception::format(ErrorKind::Format, "bsp_file_t: face %d has %d edges", static_cast<int>(i), f.numedges);
        if (f.firstedge < 0 || static_cast<int64_t>(f.firstedge) + f.numedges > static_cast<int64_t>(surfedges.size()))
            throw basic_exception::format(ErrorKind::Format, "bsp_file_t: face %d edge index range out of range", static_cast<int>(i));
        worldVertices += static_cast<std::size_t>(f.numedges);
    }
    // Compiled maps give every face its own run of surfedges; faces sharing runs would multiply the world
    // arrays (and the load time) far beyond the file's size.
    if (worldVertices > surfedges.size() + maplimits::kSharedSurfedgeSlack)
        throw basic_exception::format(ErrorKind::Limit, "bsp_file_t: %zu face vertices above the %zu surfedges they walk",
                                      worldVertices, surfedges.size());
    if (worldVertices > maplimits::kMaxWorldVertices)
        throw basic_exception::format(ErrorKind::Limit, "bsp_file_t: %zu face vertices above the world vertex limit of %zu",
                                      worldVertices, maplimits::kMaxWorldVertices);

    // A negative visofs marks a leaf with no visibility row, so only offsets of zero or more are
    // checked against the visibility bytes.
    for (std::size_t i = 0; i < leafs.size(); ++i) {
        const bsp_dleaf_t& l = leafs[i].leaf;
        if (static_cast<std::size_t>(l.firstmarksurface) + l.nummarksurfaces > marksurfaces.size())
            throw basic_exception::format(ErrorKind::Format, "bsp_file_t: leaf %d marksurface index range out of range", static_cast<int>(i));
        if (l.visofs >= 0 && static_cast<std::size_t>(l.visofs) >= visibility.size())
            throw basic_exception::format(ErrorKind::Format, "bsp_file_t: leaf %d visibility offset %d out of range", static_cast<int>(i), l.visofs);
    }
    // Marksurfaces are unsigned 16-bit, so only the face count bounds them.
    for (std::size_t i = 0; i < marksurfaces.size(); ++i)
        if (marksurfaces[i] >= faces.size())
            throw basic_exception::format(ErrorKind::Format, "bsp_file_t: marksurface %d face index %u out of range", static_cast<int>(i), marksurfaces[i]);
}

const std::string& bsp_file_t::GetKeyValue(int entity, const std::string& key) const
{
    // An entity number out of range yields a reference to this one static empty string, which
    // stays valid for the whole program.
    static const std::string empty;
    if (entity < 0 || entity >= num_entities())
        return empty;
    return script.entities[static_cast<std::size_t>(entity)].valueOf(key);
}

float bsp_file_t::GetKeyFloat(int entity, const std::string& key) const
{
    // atof gives 0 for text that is not a number, and for a missing key when valueOf returns an
    // empty string.
    return static_cast<float>(std::atof(GetKeyValue(entity, key).c_str()));
}

std::string bsp_file_t::miptexName(std::size_t i) const
{
    const char* n = miptex[i].name;
    // strnlen stops at the field's width, so the name ends at its first NUL or at the end of the
    // field.
    return std::string(n, strnlen(n, sizeof miptex[i].name));
}
