// Writer of studio model files (version 10) from an in-memory description.
#include "tools/mkdata/models/studio_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <fstream>
#include <stdexcept>

namespace studio {
namespace {

// A growing byte buffer. reserve appends zeroed space and returns its offset, and the typed
// setters patch values at absolute offsets in host byte order. This lets count and offset fields
// be filled in after their arrays are placed.
struct Out {
    std::vector<uint8_t> b;
    size_t size() const { return b.size(); }
    void align4()
    {
        while (b.size() % 4)
            b.push_back(0);
    }
    size_t reserve(size_t n)
    {
        size_t at = b.size();
        b.resize(at + n, 0);
        return at;
    }
    // The target bytes must already exist; every caller reserves them first.
    void i32(size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }
    void f32(size_t at, float v) { std::memcpy(&b[at], &v, 4); }
    void i16(size_t at, int16_t v) { std::memcpy(&b[at], &v, 2); }
    void text(size_t at, const std::string& s, size_t width)
    {
        // Copies at most width − 1 bytes into space that reserve zero-filled, so the field always
        // ends in a zero byte. Longer names are cut short.
        std::memcpy(&b[at], s.data(), std::min(s.size(), width - 1));
    }
    void v3(size_t at, const V3& v)
    {
        for (int i = 0; i < 3; ++i)
            f32(at + 4 * i, v[i]);
    }
};

// Reserves the whole zeroed header, then writes the 4-byte id, version 10 at offset 4 and the name
// at offset 8.
void writeHeaderStart(Out& o, const std::string& name, const char* id)
{
    o.reserve(kHeaderSize);
    std::memcpy(&o.b[0], id, 4);
    o.i32(4, 10);
    o.text(8, name, 64);
}

// Channels 0–2 are positions and 3–5 rotations, in the same order as Bone::value.
float scaleOf(int channel) { return channel < 3 ? kPositionScale : kRotationScale; }

// One channel as runs of at most 255 frames; a run stores values up to its last change, later frames
// repeating the last stored one.
std::vector<uint16_t> encodeChannel(const Channel& values, float def, float scale)
{
    std::vector<int16_t> q;
    for (float v : values)
        q.push_back(int16_t(std::lround((v - def) / scale)));
    std::vector<uint16_t> words;
    // A channel is cut into runs of up to 255 values. For example, 300 frames become runs of 255
    // and 45.
    for (size_t start = 0; start < q.size(); start += 255) {
        size_t total = std::min<size_t>(255, q.size() - start);
        size_t valid = total;
        // Trailing repeats are dropped, but at least one value is kept. For example, {5, 7, 7, 7}
        // gives valid = 2 and total = 4.
        while (valid > 1 && q[start + valid - 1] == q[start + valid - 2])
            --valid;
        // Header word: valid in the low byte and total in the high byte, so {5, 7, 7, 7} gives
        // 0x0402, followed by the words 5 and 7. Both counts are at most 255.
        words.push_back(uint16_t(valid | (total << 8)));
        for (size_t k = 0; k < valid; ++k)
            words.push_back(uint16_t(q[start + k]));
    }
    return words;
}

// The animation records of one sequence (blends x bones records of six offsets, then the runs).
std::vector<uint8_t> encodeAnimation(const Model& m, const Sequence& s)
{
    const size_t nb = m.bones.size();
    const size_t records = size_t(s.blends) * nb;
    // The first records × 12 bytes form the offset table. An offset left at zero marks a channel
    // with no data.
    std::vector<uint8_t> out(records * 12, 0);
    // Record r is blend r / nb, bone r % nb. Records beyond s.anim keep zero offsets.
    for (size_t r = 0; r < records && r < s.anim.size(); ++r) {
        const Bone& bone = m.bones[r % nb];
        for (int c = 0; c < 6; ++c) {
            const Channel& ch = s.anim[r][c];
            if (ch.empty())
                continue;
            if (out.size() % 2)
                out.push_back(0);
            // Offsets are relative to the record's own start. For example, record 1 at byte 12
            // with data starting at byte 40 stores 28. An offset over 65535 throws.
            size_t rel = out.size() - r * 12;
            if (rel > 0xffff)
                throw std::runtime_error("animation too large for 16-bit offsets");
            uint16_t off = uint16_t(rel);
            std::memcpy(&out[r * 12 + 2 * c], &off, 2);
            // Each word is written low byte first, whatever the host order.
            for (uint16_t w : encodeChannel(ch, bone.value[c], scaleOf(c))) {
                out.push_back(uint8_t(w & 0xff));
                out.push_back(uint8_t(w >> 8));
            }
        }
    }
    return out;
}

// Texture records at `at` (count x 80), pixels appended at the end of o.
void writeTextures(Out& o, const Model& m, int headerCountAt)
{
    o.align4();
    size_t texAt = o.reserve(80 * m.textures.size());
    o.i32(headerCountAt, int32_t(m.textures.size()));
    o.i32(headerCountAt + 4, int32_t(texAt));
    o.align4();
    size_t skinAt = o.reserve(2 * m.skinTable.size());
    for (size_t i = 0; i < m.skinTable.size(); ++i)
        o.i16(skinAt + 2 * i, m.skinTable[i]);
    o.i32(192, m.skinRefs);
    o.i32(196, m.skinFamilies);
    o.i32(200, int32_t(skinAt));
    for (size_t i = 0; i < m.textures.size(); ++i) {
        const Texture& t = m.textures[i];
        size_t rec = texAt + 80 * i;
        o.text(rec, t.name, 64);
        o.i32(rec + 64, t.flags);
        o.i32(rec + 68, t.width);
        o.i32(rec + 72, t.height);
        o.align4();
        // Each texture's pixel block is width × height palette indexes followed by a 768-byte
        // palette. A shorter palette leaves the rest zero.
        size_t px = o.reserve(t.indexes.size() + 768);
        std::memcpy(&o.b[px], t.indexes.data(), t.indexes.size());
        std::memcpy(&o.b[px + t.indexes.size()], t.palette.data(), std::min<size_t>(768, t.palette.size()));
        // The offset is relative to the buffer being written, which is the side file when textures
        // go there.
        o.i32(rec + 76, int32_t(px));
    }
}

} // namespace

Files build(const Model& m)
{
    Files f;
    Out o;
    // The header is written first. Each array's count and offset are then set at fixed header
    // positions as the array is reserved, so the order of reserve calls sets the file layout.
    writeHeaderStart(o, m.name + ".mdl", "IDST");
    o.v3(76, m.eye);

    // Each bone record is 112 bytes: name (32), parent at 32, six controller indexes at 40, six
    // defaults at 64 and six scales at 88.
    size_t at = o.reserve(112 * m.bones.size());
    o.i32(140, int32_t(m.bones.size()));
    o.i32(144, int32_t(at));
    for (size_t i = 0; i < m.bones.size(); ++i) {
        const Bone& b = m.bones[i];
        size_t r = at + 112 * i;
        o.text(r, b.name, 32);
        o.i32(r + 32, b.parent);
        for (int c = 0; c < 6; ++c) {
            o.i32(r + 40 + 4 * c, b.controller[c]);
            o.f32(r + 64 + 4 * c, b.value[c]);
            o.f32(r + 88 + 4 * c, scaleOf(c));
        }
    }

    at = o.reserve(24 * m.controllers.size());
    o.i32(148, int32_t(m.controllers.size()));
    o.i32(152, int32_t(at));
    for (size_t i = 0; i < m.controllers.size(); ++i) {
        const Controller& c = m.controllers[i];
        size_t r = at + 24 * i;
        o.i32(r, c.bone);
        o.i32(r + 4, c.type);
        o.f32(r + 8, c.start);
        o.f32(r + 12, c.end);
        o.i32(r + 20, c.index);
    }

    at = o.reserve(32 * m.hitBoxes.size());
    o.i32(156, int32_t(m.hitBoxes.size()));
    o.i32(160, int32_t(at));
    for (size_t i = 0; i < m.hitBoxes.size(); ++i) {
        const HitBox& h = m.hitBoxes[i];
        size_t r = at + 32 * i;
        o.i32(r, h.bone);
        o.i32(r + 4, h.group);
        o.v3(r + 8, h.min);
        o.v3(r + 20, h.max);
    }

    // Sequence records are reserved here but filled only at the end, once their animation data can
    // be placed.
    const size_t seqAt = o.reserve(176 * m.sequences.size());
    o.i32(164, int32_t(m.sequences.size()));
    o.i32(168, int32_t(seqAt));

    // Group records are written after the sequence records, with group 0 named "default". A
    // groupCount of 0 writes no group records.
    at = o.reserve(104 * size_t(m.groupCount));
    o.i32(172, m.groupCount);
    o.i32(176, int32_t(at));
    for (int g = 0; g < m.groupCount; ++g)
        o.text(at + 104 * g, g == 0 ? "default" : "group", 32);

    // When textures go to a side file, the main header's texture count and offset, and its skin
    // table offset, stay zero. Only the skin reference and family counts are copied into the main
    // header.
    if (m.texturesInSideFile) {
        Out t;
        writeHeaderStart(t, m.name + "T.mdl", "IDST");
        writeTextures(t, m, 180);
        f.textures = std::move(t.b);
        o.i32(192, m.skinRefs);
        o.i32(196, m.skinFamilies);
    }

    // Body parts, submodels, meshes and their arrays.
    o.align4();
    // All body part records come first. Each part's submodel array, with its vertex and mesh data,
    // is appended after them in turn.
    const size_t bpAt = o.reserve(76 * m.bodyParts.size());
    o.i32(204, int32_t(m.bodyParts.size()));
    o.i32(208, int32_t(bpAt));
    for (size_t p = 0; p < m.bodyParts.size(); ++p) {
        const BodyPart& bp = m.bodyParts[p];
        size_t r = bpAt + 76 * p;
        o.text(r, bp.name, 64);
        o.i32(r + 64, int32_t(bp.submodels.size()));
        o.i32(r + 68, bp.base);
        size_t smAt = o.reserve(112 * bp.submodels.size());
        o.i32(r + 72, int32_t(smAt));
        for (size_t s = 0; s < bp.submodels.size(); ++s) {
            const Submodel& sm = bp.submodels[s];
            size_t sr = smAt + 112 * s;
            o.text(sr, sm.name, 64);
            o.i32(sr + 72, int32_t(sm.meshes.size()));
            o.i32(sr + 80, int32_t(sm.verts.size()));
            o.i32(sr + 92, int32_t(sm.norms.size()));
            // One bone index byte per vertex, and then one per normal. Alignment is restored
            // before the float arrays.
            size_t vb = o.reserve(sm.vertBones.size());
            std::memcpy(&o.b[vb], sm.vertBones.data(), sm.vertBones.size());
            o.i32(sr + 84, int32_t(vb));
            size_t nbAt = o.reserve(sm.normBones.size());
            std::memcpy(&o.b[nbAt], sm.normBones.data(), sm.normBones.size());
            o.i32(sr + 96, int32_t(nbAt));
            o.align4();
            size_t va = o.reserve(12 * sm.verts.size());
            for (size_t i = 0; i < sm.verts.size(); ++i)
                o.v3(va + 12 * i, sm.verts[i]);
            o.i32(sr + 88, int32_t(va));
            size_t na = o.reserve(12 * sm.norms.size());
            for (size_t i = 0; i < sm.norms.size(); ++i)
                o.v3(na + 12 * i, sm.norms[i]);
            o.i32(sr + 100, int32_t(na));
            size_t meshAt = o.reserve(20 * sm.meshes.size());
            o.i32(sr + 76, int32_t(meshAt));
            for (size_t k = 0; k < sm.meshes.size(); ++k) {
                const Mesh& mesh = sm.meshes[k];
                size_t mr = meshAt + 20 * k;
                int tris = 0;
                size_t cmdAt = o.size();
                // Each command is an int16 vertex count (negative for a fan) followed by four
                // int16s per vertex. The list ends with a zero count.
                for (const TriCommand& c : mesh.commands) {
                    size_t h = o.reserve(2);
                    o.i16(h, int16_t(c.fan ? -int(c.verts.size()) : int(c.verts.size())));
                    for (const auto& v : c.verts) {
                        size_t q = o.reserve(8);
                        for (int j = 0; j < 4; ++j)
                            o.i16(q + 2 * j, v[j]);
                    }
                    // A strip or fan of n vertices makes n − 2 triangles, so a four-vertex strip
                    // adds 2.
                    tris += int(c.verts.size()) - 2;
                }
                o.i16(o.reserve(2), 0);
                o.align4();
                o.i32(mr, tris);
                o.i32(mr + 4, int32_t(cmdAt));
                o.i32(mr + 8, mesh.skinRef);
                o.i32(mr + 12, mesh.normalCount);
            }
        }
    }

    o.align4();
    // Attachment records are 88 bytes, and only the bone at +36 and the position at +40 are set.
    at = o.reserve(88 * m.attachments.size());
    o.i32(212, int32_t(m.attachments.size()));
    o.i32(216, int32_t(at));
    for (size_t i = 0; i < m.attachments.size(); ++i) {
        o.i32(at + 88 * i + 36, m.attachments[i].bone);
        o.v3(at + 88 * i + 40, m.attachments[i].pos);
    }

    // Sequences and their animation: group 0 in this file, others in their own files.
    f.groups.resize(size_t(std::max(1, m.groupCount)));
    // Each group file starts with "IDSQ" and version 10 in 8 bytes. Its animation offsets count
    // from the start of that group file.
    for (int g = 1; g < m.groupCount; ++g) {
        auto& gb = f.groups[size_t(g)];
        gb.assign(8, 0);
        std::memcpy(gb.data(), "IDSQ", 4);
        int32_t ver = 10;
        std::memcpy(gb.data() + 4, &ver, 4);
    }
    for (size_t i = 0; i < m.sequences.size(); ++i) {
        const Sequence& s = m.sequences[i];
        size_t r = seqAt + 176 * i;
        o.text(r, s.label, 32);
        o.f32(r + 32, s.fps);
        o.i32(r + 56, s.frames);
        o.i32(r + 68, s.motionType);
        o.i32(r + 72, s.motionBone);
        o.i32(r + 120, s.blends);
        o.i32(r + 156, s.group);
        std::vector<uint8_t> anim = encodeAnimation(m, s);
        if (s.group == 0) {
            o.align4();
            size_t a = o.reserve(anim.size());
            std::memcpy(&o.b[a], anim.data(), anim.size());
            o.i32(r + 124, int32_t(a));
        } else {
            // at() throws std::out_of_range when a sequence names a group at or past max(1,
            // groupCount).
            auto& gb = f.groups.at(size_t(s.group));
            while (gb.size() % 4)
                gb.push_back(0);
            o.i32(r + 124, int32_t(gb.size()));
            gb.insert(gb.end(), anim.begin(), anim.end());
        }
    }

    // Inline textures come last in the main file.
    if (!m.texturesInSideFile)
        writeTextures(o, m, 180);
    // The total length goes at offset 72 once the buffer has stopped growing.
    o.i32(72, int32_t(o.size()));
    f.main = std::move(o.b);
    return f;
}

// Creates any missing directories and replaces an existing file. A failed open or write throws
// std::runtime_error.
void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void write(const Model& m, const std::filesystem::path& path)
{
    Files f = build(m);
    writeBytes(path, f.main);
    // The last four characters, assumed to be ".mdl", are stripped. For "model/flag.mdl", the
    // texture file is "model/flagT.mdl" and group 1 is "model/flag01.mdl".
    std::string stem = path.string().substr(0, path.string().size() - 4);
    if (!f.textures.empty())
        writeBytes(stem + "T.mdl", f.textures);
    for (size_t g = 1; g < f.groups.size(); ++g) {
        char num[8];
        std::snprintf(num, sizeof num, "%02d", int(g));
        writeBytes(stem + num + ".mdl", f.groups[g]);
    }
}

// Corner i takes +h on x, y or z where bit 0, 1 or 2 is set. For example, i = 5 (binary 101) is
// (+x, −y, +z).
void addBox(Submodel& sm, int bone, V3 c, V3 h, int skinRef, int texW, int texH)
{
    const int16_t v0 = int16_t(sm.verts.size());
    for (int i = 0; i < 8; ++i) {
        V3 p{c[0] + ((i & 1) ? h[0] : -h[0]), c[1] + ((i & 2) ? h[1] : -h[1]), c[2] + ((i & 4) ? h[2] : -h[2])};
        sm.verts.push_back(p);
        sm.vertBones.push_back(uint8_t(bone));
    }
    // Faces as (normal, four corner bits in strip order: a b d c).
    struct Face {
        V3 n;
        int q[4];
    };
    // Each face lists its four corner indexes with the outward normal it should face.
    static const Face faces[6] = {
        {{1, 0, 0}, {1, 3, 5, 7}},  {{-1, 0, 0}, {2, 0, 6, 4}}, {{0, 1, 0}, {3, 2, 7, 6}},
        {{0, -1, 0}, {0, 1, 4, 5}}, {{0, 0, 1}, {4, 5, 6, 7}},  {{0, 0, -1}, {2, 3, 0, 1}},
    };
    Mesh mesh;
    mesh.skinRef = skinRef;
    // Six normals are added per box, one per face, all bound to the box's bone.
    int16_t n0 = int16_t(sm.norms.size());
    for (int f = 0; f < 6; ++f) {
        sm.norms.push_back(faces[f].n);
        sm.normBones.push_back(uint8_t(bone));
    }
    // Normal indexes count over the whole submodel: meshes consume the normals in order.
    const int16_t firstNormal = n0;
    mesh.normalCount = 6;
    const int16_t sMax = int16_t(texW - 1), tMax = int16_t(texH - 1);
    // The four strip vertices map to the four texture corners, so each face shows the whole
    // texture.
    const int16_t st[4][2] = {{0, 0}, {sMax, 0}, {0, tMax}, {sMax, tMax}};
    for (int f = 0; f < 6; ++f) {
        // The game culls front faces, so outside faces must wind clockwise (seen from outside).
        int q[4] = {faces[f].q[0], faces[f].q[1], faces[f].q[2], faces[f].q[3]};
        const V3 &a = sm.verts[size_t(v0 + q[0])], &b = sm.verts[size_t(v0 + q[1])], &d = sm.verts[size_t(v0 + q[2])];
        V3 e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2{d[0] - a[0], d[1] - a[1], d[2] - a[2]};
        V3 n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        // A positive dot product between (b − a)×(d − a) and the outward normal means the strip
        // winds the wrong way as seen from outside. Swapping both pairs reverses the winding and
        // keeps the strip's a b d c corner pattern.
        if (n[0] * faces[f].n[0] + n[1] * faces[f].n[1] + n[2] * faces[f].n[2] > 0) {
            std::swap(q[0], q[1]);
            std::swap(q[2], q[3]);
        }
        TriCommand cmd;
        // Each face is one four-vertex strip of 2 triangles, so every box writes 6 commands and 12
        // triangles in its own mesh.
        for (int k = 0; k < 4; ++k)
            cmd.verts.push_back({int16_t(v0 + q[k]), int16_t(firstNormal + f), st[k][0], st[k][1]});
        mesh.commands.push_back(cmd);
    }
    sm.meshes.push_back(mesh);
}

// Palette entry 0 is a, entry 1 is b and the rest are black. With stripe 3, pixels with x + y of
// 0–2 use index 0, those with 3–5 use index 1, and so on. Stripe 0 or less gives all index 0.
Texture makeTexture(const std::string& name, int w, int h, std::array<uint8_t, 3> a, std::array<uint8_t, 3> b,
                    int stripe)
{
    Texture t;
    t.name = name;
    t.width = w;
    t.height = h;
    t.palette.assign(768, 0);
    for (int i = 0; i < 3; ++i) {
        t.palette[i] = a[i];
        t.palette[3 + i] = b[i];
    }
    t.indexes.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t.indexes[size_t(y) * size_t(w) + size_t(x)] = uint8_t(stripe > 0 ? ((x + y) / stripe) % 2 : 0);
    return t;
}

} // namespace studio
