// Test fixtures of the studio model loader: the tiny model, its variants and corrupted copies.
#include "tools/mkdata/models/model_fixtures.h"

#include <cstring>

namespace studio {

int32_t readI32(const std::vector<uint8_t>& b, size_t at)
{
    int32_t v;
    // b.at bounds-checks the field's last byte, throwing std::out_of_range if the field runs past
    // the end, then steps back to its first byte. Bytes are copied in host order.
    std::memcpy(&v, &b.at(at + 3) - 3, 4);
    return v;
}
void writeI32(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(&b.at(at + 3) - 3, &v, 4); }
void writeI16(std::vector<uint8_t>& b, size_t at, int16_t v) { std::memcpy(&b.at(at + 1) - 1, &v, 2); }

float tinyRunsRotation(int f)
{
    // Ramps 0.1 per frame to 0.9 by frame 9, holds 0.9 for frames 10..254, drops 0.05 per frame
    // (255 → 0.85, 264 → 0.4), then stays at 0.4.
    if (f < 10)
        return 0.1f * float(f);
    if (f < 255)
        return 0.9f;
    if (f < 265)
        return 0.9f - 0.05f * float(f - 254);
    return 0.4f;
}

float tinyRunsPosition(int f) { return 2.f * tinyRunsRotation(f); }

Model tinyModel(const TinyOptions& o)
{
    Model m;
    m.name = "tiny";
    m.eye = {0, 0, 55};
    Bone root;
    root.name = "Bip01";
    m.bones.push_back(root);
    Bone head;
    head.name = "Bip01 Head";
    head.parent = 0;
    head.value = {0, 0, 60, 0, 0, 0};
    head.controller[1] = 0; // y position follows controller 0
    m.bones.push_back(head);
    Bone hand;
    hand.name = "Bip01 L Hand";
    hand.parent = 0;
    hand.value = {20, 0, 40, 0, 0, 0};
    m.bones.push_back(hand);
    m.controllers.push_back({1, 2, -4, 4, 0});
    m.hitBoxes.push_back({0, 2, {-8, -8, 0}, {8, 8, 62}});
    m.hitBoxes.push_back({1, 1, {-5, -5, -4}, {5, 5, 8}});
    m.hitBoxes.push_back({2, 4, {-3, -3, -3}, {3, 3, 3}});

    Sequence idle;
    idle.label = "idle1";
    idle.fps = 10;
    idle.frames = 2;
    m.sequences.push_back(idle);
    Sequence runs;
    runs.label = "runs";
    runs.fps = 30;
    runs.frames = 300;
    runs.anim.resize(3);
    // In "runs", bone 1's channel 5 follows the rotation curve and channel 0 follows twice it, for
    // all 300 frames.
    for (int f = 0; f < 300; ++f) {
        runs.anim[1][5].push_back(tinyRunsRotation(f));
        runs.anim[1][0].push_back(tinyRunsPosition(f));
    }
    m.sequences.push_back(runs);
    m.groupCount = o.groups;
    // Group 0 holds idle1 and runs. Each further group gets a 3-frame sequence whose last value on
    // bone 2, channel 2, is 42+g, so groups are distinguishable.
    for (int g = 1; g < o.groups; ++g) {
        Sequence s;
        s.label = "g" + std::to_string(g);
        s.fps = 10;
        s.frames = 3;
        s.group = g;
        s.anim.resize(3);
        s.anim[2][2] = {40, 41, 42 + float(g)};
        m.sequences.push_back(s);
    }

    m.textures.push_back(makeTexture("tiny.bmp", o.texWidth, o.texHeight, {200, 40, 40}, {40, 40, 200}, 1));
    m.skinRefs = 1;
    m.skinFamilies = 1;
    m.skinTable = {0};
    m.texturesInSideFile = o.separateTextures;
    BodyPart bp;
    bp.name = "body";
    Submodel sm;
    sm.name = "body";
    addBox(sm, 0, {0, 0, 30}, {8, 8, 30}, 0, o.texWidth, o.texHeight);
    bp.submodels.push_back(sm);
    m.bodyParts.push_back(bp);
    m.attachments.push_back({2, {1, 0, 0}});
    m.attachments.push_back({1, {0, 0, 5}});
    return m;
}

std::vector<CorruptModel> corruptTinyModels()
{
    // The good file is built once; every case below copies it, so the edits never affect each
    // other.
    const std::vector<uint8_t> good = build(tinyModel()).main;
    const int32_t size = int32_t(good.size());
    // Offsets of the header's arrays, read from fixed header positions. The matching counts sit 4
    // bytes before each offset, for example 140 for bones and 156 for hit boxes.
    const size_t bones = size_t(readI32(good, 144)), hits = size_t(readI32(good, 160)),
                 seqs = size_t(readI32(good, 168)), texs = size_t(readI32(good, 184)),
                 skins = size_t(readI32(good, 200)), parts = size_t(readI32(good, 208)),
                 ctrls = size_t(readI32(good, 152)), atts = size_t(readI32(good, 216));
    // Follows the chain from the first body part's submodel (+72) to that submodel's first mesh
    // (+76) to the mesh's triangle commands (+4).
    const size_t sub = size_t(readI32(good, parts + 72));
    const size_t mesh = size_t(readI32(good, sub + 76));
    const size_t cmds = size_t(readI32(good, mesh + 4));
    std::vector<CorruptModel> out;
    auto add = [&](const char* name, ErrorKind kind, auto&& edit) {
        std::vector<uint8_t> b = good;
        edit(b);
        out.push_back({name, std::move(b), kind});
    };
    using K = ErrorKind;
    add("identifier", K::Format, [](auto& b) { b[0] = 'X'; });
    add("version", K::Format, [](auto& b) { writeI32(b, 4, 9); });
    add("short header", K::Format, [](auto& b) { b.resize(200); });
    add("truncated", K::Format, [](auto& b) { b.resize(b.size() / 2); });
    // Points the bone array 50 bytes before the end of the file, so the records run past it.
    add("bone offset", K::Format, [&](auto& b) { writeI32(b, 144, size - 50); });
    add("negative bone count", K::Format, [](auto& b) { writeI32(b, 140, -1); });
    // Limit cases set a count just past a value the file could otherwise hold structurally: 129
    // bones, 31 hit boxes, 33 groups, 101 textures, 2049 vertices.
    add("too many bones", K::Limit, [](auto& b) { writeI32(b, 140, 129); });
    // Records are 112 bytes, so this is bone 1's parent field. Writing 1 makes the head its own
    // parent.
    add("bone parent itself", K::Format, [&](auto& b) { writeI32(b, bones + 112 + 32, 1); });
    add("bone parent below -1", K::Format, [&](auto& b) { writeI32(b, bones + 112 + 32, -2); });
    add("bone controller", K::Format, [&](auto& b) { writeI32(b, bones + 112 + 40, 3); });
    add("controller index", K::Format, [&](auto& b) { writeI32(b, ctrls + 20, 7); });
    add("controller bone", K::Format, [&](auto& b) { writeI32(b, ctrls, 9); });
    add("too many hit boxes", K::Limit, [](auto& b) { writeI32(b, 156, 31); });
    add("hit-box bone", K::Format, [&](auto& b) { writeI32(b, hits + 32, 3); });
    add("no sequences", K::Format, [](auto& b) { writeI32(b, 164, 0); });
    add("zero frame rate", K::Format, [&](auto& b) { writeI32(b, seqs + 32, 0); });
    add("zero frames", K::Format, [&](auto& b) { writeI32(b, seqs + 56, 0); });
    add("blend count", K::Format, [&](auto& b) { writeI32(b, seqs + 120, 0); });
    add("sequence group", K::Format, [&](auto& b) { writeI32(b, seqs + 156, 5); });
    add("animation offset", K::Format, [&](auto& b) { writeI32(b, seqs + 124, size - 8); });
    add("animation runs", K::Format, [&](auto& b) {
        // seqs + 176 is the second sequence record, and +124 is its animation offset. rec + 10..11
        // holds the little-endian 16-bit offset, relative to rec, of channel 5's run data.
        const size_t rec = size_t(readI32(b, seqs + 176 + 124)) + 12; // "runs", the head's record
        const size_t run = rec + (b[rec + 10] | (b[rec + 11] << 8));
        b[run + 1] = 100; // the runs now cover fewer frames than the sequence has
    });
    add("no sequence groups", K::Format, [](auto& b) { writeI32(b, 172, 0); });
    add("too many sequence groups", K::Limit, [](auto& b) { writeI32(b, 172, 33); });
    // Moves the pixel data to 10 bytes before the end of the file, so it is truncated.
    add("texture pixels", K::Format, [&](auto& b) { writeI32(b, texs + 76, size - 10); });
    add("texture width", K::Format, [&](auto& b) { writeI32(b, texs + 68, 0); });
    add("texture count", K::Limit, [](auto& b) { writeI32(b, 180, 101); });
    add("skin texture index", K::Format, [&](auto& b) { writeI16(b, skins, 1); });
    add("body-part base", K::Format, [&](auto& b) { writeI32(b, parts + 68, 0); });
    add("submodel count", K::Format, [&](auto& b) { writeI32(b, parts + 64, 0); });
    add("too many vertices", K::Limit, [&](auto& b) { writeI32(b, sub + 80, 2049); });
    add("vertex bone", K::Format, [&](auto& b) { b[size_t(readI32(b, sub + 84))] = 3; });
    add("vertex not a number", K::Format, [&](auto& b) { writeI32(b, size_t(readI32(b, sub + 88)), 0x7fc00000); });
    add("normal bone", K::Format, [&](auto& b) { b[size_t(readI32(b, sub + 96))] = 200; });
    add("mesh skin reference", K::Format, [&](auto& b) { writeI32(b, mesh + 8, 1); });
    add("mesh normal count", K::Format, [&](auto& b) { writeI32(b, mesh + 12, 7); });
    add("triangle vertex index", K::Format, [&](auto& b) { writeI16(b, cmds + 2, 8); });
    add("triangle normal index", K::Format, [&](auto& b) { writeI16(b, cmds + 4, 6); });
    // The command list starts at the last byte, so its terminating zero count can't be read.
    add("triangle commands unterminated", K::Format, [&](auto& b) { writeI32(b, mesh + 4, size - 1); });
    add("attachment bone", K::Format, [&](auto& b) { writeI32(b, atts + 36, 5); });
    return out;
}

namespace {

// The tiny model with its body replaced by one submodel of `verts` vertices and normals on the root bone
// and one mesh of `strips` strips over vertices 0, 1, 2.
std::vector<uint8_t> tinyWithMesh(int verts, int strips)
{
    Model m = tinyModel();
    Submodel sm;
    sm.name = "body";
    for (int v = 0; v < verts; ++v) {
        // Coordinates cycle through 7, 11 and 13 values, so the vertices are not all identical.
        sm.verts.push_back({float(v % 7), float(v % 11), float(v % 13)});
        sm.vertBones.push_back(0);
        sm.norms.push_back({0, 0, 1});
        sm.normBones.push_back(0);
    }
    Mesh mesh;
    mesh.normalCount = verts;
    TriCommand strip;
    strip.verts = {{0, 0, 0, 0}, {1, 1, 4, 0}, {2, 2, 4, 4}};
    // Every strip is the same three-vertex command. The mesh's normal count equals verts.
    mesh.commands.assign(size_t(strips), strip);
    sm.meshes.push_back(mesh);
    m.bodyParts[0].submodels = {sm};
    return build(m).main;
}

// Appends `records` copies of the record of `size` bytes at `from`, edited by `edit(copy, index)`, and
// gives where they start.
template <class Edit> size_t appendRecords(std::vector<uint8_t>& b, size_t from, size_t size, int records, Edit edit)
{
    // New records start on a 4-byte boundary. The old records stay in the file but are no longer
    // referenced once the header is repointed.
    while (b.size() % 4)
        b.push_back(0);
    const size_t at = b.size();
    // The record is copied out first because inserting into b may reallocate it and invalidate
    // iterators into it.
    const std::vector<uint8_t> record(b.begin() + std::ptrdiff_t(from), b.begin() + std::ptrdiff_t(from + size));
    for (int i = 0; i < records; ++i) {
        std::vector<uint8_t> copy = record;
        edit(copy, i);
        b.insert(b.end(), copy.begin(), copy.end());
    }
    return at;
}

} // namespace

std::vector<uint8_t> sharedBlockModel(int submodels)
{
    // 2048 vertices is one below the count used in the "too many vertices" case. All appended
    // submodel records point at the same vertex and mesh data.
    std::vector<uint8_t> b = tinyWithMesh(2048, 1);
    const size_t part = size_t(readI32(b, 208));
    const size_t sub = size_t(readI32(b, part + 72));
    const size_t at = appendRecords(b, sub, 112, submodels, [](std::vector<uint8_t>&, int) {});
    writeI32(b, part + 64, submodels);
    writeI32(b, part + 72, int32_t(at));
    return b;
}

std::vector<uint8_t> chainedMeshModel(int strips, bool oneSubmodel)
{
    std::vector<uint8_t> b = tinyWithMesh(3, strips);
    const size_t part = size_t(readI32(b, 208));
    const size_t sub = size_t(readI32(b, part + 72));
    const size_t mesh = size_t(readI32(b, sub + 76));
    const int32_t chain = readI32(b, mesh + 4);
    // One strip: a 2-byte count plus three 8-byte vertex entries.
    constexpr int32_t kStripBytes = 2 + 3 * 8;
    const size_t meshes = appendRecords(b, mesh, 20, strips, [&](std::vector<uint8_t>& r, int i) {
        // Mesh i starts at strip i of the one shared command list, so the meshes chain through the
        // same bytes.
        writeI32(r, 4, chain + kStripBytes * i);
        writeI32(r, 12, oneSubmodel && i > 0 ? 0 : 3); // one submodel's meshes share its three normals
    });
    if (oneSubmodel) {
        // Single-submodel variant: the submodel's mesh count (+72) and mesh offset (+76) are
        // pointed at the new mesh records.
        writeI32(b, sub + 72, strips);
        writeI32(b, sub + 76, int32_t(meshes));
        return b;
    }
    const size_t subs = appendRecords(b, sub, 112, strips, [&](std::vector<uint8_t>& r, int i) {
        // Otherwise each new submodel takes exactly one mesh, the i-th 20-byte record, and the
        // body part is repointed to these submodels.
        writeI32(r, 76, int32_t(meshes + 20 * size_t(i)));
    });
    writeI32(b, part + 64, strips);
    writeI32(b, part + 72, int32_t(subs));
    return b;
}

} // namespace studio
