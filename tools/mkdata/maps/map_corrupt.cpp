// Damaged copies of a valid two-room map and its WAD, each with the word its refusal must contain.
#include "tools/mkdata/maps/bsp_layout.h"
#include "tools/mkdata/maps/map_fixtures.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <stdexcept>

namespace mapgen {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Wraps one byte copy of a BSP. The directory keeps, for each lump, an offset at byte 4 + 8 * lump
// and a length four bytes later. count divides that length by the lump's record size and drops any
// remainder.
struct Bsp {
    Bytes b;
    std::int32_t ofs(int lump) const { return i32At(b, 4 + 8 * lump); }
    std::int32_t length(int lump) const { return i32At(b, 8 + 8 * lump); }
    int count(int lump) const { return length(lump) / kRecordSize[lump]; }
    // Gives the byte position of record i of a lump. It reads the directory of these bytes, so it
    // follows any directory change already made.
    std::size_t rec(int lump, int i) const { return std::size_t(ofs(lump)) + std::size_t(i) * kRecordSize[lump]; }
    void setDir(int lump, std::int32_t o, std::int32_t l)
    {
        setI32(b, 4 + 8 * lump, o);
        setI32(b, 8 + 8 * lump, l);
    }
    // Moves a lump to new bytes appended at the end of the file.
    void replaceLump(int lump, const Bytes& data)
    {
        // Pads the file to a multiple of 4 before the new lump. For example, a 1001-byte file gets
        // three zero bytes and the lump starts at 1004. The old lump bytes stay where they were,
        // but nothing refers to them.
        while (b.size() % 4)
            b.push_back(0);
        // The directory is written before the insert so that the offset is the padded size, which
        // is where the data begins.
        setDir(lump, std::int32_t(b.size()), std::int32_t(data.size()));
        b.insert(b.end(), data.begin(), data.end());
    }
};

} // namespace

// Every BSP case copies the untouched file and applies one damage. The WAD cases are built the
// same way after them. The list order is the order of the calls below.
std::vector<CorruptCase> corruptVariants(const MapFixtureFacts& twoRooms)
{
    const Bytes bsp = readFileBytes(twoRooms.bspPath);
    const Bytes wad = readFileBytes(twoRooms.wadPath);
    // An unreadable file comes back empty and is caught here. Twelve bytes cover the WAD fields
    // read at bytes 4 and 8.
    if (bsp.size() < std::size_t(kHeaderSize) || wad.size() < 12)
        throw std::runtime_error("corruptVariants needs a written two-room map");
    std::vector<CorruptCase> out;
    // Each case starts from a fresh copy of the original bytes, so damages never combine.
    // Capturing locals by reference works because damage runs at once, inside this call.
    auto addBsp = [&](std::string name, const std::function<void(Bsp&)>& damage, std::string word,
                      bool entityText = false) {
        Bsp m{bsp};
        damage(m);
        CorruptCase c;
        c.name = "bsp_" + std::move(name);
        c.file = CorruptFile::Bsp;
        c.bytes = std::move(m.b);
        c.expectedWord = std::move(word);
        c.entityText = entityText;
        out.push_back(std::move(c));
    };
    // An undamaged view, used to read the counts and offsets that the damages aim at.
    const Bsp ref{bsp};
    const std::int32_t size = std::int32_t(bsp.size());

    // Directory damage.
    addBsp("short_header", [](Bsp& m) { m.b.resize(100); }, "header");
    static const char* lumpNames[LumpCount] = {"entities", "planes", "textures", "vertexes", "visibility",
                                               "nodes", "texinfo", "faces", "lighting", "clipnodes",
                                               "leafs", "marksurfaces", "edges", "surfedges", "models"};
    // Keeps each lump's offset and sets its length so the lump ends 4 bytes past the file: offset
    // + (size - offset + 4) = size + 4.
    for (int l = 0; l < LumpCount; ++l)
        addBsp(std::string(lumpNames[l]) + "_past_end",
               [&, l](Bsp& m) { m.setDir(l, m.ofs(l), size - m.ofs(l) + 4); }, "lump");
    addBsp("offset_past_end", [&](Bsp& m) { m.setDir(LumpFaces, size + 8, 20); }, "lump");
    // Each value alone is a positive int32, but their sum, 0xffffffe0, is above INT32_MAX.
    addBsp("offset_plus_length_overflows", [&](Bsp& m) { m.setDir(LumpFaces, 0x7ffffff0, 0x7ffffff0); }, "lump");
    addBsp("negative_length", [&](Bsp& m) { m.setDir(LumpFaces, m.ofs(LumpFaces), -20); }, "lump");
    addBsp("negative_offset", [&](Bsp& m) { m.setDir(LumpPlanes, -100, m.length(LumpPlanes)); }, "lump");
    addBsp("faces_length_not_multiple", [&](Bsp& m) { m.setDir(LumpFaces, m.ofs(LumpFaces), m.length(LumpFaces) - 7); },
           "lump");

    // Index fields out of range.
    const int nPlanes = ref.count(LumpPlanes), nTexinfo = ref.count(LumpTexinfo), nFaces = ref.count(LumpFaces);
    const int nSurf = ref.count(LumpSurfedges), nEdges = ref.count(LumpEdges), nVerts = ref.count(LumpVertexes);
    const int nNodes = ref.count(LumpNodes), nLeafs = ref.count(LumpLeafs), nMarks = ref.count(LumpMarksurfaces);
    // The textures lump begins with an int32 texture count, so valid miptex indices run from 0 to
    // nTextures - 1.
    const int nTextures = i32At(bsp, std::size_t(ref.ofs(LumpTextures)));
    // Writes the count itself, one past the last valid index 0 .. nPlanes - 1. Most index cases
    // below use this count-as-index pattern.
    addBsp("face_planenum_out_of_range", [&](Bsp& m) { setI16(m.b, m.rec(LumpFaces, 0), std::int16_t(nPlanes)); },
           "index");
    addBsp("face_planenum_negative", [&](Bsp& m) { setI16(m.b, m.rec(LumpFaces, 0), -1); }, "index");
    addBsp("face_texinfo_out_of_range",
           [&](Bsp& m) { setI16(m.b, m.rec(LumpFaces, 1) + 10, std::int16_t(nTexinfo)); }, "index");
    // Starts face 2's edge run two entries before the end of the surfedges, so any face with three
    // or more edges reads past it.
    addBsp("face_firstedge_past_surfedges", [&](Bsp& m) { setI32(m.b, m.rec(LumpFaces, 2) + 4, nSurf - 2); },
           "index");
    // Two edges is below the three a face needs, so the expected word is "face", not "index".
    addBsp("face_two_edges", [&](Bsp& m) { setI16(m.b, m.rec(LumpFaces, 3) + 8, 2); }, "face");
    addBsp("face_33_edges", [&](Bsp& m) {
        // Moving the run to the start of the surfedges keeps this case about the edge count of 33
        // rather than about a run past the end.
        setI32(m.b, m.rec(LumpFaces, 3) + 4, 0);
        setI16(m.b, m.rec(LumpFaces, 3) + 8, 33);
    }, "face");
    addBsp("surfedge_out_of_range", [&](Bsp& m) { setI32(m.b, m.rec(LumpSurfedges, 0), nEdges); }, "index");
    // INT_MIN is a surfedge whose negation does not fit in an int32.
    addBsp("surfedge_int_min", [&](Bsp& m) { setI32(m.b, m.rec(LumpSurfedges, 1), INT_MIN); }, "index");
    // Casting through uint16 keeps the low 16 bits. A count above 32767 is therefore stored with
    // the bits an unsigned 16-bit read returns as that count; for example, 40000 is stored as
    // 0x9C40.
    addBsp("edge_vertex_out_of_range",
           [&](Bsp& m) { setI16(m.b, m.rec(LumpEdges, 1), std::int16_t(std::uint16_t(nVerts))); }, "index");
    addBsp("texinfo_miptex_out_of_range", [&](Bsp& m) { setI32(m.b, m.rec(LumpTexinfo, 0) + 32, nTextures); },
           "index");
    // A lit face whose lightmap runs past the lighting lump.
    int litFace = -1;
    // Picks the first face, in fact order, whose lightmap the loader builds.
    for (const auto& f : twoRooms.faces)
        if (f.lightmapBuilt && litFace < 0)
            litFace = f.index;
    addBsp("lightofs_past_lighting",
           [&](Bsp& m) { setI32(m.b, m.rec(LumpFaces, litFace) + 16, m.length(LumpLighting) - 3); }, "light");
    addBsp("leaf_marksurfaces_past_end", [&](Bsp& m) {
        std::size_t leaf = m.rec(LumpLeafs, 1);
        // Leaf 1's marksurface run now starts at nMarks - 1 and spans 5 entries, so it ends at
        // nMarks + 3, four entries past the end.
        setI16(m.b, leaf + 20, std::int16_t(nMarks - 1));
        setI16(m.b, leaf + 22, 5);
    }, "index");
    addBsp("marksurface_out_of_range",
           [&](Bsp& m) { setI16(m.b, m.rec(LumpMarksurfaces, 0), std::int16_t(std::uint16_t(nFaces))); }, "index");
    addBsp("node_planenum_out_of_range", [&](Bsp& m) { setI32(m.b, m.rec(LumpNodes, 0), nPlanes); }, "index");
    // A negative child names a leaf as -1 - child, so -1 - nLeafs decodes to leaf nLeafs, one past
    // the last leaf.
    addBsp("node_child_leaf_out_of_range",
           [&](Bsp& m) { setI16(m.b, m.rec(LumpNodes, 0) + 6, std::int16_t(-1 - nLeafs)); }, "index");
    addBsp("node_child_node_out_of_range",
           [&](Bsp& m) { setI16(m.b, m.rec(LumpNodes, 0) + 4, std::int16_t(nNodes)); }, "index");
    // Moves model 1's first face to two before the end of the face lump, so a model with more than
    // two faces runs past it.
    addBsp("model_faces_past_end", [&](Bsp& m) { setI32(m.b, m.rec(LumpModels, 1) + 56, nFaces - 2); }, "index");
    addBsp("model0_headnode_out_of_range", [&](Bsp& m) { setI32(m.b, m.rec(LumpModels, 0) + 36, nNodes); }, "index");
    // A models length of 0 makes count(LumpModels) 0, so even model 0 is missing.
    addBsp("no_models", [&](Bsp& m) { m.setDir(LumpModels, m.ofs(LumpModels), 0); }, "model");

    // The node tree: a node that leads back to itself or to the root.
    addBsp("node_self_cycle", [&](Bsp& m) { setI16(m.b, m.rec(LumpNodes, 0) + 4, 0); }, "cycle");
    int deep = -1;
    // Finds the first non-root node whose child at byte 4 is a node (non-negative), reading the
    // original bytes. Pointing that child at node 0 makes a loop back to the root. The case is
    // skipped when no such node exists.
    for (int n = 1; n < nNodes && deep < 0; ++n)
        if (i16At(bsp, ref.rec(LumpNodes, n) + 4) >= 0)
            deep = n;
    if (deep > 0)
        addBsp("node_cycle_to_root", [&](Bsp& m) { setI16(m.b, m.rec(LumpNodes, deep) + 4, 0); }, "cycle");

    // Visibility.
    int maxVisofs = 0;
    // Finds the largest visibility offset among leaves 1 onward; leaf 0 is the solid leaf and is
    // skipped.
    for (int l = 1; l < nLeafs; ++l)
        maxVisofs = std::max(maxVisofs, i32At(bsp, ref.rec(LumpLeafs, l) + 4));
    addBsp("leaf_visofs_past_visibility",
           [&](Bsp& m) { setI32(m.b, m.rec(LumpLeafs, 1) + 4, m.length(LumpVisibility) + 10); }, "visibility");
    // Ending the lump one byte past the largest offset leaves that leaf's row only a single byte.
    addBsp("visibility_truncated",
           [&](Bsp& m) { m.setDir(LumpVisibility, m.ofs(LumpVisibility), maxVisofs + 1); }, "visibility");

    // The textures lump.
    const std::size_t tex = std::size_t(ref.ofs(LumpTextures));
    addBsp("miptex_offset_minus_one", [&](Bsp& m) { setI32(m.b, tex + 4, -1); }, "miptex");
    // A miptex placed at this offset has only 20 bytes before the lump ends.
    addBsp("miptex_offset_past_lump", [&](Bsp& m) { setI32(m.b, tex + 4, m.length(LumpTextures) - 20); }, "miptex");
    addBsp("miptex_count_negative", [&](Bsp& m) { setI32(m.b, tex, -3); }, "miptex");
    // A table of 0x10000000 four-byte offsets would need 1073741824 bytes.
    addBsp("miptex_count_huge", [&](Bsp& m) { setI32(m.b, tex, 0x10000000); }, "miptex");
    // Byte 16 of the first miptex is the field just after its 16-byte name.
    addBsp("miptex_width_zero", [&](Bsp& m) { setI32(m.b, tex + std::size_t(i32At(bsp, tex + 4)) + 16, 0); },
           "miptex");
    // Fills the whole 16-byte name, leaving no terminating zero.
    addBsp("miptex_name_unterminated", [&](Bsp& m) {
        std::size_t at = tex + std::size_t(i32At(bsp, tex + 4));
        for (int i = 0; i < 16; ++i)
            m.b[at + i] = 'q';
    }, "name");

    // Entity text from a downloaded map.
    auto withEntities = [&](const std::string& extra) {
        // Captures extra by value, because withEntities has already returned by the time addBsp
        // runs the damage.
        return [extra](Bsp& m) {
            // Reads the current entity text up to its first zero byte. It then writes text + extra
            // + a zero as a new lump at the end of the file.
            std::string text(reinterpret_cast<const char*>(&m.b[std::size_t(m.ofs(LumpEntities))]));
            text += extra;
            Bytes data(text.begin(), text.end());
            data.push_back(0);
            m.replaceLump(LumpEntities, data);
        };
    };
    // These three $include paths leave data/map/: one is absolute, one climbs with "..", and one
    // is rooted with doubled backslashes.
    addBsp("include_absolute", withEntities("$include \"/etc/passwd\"\n"), "$include", true);
    addBsp("include_parent", withEntities("$include \"data/map/../../../etc/passwd\"\n"), "$include", true);
    addBsp("include_backslash", withEntities("$include \"\\\\etc\\\\passwd\"\n"), "$include", true);
    // Refers to brush model numbers the two-room map does not have.
    addBsp("entity_model_out_of_range",
           withEntities("{\n\"classname\" \"func_wall\"\n\"model\" \"*99\"\n}\n"), "model", true);
    addBsp("ladder_model_out_of_range",
           withEntities("{\n\"classname\" \"func_ladder\"\n\"model\" \"*42\"\n}\n"), "model", true);

    // ---- WAD
    auto addWad = [&](std::string name, const std::function<void(Bytes&)>& damage, std::string word,
                      std::string lookup) {
        Bytes w = wad;
        damage(w);
        CorruptCase c;
        c.name = "wad_" + std::move(name);
        c.file = CorruptFile::Wad;
        c.bytes = std::move(w);
        c.expectedWord = std::move(word);
        c.lookupName = std::move(lookup);
        out.push_back(std::move(c));
    };
    // The WAD header holds the lump count at byte 4 and the directory offset at byte 8. lump0 is
    // the file position stored in the first directory entry. wadNames.at(0) throws
    // std::out_of_range when the facts list no WAD lumps.
    const std::size_t dir = std::size_t(i32At(wad, 8));
    const std::int32_t wsize = std::int32_t(wad.size());
    const std::string first = twoRooms.wadNames.at(0);
    const std::size_t lump0 = std::size_t(i32At(wad, dir));
    addWad("short_header", [](Bytes& w) { w.resize(8); }, "wad", "");
    addWad("numlumps_negative", [](Bytes& w) { setI32(w, 4, -5); }, "wad", "");
    // At 32 bytes per directory entry (the name fills bytes 16 to 31), 0x08000000 entries need
    // 4294967296 bytes, beyond 32-bit range.
    addWad("numlumps_huge", [](Bytes& w) { setI32(w, 4, 0x08000000); }, "wad", "");
    // Leaves only 16 bytes for a directory whose entries are 32 bytes each.
    addWad("directory_past_end", [&](Bytes& w) { setI32(w, 8, wsize - 16); }, "wad", "");
    addWad("entry_filepos_past_end", [&](Bytes& w) { setI32(w, dir, wsize); }, "wad", first);
    addWad("entry_disksize_past_end", [&](Bytes& w) { setI32(w, dir + 4, wsize); }, "wad", first);
    addWad("entry_disksize_negative", [&](Bytes& w) { setI32(w, dir + 4, -40); }, "wad", first);
    addWad("mip0_past_entry", [&](Bytes& w) { setI32(w, lump0 + 16, 4096); }, "wad", first);
    addWad("palette_past_entry", [&](Bytes& w) { setI32(w, lump0 + 36, 0x7fff0000); }, "wad", first);
    // Both fields, at bytes 16 and 20, become 65536. Their product, 4294967296, wraps to 0 in
    // 32-bit unsigned arithmetic.
    addWad("size_overflow", [&](Bytes& w) {
        setI32(w, lump0 + 16, 0x10000);
        setI32(w, lump0 + 20, 0x10000);
    }, "wad", first);
    // A disksize of 20 is less than the 40 bytes of the first lump that the cases above write into
    // (up to byte 36 + 4).
    addWad("entry_too_small_for_header", [&](Bytes& w) { setI32(w, dir + 4, 20); }, "wad", first);
    // Sets the first entry's name to 16 'q' with no zero. lookupName is that same string, so a
    // lookup reaches the damaged entry.
    addWad("directory_name_unterminated", [&](Bytes& w) {
        for (int i = 0; i < 16; ++i)
            w[dir + 16 + i] = 'q';
    }, "name", std::string(16, 'q'));
    return out;
}

} // namespace mapgen
