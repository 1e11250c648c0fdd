// Minimal BSP v30 / WAD3 reader for the generator's tests: every offset, count and index is checked.
#include "bsp_check.h"

#include <cmath>
#include <cstring>
#include <set>

namespace mapcheck {
namespace {

// The reader assembles little-endian bytes, so 1e 00 00 00 reads as 30. These readers check no
// bounds; each caller must know that the bytes at `at` exist.
std::int32_t i32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(b[at + i]) << (8 * i);
    return std::int32_t(v);
}
// i16 sign-extends, so ff ff reads as -1, while u16 reads the same bytes as 65535.
int i16(const std::vector<std::uint8_t>& b, std::size_t at) { return std::int16_t(b[at] | (b[at + 1] << 8)); }
int u16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
// The bits of the little-endian integer are reinterpreted as a float, without any numeric
// conversion.
float f32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    std::int32_t i = i32(b, at);
    float f;
    std::memcpy(&f, &i, 4);
    return f;
}

} // namespace

// Returns "" on success, or else a description of the first problem found. out is reset first and
// may be left partly filled on failure.
std::string load(const std::vector<std::uint8_t>& b, Bsp& out)
{
    out = Bsp{};
    out.bytes = b;
    // The header is 124 bytes: a 4-byte version followed by 15 lumps of (offset, length), 8 bytes
    // each.
    if (b.size() < 124)
        return "short header";
    if (i32(b, 0) != 30)
        return "version";
    // These are record sizes per lump as the reads below use them: 1 for byte lumps (entities 0,
    // textures 2, visibility 4, lighting 8), then planes 20, vertexes 12, nodes 24, texinfo 40,
    // faces 20, clipnodes 8, leaves 28, marks 2, edges 4, surfedges 4, models 64.
    const int rec[15] = {1, 20, 1, 12, 1, 24, 40, 20, 1, 8, 28, 2, 4, 4, 64};
    std::int64_t ofs[15], len[15];
    for (int l = 0; l < 15; ++l) {
        ofs[l] = i32(b, 4 + 8 * l);
        len[l] = i32(b, 8 + 8 * l);
        // The sum is taken in 64 bits so offset plus length cannot overflow. An offset below 124
        // would overlap the header.
        if (ofs[l] < 124 || len[l] < 0 || ofs[l] + len[l] > std::int64_t(b.size()))
            return "lump " + std::to_string(l) + " outside the file";
        if (len[l] % rec[l] != 0)
            return "lump " + std::to_string(l) + " length";
    }
    // n counts the whole records in a lump; a 60-byte plane lump gives 3.
    auto n = [&](int l) { return int(len[l] / rec[l]); };
    auto at = [&](int l, int i) { return std::size_t(ofs[l] + std::int64_t(i) * rec[l]); };

    for (int i = 0; i < n(1); ++i) {
        Plane p;
        for (int k = 0; k < 3; ++k)
            p.n[k] = f32(b, at(1, i) + 4 * k);
        p.d = f32(b, at(1, i) + 12);
        p.type = i32(b, at(1, i) + 16);
        if (p.type < 0 || p.type > 5)
            return "plane type";
        // Types 0 to 2 are axial, and their normal must be exactly +1 on that axis, because
        // findLeaf measures them as p[type] - d.
        if (p.type < 3 && p.n[p.type] != 1.0f)
            return "axial plane without +axis normal";
        if (std::fabs(std::sqrt(p.n[0] * p.n[0] + p.n[1] * p.n[1] + p.n[2] * p.n[2]) - 1) > 1e-4)
            return "plane normal not unit";
        out.planes.push_back(p);
    }
    for (int i = 0; i < n(3); ++i)
        out.vertexes.push_back({f32(b, at(3, i)), f32(b, at(3, i) + 4), f32(b, at(3, i) + 8)});
    for (int i = 0; i < n(12); ++i) {
        out.edges.push_back({u16(b, at(12, i)), u16(b, at(12, i) + 2)});
        // Edge vertices are read as u16, so only the upper bound needs checking.
        if (out.edges.back()[0] >= n(3) || out.edges.back()[1] >= n(3))
            return "edge vertex index";
    }
    for (int i = 0; i < n(13); ++i) {
        int e = i32(b, at(13, i));
        // The sign of a surfedge picks the direction of the edge. 0 is refused because it has no
        // sign, INT32_MIN because its abs overflows, and the magnitude must index an edge.
        if (e == 0 || e == INT32_MIN || std::abs(e) >= n(12))
            return "surfedge index";
        out.surfedges.push_back(e);
    }
    // Textures lump.
    {
        // The lump is a count, then that many offsets relative to the lump's start, each pointing
        // at a 40-byte header with a 16-byte name, the width at 16 and the height at 20.
        std::int64_t L = len[2];
        std::size_t base = std::size_t(ofs[2]);
        if (L < 4)
            return "miptex lump";
        std::int64_t count = i32(b, base);
        if (count < 0 || 4 + 4 * count > L)
            return "miptex count";
        for (int i = 0; i < count; ++i) {
            std::int64_t o = i32(b, base + 4 + 4 * i);
            // An offset must lie past the offset table and leave room for the header; with a count
            // of 2 the table ends at byte 12, so offsets must be at least 12.
            if (o < 4 + 4 * count || o + 40 > L)
                return "miptex offset";
            const char* name = reinterpret_cast<const char*>(&b[base + o]);
            // A length of 16 from strnlen means there is no NUL in the 16-byte name field.
            if (strnlen(name, 16) == 16)
                return "miptex name unterminated";
            int w = i32(b, base + o + 16), h = i32(b, base + o + 20);
            if (w <= 0 || h <= 0 || w % 16 || h % 16)
                return "miptex size";
            out.texNames.push_back(std::string(name, strnlen(name, 16)));
            out.texSizes.push_back({w, h});
        }
    }
    for (int i = 0; i < n(6); ++i) {
        Texinfo t;
        for (int k = 0; k < 4; ++k) {
            t.s[k] = f32(b, at(6, i) + 4 * k);
            t.t[k] = f32(b, at(6, i) + 16 + 4 * k);
        }
        t.miptex = i32(b, at(6, i) + 32);
        t.flags = i32(b, at(6, i) + 36);
        // Texinfo is laid out as an s vector and offset, a t vector and offset, the miptex index
        // at 32 and the flags at 36.
        if (t.miptex < 0 || t.miptex >= int(out.texNames.size()))
            return "texinfo miptex index";
        out.texinfo.push_back(t);
    }
    // Both lumps are copied whole; offsets into them are checked further on.
    out.lighting.assign(b.begin() + ofs[8], b.begin() + ofs[8] + len[8]);
    out.vis.assign(b.begin() + ofs[4], b.begin() + ofs[4] + len[4]);
    for (int i = 0; i < n(7); ++i) {
        Face f;
        f.plane = i16(b, at(7, i));
        f.side = i16(b, at(7, i) + 2);
        f.firstEdge = i32(b, at(7, i) + 4);
        f.numEdges = i16(b, at(7, i) + 8);
        f.texinfo = i16(b, at(7, i) + 10);
        f.style0 = b[at(7, i) + 12];
        f.lightofs = i32(b, at(7, i) + 16);
        if (f.plane < 0 || f.plane >= n(1) || f.texinfo < 0 || f.texinfo >= n(6))
            return "face plane/texinfo index";
        if (f.numEdges < 3 || f.numEdges > 32)
            return "face edge count";
        // The face's surfedges must all fall inside the surfedge lump; the sum is done in 64 bits.
        if (f.firstEdge < 0 || std::int64_t(f.firstEdge) + f.numEdges > n(13))
            return "face surfedge index";
        out.faces.push_back(f);
    }
    // This runs in a second pass because lightmapSize reads the stored faces, texinfo, surfedges,
    // edges and vertexes. Only faces with style0 other than 255 and texinfo flags of 0 are
    // checked, each needing width × height × 3 bytes of lighting.
    for (int i = 0; i < n(7); ++i) {
        const Face& f = out.faces[i];
        if (f.style0 != 255 && out.texinfo[f.texinfo].flags == 0) {
            auto sz = lightmapSize(out, i);
            if (f.lightofs < 0 || std::int64_t(f.lightofs) + std::int64_t(sz[0]) * sz[1] * 3 > len[8])
                return "face light offset";
        }
    }
    for (int i = 0; i < n(11); ++i) {
        // Marks index faces.
        out.marks.push_back(u16(b, at(11, i)));
        if (out.marks.back() >= n(7))
            return "marksurface index";
    }
    for (int i = 0; i < n(10); ++i) {
        Leaf l;
        // The leaf fields are visofs at 4, signed mins at 8 and maxs at 14, and the first mark and
        // mark count at 20 and 22. The first 4 bytes are not read.
        l.visofs = i32(b, at(10, i) + 4);
        for (int k = 0; k < 3; ++k) {
            l.mins[k] = short(i16(b, at(10, i) + 8 + 2 * k));
            l.maxs[k] = short(i16(b, at(10, i) + 14 + 2 * k));
        }
        l.firstMark = u16(b, at(10, i) + 20);
        l.numMarks = u16(b, at(10, i) + 22);
        if (l.firstMark + l.numMarks > n(11))
            return "leaf marksurface index";
        // Only the upper bound is checked here; a negative visofs means the leaf has no row and is
        // skipped later.
        if (l.visofs >= len[4])
            return "leaf visibility offset";
        out.leafs.push_back(l);
    }
    for (int i = 0; i < n(5); ++i) {
        // A child of 0 or more is a node. A negative child c is leaf -1 - c, so -1 is leaf 0 and
        // -3 is leaf 2.
        Node nd{i32(b, at(5, i)), {i16(b, at(5, i) + 4), i16(b, at(5, i) + 6)}};
        if (nd.plane < 0 || nd.plane >= n(1))
            return "node plane index";
        for (int c : nd.child)
            if ((c >= 0 && c >= n(5)) || (c < 0 && -1 - c >= n(10)))
                return "node child index";
        out.nodes.push_back(nd);
    }
    for (int i = 0; i < n(9); ++i) {
        // Clipnode children may be another clipnode or -1 or -2; anything below -2 is refused.
        std::array<int, 3> c{i32(b, at(9, i)), i16(b, at(9, i) + 4), i16(b, at(9, i) + 6)};
        if (c[0] < 0 || c[0] >= n(1))
            return "clipnode plane index";
        for (int k = 1; k < 3; ++k)
            if (c[k] >= n(9) || c[k] < -2)
                return "clipnode child index";
        out.clipnodes.push_back(c);
    }
    // Model 0 must exist, because the tree walk, the visibility check, findLeaf and visibleLeaves
    // all start from it.
    if (n(14) < 1)
        return "no model";
    for (int i = 0; i < n(14); ++i) {
        Model m;
        for (int k = 0; k < 3; ++k) {
            m.mins[k] = f32(b, at(14, i) + 4 * k);
            m.maxs[k] = f32(b, at(14, i) + 12 + 4 * k);
        }
        for (int k = 0; k < 4; ++k)
            m.head[k] = i32(b, at(14, i) + 36 + 4 * k);
        m.visleafs = i32(b, at(14, i) + 52);
        m.firstFace = i32(b, at(14, i) + 56);
        m.numFaces = i32(b, at(14, i) + 60);
        if (m.firstFace < 0 || m.numFaces < 0 || std::int64_t(m.firstFace) + m.numFaces > n(7))
            return "model face index";
        if (m.head[0] < 0 || m.head[0] >= n(5))
            return "model head node index";
        for (int k = 1; k < 4; ++k)
            if (m.head[k] < 0 || m.head[k] >= n(9))
                return "model clipnode index";
        out.models.push_back(m);
    }
    // The world's node tree: every node and every non-solid leaf reached exactly once.
    {
        // The tree is walked depth-first from an explicit stack. Reaching a node a second time
        // counts as a cycle, shared subtrees included, and the step cap stops the walk even if the
        // counts were somehow never hit.
        std::vector<int> nodeSeen(out.nodes.size()), leafSeen(out.leafs.size());
        std::vector<int> stack{out.models[0].head[0]};
        std::size_t steps = 0;
        while (!stack.empty()) {
            int c = stack.back();
            stack.pop_back();
            if (++steps > 4 * (out.nodes.size() + out.leafs.size()) + 8)
                return "node cycle";
            if (c < 0) {
                ++leafSeen[-1 - c];
                continue;
            }
            if (nodeSeen[c]++)
                return "node cycle";
            stack.push_back(out.nodes[c].child[0]);
            stack.push_back(out.nodes[c].child[1]);
        }
        // Leaf 0 is skipped and may be reached any number of times; every other leaf must be
        // reached exactly once.
        for (std::size_t l = 1; l < out.leafs.size(); ++l)
            if (leafSeen[l] != 1)
                return "leaf " + std::to_string(l) + " reached " + std::to_string(leafSeen[l]) + " times";
    }
    // Visibility rows stay inside the lump.
    for (std::size_t l = 1; l < out.leafs.size(); ++l) {
        int o = out.leafs[l].visofs;
        if (o < 0)
            continue;
        int k = 1;
        // Rows are run-length coded. A nonzero byte covers 8 leaves, while a zero byte is followed
        // by a count of 8-leaf groups to skip, so 00 03 moves k from 1 to 25. The walk goes on
        // until visleafs leaves are covered.
        while (k <= out.models[0].visleafs) {
            if (o >= int(out.vis.size()))
                return "visibility row truncated";
            if (out.vis[o]) {
                k += 8;
                ++o;
            } else {
                if (o + 1 >= int(out.vis.size()))
                    return "visibility row truncated";
                k += 8 * out.vis[o + 1];
                o += 2;
            }
        }
    }
    // The final NUL lets the assign below stop inside the lump; it stops at the first NUL, which
    // may come earlier.
    if (len[0] < 1 || b[std::size_t(ofs[0] + len[0] - 1)] != 0)
        return "entity text without NUL";
    out.entities.assign(reinterpret_cast<const char*>(&b[std::size_t(ofs[0])]));
    std::vector<Entity> ents;
    std::string e = parseEntities(out.entities, ents);
    if (!e.empty())
        return e;
    for (const auto& ent : ents) {
        std::string m = value(ent, "model");
        // A model value must begin with '*' and be followed by a model index, so "*3" needs at
        // least 4 models.
        if (!m.empty() && (m[0] != '*' || std::atoi(m.c_str() + 1) < 0 || std::atoi(m.c_str() + 1) >= n(14)))
            return "entity model index";
    }
    return "";
}

// Nothing is checked here, so this relies on a Bsp that load accepted. A negative surfedge takes
// the second vertex of edge -e, so -5 gives edges[5][1].
std::vector<std::array<float, 3>> faceVertices(const Bsp& b, int face)
{
    std::vector<std::array<float, 3>> v;
    const Face& f = b.faces[face];
    for (int k = 0; k < f.numEdges; ++k) {
        int e = b.surfedges[f.firstEdge + k];
        int vi = e >= 0 ? b.edges[e][0] : b.edges[-e][1];
        v.push_back(b.vertexes[vi]);
    }
    return v;
}

// Each vertex is projected in double onto s and t, offsets included. The extent in 16-unit cells
// is ceil(max/16) - floor(min/16) + 1, so s running from 0 to 64 gives 4 - 0 + 1 = 5.
std::array<int, 2> lightmapSize(const Bsp& b, int face)
{
    const Texinfo& t = b.texinfo[b.faces[face].texinfo];
    double mn[2] = {1e18, 1e18}, mx[2] = {-1e18, -1e18};
    for (const auto& v : faceVertices(b, face)) {
        const float* ax[2] = {t.s, t.t};
        for (int a = 0; a < 2; ++a) {
            double s = double(v[0]) * ax[a][0] + double(v[1]) * ax[a][1] + double(v[2]) * ax[a][2] + ax[a][3];
            mn[a] = std::min(mn[a], s);
            mx[a] = std::max(mx[a], s);
        }
    }
    return {int(std::ceil(mx[0] / 16) - std::floor(mn[0] / 16)) + 1,
            int(std::ceil(mx[1] / 16) - std::floor(mn[1] / 16)) + 1};
}

// The walk descends from model 0's head node and takes child 0 when the point is on or in front of
// the plane. The guard stops after nodes.size() + 1 steps, and the result is -1 if the walk is
// still on a node then.
int findLeaf(const Bsp& b, const std::array<float, 3>& p)
{
    int c = b.models[0].head[0];
    for (std::size_t guard = 0; c >= 0 && guard <= b.nodes.size(); ++guard) {
        const Plane& pl = b.planes[b.nodes[c].plane];
        float d = pl.type < 3 ? p[pl.type] - pl.d : pl.n[0] * p[0] + pl.n[1] * p[1] + pl.n[2] * p[2] - pl.d;
        c = b.nodes[c].child[d >= 0 ? 0 : 1];
    }
    return c < 0 ? -1 - c : -1;
}

// This decodes rows the same way as load. lastLeafFix decides whether a byte starting at k ==
// visleafs is read: with visleafs 9, leaf 9 is reported only when the flag is set. Leaves past the
// leaf count are dropped, and truncated data ends the row quietly.
std::vector<int> visibleLeaves(const Bsp& b, int leaf, bool lastLeafFix)
{
    std::vector<int> out;
    int o = b.leafs[leaf].visofs;
    if (o < 0)
        return out;
    int vl = b.models[0].visleafs;
    for (int k = 1; lastLeafFix ? k <= vl : k < vl;) {
        if (o >= int(b.vis.size()))
            break;
        if (b.vis[o]) {
            for (int i = 0; i < 8; ++i)
                if ((b.vis[o] >> i) & 1 && k + i < int(b.leafs.size()))
                    out.push_back(k + i);
            k += 8;
            ++o;
        } else {
            if (o + 1 >= int(b.vis.size()))
                break;
            k += 8 * b.vis[o + 1];
            o += 2;
        }
    }
    return out;
}

// Bytes of 32 or below count as whitespace. A quoted token runs to the next quote, with no
// escapes, and an unquoted one runs to the next whitespace, so a brace touching a quote, as in
// {"a", becomes one token and is refused.
std::string parseEntities(const std::string& text, std::vector<Entity>& out)
{
    out.clear();
    std::size_t i = 0;
    auto token = [&](std::string& t) -> bool {
        while (i < text.size() && (unsigned char)text[i] <= 32)
            ++i;
        if (i >= text.size())
            return false;
        if (text[i] == '"') {
            std::size_t e = text.find('"', i + 1);
            if (e == std::string::npos)
                return false;
            t = text.substr(i + 1, e - i - 1);
            i = e + 1;
            return true;
        }
        std::size_t s = i;
        while (i < text.size() && (unsigned char)text[i] > 32)
            ++i;
        t = text.substr(s, i - s);
        return true;
    };
    std::string t;
    while (token(t)) {
        // $include is refused where an opener or a key is expected; a value of $include is
        // accepted.
        if (t == "$include")
            return "$include in entity text";
        if (t != "{")
            return "entity without {";
        Entity e;
        for (;;) {
            if (!token(t))
                return "entity without }";
            if (t == "$include")
                return "$include in entity text";
            if (t == "}")
                break;
            std::string v;
            if (!token(v))
                return "key without value";
            // Pairs are kept in file order, duplicate keys included.
            e.push_back({t, v});
        }
        out.push_back(e);
    }
    return "";
}

// With duplicate keys the last value wins. A missing key returns "", the same as an empty value.
std::string value(const Entity& e, const std::string& key)
{
    std::string v;
    for (const auto& [k, val] : e)
        if (k == key)
            v = val;
    return v;
}

// The header holds the entry count at 4 and the directory offset at 8; the first 4 bytes are not
// checked. Directory entries are 32 bytes, with the position at 0, the size at 4 and the name at
// 16.
std::string loadWad(const std::vector<std::uint8_t>& b, Wad& out)
{
    out = Wad{};
    if (b.size() < 12)
        return "wad header";
    std::int64_t count = i32(b, 4), dir = i32(b, 8);
    if (count < 0 || dir < 12 || dir + 32 * count > std::int64_t(b.size()))
        return "wad directory";
    for (int i = 0; i < count; ++i) {
        std::size_t e = std::size_t(dir + 32 * i);
        std::int64_t pos = i32(b, e), size = i32(b, e + 4);
        const char* name = reinterpret_cast<const char*>(&b[e + 16]);
        if (strnlen(name, 16) == 16)
            return "wad name unterminated";
        if (pos < 12 || size < 40 || pos + size > std::int64_t(b.size()))
            return "wad entry outside the file";
        // Each entry is a miptex whose width is at 16, height at 20 and mip offsets at 24 to 36.
        // After the fourth mip, (w/8)·(h/8) bytes long, come a 2-byte colour count and a 768-byte
        // palette; for 64x64 that puts the palette at m3 + 64 + 2.
        std::int64_t w = i32(b, std::size_t(pos + 16)), h = i32(b, std::size_t(pos + 20));
        if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || w % 8 || h % 8)
            return "wad miptex size";
        std::int64_t m0 = i32(b, std::size_t(pos + 24)), m3 = i32(b, std::size_t(pos + 36));
        std::int64_t pal = m3 + (w / 8) * (h / 8) + 2;
        // Only mip 0 and mip 3 with its palette are bounds-checked; the offsets of mips 1 and 2
        // are not read.
        if (m0 < 40 || m0 + w * h > size || m3 < 40 || pal + 768 > size)
            return "wad mip data outside the entry";
        if (u16(b, std::size_t(pos + pal - 2)) != 256)
            return "wad palette count";
        out.names.push_back(std::string(name, strnlen(name, 16)));
        out.palettes.emplace_back(b.begin() + pos + pal, b.begin() + pos + pal + 768);
        // Only the palette and the full-size mip are kept for each entry.
        out.mip0.emplace_back(b.begin() + pos + m0, b.begin() + pos + m0 + w * h);
    }
    return "";
}

} // namespace mapcheck
