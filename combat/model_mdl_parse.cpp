// Checking and decoding of studio model files: every count, offset and index is checked once here, so
// posing and drawing can trust what they read. Work and memory stay proportional to the file's size.
#include "combat/model_mdl.h"

#include "core/exceptions.h"
#include "platform/core/byte_reader.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace {

[[noreturn]] void bad(const char* what, long long v = 0)
{
    throw basic_exception::format(ErrorKind::Format, "studio model: bad %s (%lld)", what, v);
}
[[noreturn]] void limit(const char* what, long long v)
{
    throw basic_exception::format(ErrorKind::Limit, "studio model: too many %s (%lld)", what, v);
}

// Reads a (count, offset) pair at header position `at` and checks the array fits the file.
// Counts above `maxCount` are refused as a broken limit before their array is looked at.
ByteReader arrayAt(ByteReader& file, size_t at, size_t elem, const char* what, int32_t& count,
                   int32_t maxCount = INT32_MAX)
{
    ByteReader h = file.sub(at, 8);
    count = h.i32();
    int32_t offset = h.i32();
    if (!h.ok())
        bad("header");
    if (count < 0)
        bad(what, count);
    if (count > maxCount)
        limit(what, count);
    if (count == 0)
        return ByteReader(file.data(), 0);
    if (offset < 0)
        bad(what, offset);
    ByteReader r = file.array(size_t(offset), size_t(count), elem);
    if (!r.ok())
        bad(what, offset);
    return r;
}

void checkIdentity(ByteReader& r, const char* id)
{
    if (r.size() < 244)
        bad("header size", static_cast<long long>(r.size()));
    char got[4];
    r.take(got, 4);
    if (std::memcmp(got, id, 4) != 0)
        bad("identifier");
    int32_t version = r.i32();
    if (version != 10)
        bad("version", version);
}

bool finite3(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Vec3f readVec(ByteReader& r)
{
    Vec3f v;
    v.x = r.f32();
    v.y = r.f32();
    v.z = r.f32();
    return v;
}

void parseTextures(StudioData& d, ByteReader file)
{
    int32_t count = 0;
    ByteReader recs = arrayAt(file, 180, 80, "texture array", count, kMaxTextures);
    if (count > kMaxTextures)
        limit("textures", count);
    d.textures.clear();
    for (int i = 0; i < count; ++i) {
        StudioTexture t;
        t.name = recs.fixedText(64);
        t.flags = recs.i32();
        t.width = recs.i32();
        t.height = recs.i32();
        int32_t px = recs.i32();
        if (t.width <= 0 || t.height <= 0)
            bad("texture size", t.width);
        if (px < 0 || !ByteReader::rangeFits(size_t(px), size_t(t.width) * size_t(t.height) + 768, file.size()))
            bad("texture pixels", px);
        t.pixelOffset = uint32_t(px);
        d.textures.push_back(t);
    }
    ByteReader h = file.sub(192, 12);
    int32_t refs = h.i32(), families = h.i32(), skinAt = h.i32();
    if (refs < 0 || families < 0)
        bad("skin table", refs);
    d.skinRefs = refs;
    d.skinFamilies = families;
    d.skinTable.clear();
    if (refs > 0 && families > 0) {
        ByteReader st = file.array(size_t(skinAt < 0 ? -1 : skinAt), size_t(refs) * size_t(families), 2);
        if (skinAt < 0 || !st.ok())
            bad("skin table", skinAt);
        d.skinTable.resize(size_t(refs) * size_t(families));
        for (auto& e : d.skinTable) {
            e = st.i16();
            if (e < 0 || e >= count)
                bad("skin texture index", e);
        }
    }
}

// Frames covered by the chain of runs starting at each offset, memoised so that channels sharing runs
// cost nothing more; runs advance strictly, so the walk ends.
class RunCoverage {
public:
    explicit RunCoverage(const std::vector<uint8_t>& f) : f_(f) {}
    int64_t at(size_t start)
    {
        std::vector<size_t> path;
        int64_t tail = 0;
        size_t r = start;
        for (;;) {
            auto it = memo_.find(r);
            if (it != memo_.end()) {
                tail = it->second;
                break;
            }
            if (r + 2 > f_.size())
                break;
            const unsigned valid = f_[r], total = f_[r + 1];
            if (valid == 0 || total == 0 || r + 2 + 2 * size_t(valid) > f_.size())
                break;
            path.push_back(r);
            r += 2 + 2 * size_t(valid);
        }
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            tail = std::min<int64_t>(tail + f_[*it + 1], int64_t(1) << 40);
            memo_[*it] = tail;
        }
        return path.empty() ? tail : memo_[start];
    }

private:
    const std::vector<uint8_t>& f_;
    std::unordered_map<size_t, int64_t> memo_;
};

} // namespace

std::shared_ptr<StudioData> parseStudioModel(const uint8_t* data, size_t size)
{
    auto d = std::make_shared<StudioData>();
    d->file.assign(data, data + size);
    ByteReader file(d->file.data(), d->file.size());
    ByteReader id = file;
    checkIdentity(id, "IDST");
    ByteReader eye = file.sub(76, 12);
    d->eye = readVec(eye);
    if (!finite3(d->eye))
        bad("eye position");

    int32_t n = 0;
    ByteReader r = arrayAt(file, 140, 112, "bone array", n, kMaxBones);
    if (n > kMaxBones)
        limit("bones", n);
    d->bones.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        StudioBone& b = d->bones[size_t(i)];
        b.name = r.fixedText(32);
        b.parent = r.i32();
        r.skip(4);
        for (int& c : b.controller)
            c = r.i32();
        for (float& v : b.value)
            v = r.f32();
        for (float& s : b.scale)
            s = r.f32();
        // Parents come first, so walks up the skeleton end and transforms are ready when needed.
        if (b.parent < -1 || b.parent >= i)
            bad("bone parent", b.parent);
        for (int c = 0; c < 6; ++c)
            if (!std::isfinite(b.value[c]) || !std::isfinite(b.scale[c]))
                bad("bone value", i);
    }

    r = arrayAt(file, 148, 24, "controller array", n, kMaxControllers);
    if (n > kMaxControllers)
        limit("controllers", n);
    for (int i = 0; i < n; ++i) {
        StudioController c;
        c.bone = r.i32();
        c.type = r.i32();
        c.start = r.f32();
        c.end = r.f32();
        r.skip(4);
        c.index = r.i32();
        if (c.bone < -1 || c.bone >= int(d->bones.size()))
            bad("controller bone", c.bone);
        if (c.index < 0 || c.index > 4)
            bad("controller index", c.index);
        if (!std::isfinite(c.start) || !std::isfinite(c.end))
            bad("controller range", i);
        d->controllers.push_back(c);
    }
    for (const StudioBone& b : d->bones)
        for (int c : b.controller)
            if (c < -1 || c >= int(d->controllers.size()))
                bad("bone controller", c);

    r = arrayAt(file, 156, 32, "hit-box array", n, kMaxHitBoxes);
    if (n > kMaxHitBoxes)
        limit("hit boxes", n);
    for (int i = 0; i < n; ++i) {
        StudioHitBox h;
        h.bone = r.i32();
        h.group = r.i32();
        h.min = readVec(r);
        h.max = readVec(r);
        if (h.bone < 0 || h.bone >= int(d->bones.size()))
            bad("hit-box bone", h.bone);
        if (!finite3(h.min) || !finite3(h.max))
            bad("hit-box corner", i);
        d->hitBoxes.push_back(h);
    }

    int32_t groups = 0;
    ByteReader gr = arrayAt(file, 172, 104, "sequence-group array", groups, kMaxGroups);
    if (groups > kMaxGroups)
        limit("sequence groups", groups);
    if (groups < 1)
        bad("sequence-group count", groups);
    gr.skip(100);
    if (gr.i32() != 0)
        bad("group 0 data offset"); // animation offsets of group 0 are taken from the file's start
    d->groups.resize(size_t(groups));

    r = arrayAt(file, 164, 176, "sequence array", n);
    if (n < 1)
        bad("sequence count", n); // every pose samples a sequence
    for (int i = 0; i < n; ++i) {
        ByteReader s = r.sub(size_t(i) * 176, 176);
        StudioSequence q;
        q.label = s.fixedText(32);
        q.fps = s.f32();
        s.seek(56);
        q.frames = s.i32();
        s.seek(68);
        q.motionType = s.i32();
        q.motionBone = s.i32();
        s.seek(120);
        q.blends = s.i32();
        q.animOffset = s.u32();
        q.blendType[0] = s.i32();
        q.blendType[1] = s.i32();
        q.blendStart[0] = s.f32();
        q.blendStart[1] = s.f32();
        q.blendEnd[0] = s.f32();
        q.blendEnd[1] = s.f32();
        s.seek(156);
        q.group = s.i32();
        if (!(q.fps > 0) || !std::isfinite(q.fps))
            bad("frame rate", i);
        if (q.frames < 1)
            bad("frame count", q.frames);
        if (q.blends < 1 || q.blends > kMaxBlends)
            bad("blend count", q.blends);
        if (q.group < 0 || q.group >= groups)
            bad("sequence group", q.group);
        if ((q.motionType & 7) && (q.motionBone < 0 || q.motionBone >= int(d->bones.size())))
            bad("motion bone", q.motionBone);
        for (int a = 0; a < 2; ++a)
            if (!std::isfinite(q.blendStart[a]) || !std::isfinite(q.blendEnd[a]))
                bad("blend range", i);
        d->sequences.push_back(q);
    }

    ByteReader th = file.sub(180, 4);
    if (th.i32() != 0)
        parseTextures(*d, file);
    else
        d->separateTextures = true;

    r = arrayAt(file, 204, 76, "body-part array", n);
    std::unordered_map<uint32_t, std::pair<int, int>> commandMemo; // offset -> highest vertex, normal + 1
    for (int p = 0; p < n; ++p) {
        ByteReader bp = r.sub(size_t(p) * 76 + 64, 12);
        StudioBodyPart part;
        int32_t subCount = bp.i32();
        part.base = bp.i32();
        int32_t subAt = bp.i32();
        if (part.base < 1)
            bad("body-part base", part.base);
        if (subCount < 1)
            bad("submodel count", subCount);
        ByteReader subs = file.array(size_t(subAt < 0 ? -1 : subAt), size_t(subCount), 112);
        if (subAt < 0 || !subs.ok())
            bad("submodel array", subAt);
        for (int s = 0; s < subCount; ++s) {
            ByteReader sr = subs.sub(size_t(s) * 112 + 72, 40);
            StudioSubmodel sm;
            int32_t meshCount = sr.i32(), meshAt = sr.i32(), vertCount = sr.i32(), vertBoneAt = sr.i32(),
                    vertAt = sr.i32(), normCount = sr.i32(), normBoneAt = sr.i32(), normAt = sr.i32();
            if (vertCount < 0 || normCount < 0 || meshCount < 0)
                bad("submodel count", s);
            if (vertCount > kMaxVerts)
                limit("vertices", vertCount);
            if (normCount > kMaxVerts)
                limit("normals", normCount);
            auto arr = [&](int32_t at, int32_t cnt, size_t elem, const char* what) {
                if (cnt == 0)
                    return ByteReader(file.data(), 0);
                ByteReader a = file.array(size_t(at < 0 ? -1 : at), size_t(cnt), elem);
                if (at < 0 || !a.ok())
                    bad(what, at);
                return a;
            };
            ByteReader vb = arr(vertBoneAt, vertCount, 1, "vertex bones");
            ByteReader va = arr(vertAt, vertCount, 12, "vertices");
            ByteReader nb = arr(normBoneAt, normCount, 1, "normal bones");
            ByteReader na = arr(normAt, normCount, 12, "normals");
            for (int v = 0; v < vertCount; ++v) {
                uint8_t bone = vb.u8();
                if (bone >= d->bones.size())
                    bad("vertex bone", bone);
                sm.vertBone.push_back(bone);
                sm.verts.push_back(readVec(va));
                if (!finite3(sm.verts.back()))
                    bad("vertex", v);
            }
            for (int v = 0; v < normCount; ++v) {
                uint8_t bone = nb.u8();
                if (bone >= d->bones.size())
                    bad("normal bone", bone);
                sm.normBone.push_back(bone);
                sm.norms.push_back(readVec(na));
                if (!finite3(sm.norms.back()))
                    bad("normal", v);
            }
            ByteReader ma = arr(meshAt, meshCount, 20, "mesh array");
            int normalsUsed = 0;
            for (int k = 0; k < meshCount; ++k) {
                StudioMesh mesh;
                ma.skip(4);
                int32_t cmdAt = ma.i32();
                mesh.skinRef = ma.i32();
                mesh.normalCount = ma.i32();
                ma.skip(4);
                if (mesh.skinRef < 0)
                    bad("mesh skin reference", mesh.skinRef);
                if (mesh.normalCount < 0 || mesh.normalCount > normCount - normalsUsed)
                    bad("mesh normal count", mesh.normalCount);
                normalsUsed += mesh.normalCount;
                if (cmdAt < 0)
                    bad("triangle commands", cmdAt);
                mesh.commandOffset = uint32_t(cmdAt);
                auto it = commandMemo.find(mesh.commandOffset);
                if (it == commandMemo.end()) {
                    int maxV = 0, maxN = 0;
                    ByteReader c = file.sub(size_t(cmdAt), file.size() - std::min(file.size(), size_t(cmdAt)));
                    if (!c.ok())
                        bad("triangle commands", cmdAt);
                    for (;;) {
                        int16_t count = c.i16();
                        if (!c.ok())
                            bad("triangle commands end", cmdAt);
                        if (count == 0)
                            break;
                        int k2 = count < 0 ? -int(count) : int(count);
                        if (k2 < 3)
                            bad("triangle command length", count);
                        for (int v = 0; v < k2; ++v) {
                            int16_t vi = c.i16(), ni = c.i16();
                            c.skip(4);
                            if (vi < 0 || ni < 0)
                                bad("triangle index", std::min(vi, ni));
                            maxV = std::max(maxV, vi + 1);
                            maxN = std::max(maxN, ni + 1);
                        }
                    }
                    it = commandMemo.emplace(mesh.commandOffset, std::make_pair(maxV, maxN)).first;
                }
                if (it->second.first > vertCount)
                    bad("triangle vertex index", it->second.first - 1);
                if (it->second.second > normCount)
                    bad("triangle normal index", it->second.second - 1);
                sm.meshes.push_back(mesh);
            }
            part.submodels.push_back(std::move(sm));
        }
        d->bodyParts.push_back(std::move(part));
    }

    r = arrayAt(file, 212, 88, "attachment array", n);
    for (int i = 0; i < n; ++i) {
        ByteReader a = r.sub(size_t(i) * 88 + 36, 16);
        StudioAttachment at;
        at.bone = a.i32();
        at.pos = readVec(a);
        if (at.bone < 0 || at.bone >= int(d->bones.size()))
            bad("attachment bone", at.bone);
        if (!finite3(at.pos))
            bad("attachment position", i);
        d->attachments.push_back(at);
    }
    if (!d->separateTextures && groups == 1)
        finishChecks(*d);
    return d;
}

void attachTextureFile(StudioData& d, const uint8_t* data, size_t size)
{
    d.textureFile.assign(data, data + size);
    ByteReader file(d.textureFile.data(), d.textureFile.size());
    ByteReader id = file;
    checkIdentity(id, "IDST");
    parseTextures(d, file);
    if (d.textures.empty())
        bad("texture file without textures");
}

void attachGroupFile(StudioData& d, int group, const uint8_t* data, size_t size)
{
    if (group < 1 || group >= int(d.groups.size()))
        bad("sequence group", group);
    ByteReader r(data, size);
    if (size < 8)
        bad("group file size", static_cast<long long>(size));
    char id[4];
    r.take(id, 4);
    if (std::memcmp(id, "IDSQ", 4) != 0)
        bad("group file identifier");
    if (r.i32() != 10)
        bad("group file version");
    d.groups[size_t(group)].assign(data, data + size);
}

void finishChecks(const StudioData& d)
{
    for (const StudioBodyPart& p : d.bodyParts)
        for (const StudioSubmodel& s : p.submodels)
            for (const StudioMesh& m : s.meshes)
                if (m.skinRef >= d.skinRefs || d.skinFamilies < 1)
                    bad("mesh skin reference", m.skinRef);
    checkAnimations(d);
}

void checkAnimations(const StudioData& d)
{
    std::vector<RunCoverage> coverage;
    coverage.reserve(d.groups.size());
    for (size_t g = 0; g < d.groups.size(); ++g)
        coverage.emplace_back(d.groupFile(int(g)));
    const size_t nb = d.bones.size();
    for (const StudioSequence& q : d.sequences) {
        const std::vector<uint8_t>& f = d.groupFile(q.group);
        if (q.group > 0 && f.empty())
            bad("missing group file", q.group);
        const size_t records = size_t(q.blends) * nb;
        if (!ByteReader::rangeFits(q.animOffset, records * 12, f.size()))
            bad("animation offset", q.animOffset);
        for (size_t rec = 0; rec < records; ++rec) {
            const size_t at = q.animOffset + rec * 12;
            for (int c = 0; c < 6; ++c) {
                uint16_t off = uint16_t(f[at + 2 * c] | (f[at + 2 * c + 1] << 8));
                if (off == 0)
                    continue;
                if (coverage[size_t(q.group)].at(at + off) < q.frames)
                    bad("animation runs", static_cast<long long>(at + off));
            }
        }
    }
}

std::shared_ptr<StudioData> parseStudioFiles(const std::vector<const std::vector<uint8_t>*>& files)
{
    if (files.empty() || !files[0])
        bad("no main file");
    auto d = parseStudioModel(files[0]->data(), files[0]->size());
    size_t next = 1;
    if (d->separateTextures) {
        if (next >= files.size() || !files[next])
            throw basic_exception(ErrorKind::MissingFile, "studio model: texture file missing");
        attachTextureFile(*d, files[next]->data(), files[next]->size());
        ++next;
    }
    for (int g = 1; g < int(d->groups.size()); ++g, ++next) {
        if (next >= files.size() || !files[next])
            throw basic_exception(ErrorKind::MissingFile, "studio model: group file missing");
        attachGroupFile(*d, g, files[next]->data(), files[next]->size());
    }
    if (d->separateTextures || d->groups.size() > 1)
        finishChecks(*d);
    return d;
}
