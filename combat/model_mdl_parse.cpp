// Checking and decoding of studio model files: every count, offset and index is checked once here, so
// posing and drawing can trust what they read. Work and memory stay proportional to the file's size.
#include "combat/model_mdl.h"

#include "core/exceptions.h"
#include "platform/core/byte_reader.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <unordered_map>

namespace {

// Throws a format error naming the bad field and one offending value; callers with no useful value
// leave it at 0.
[[noreturn]] void bad(const char* what, long long v = 0)
{
    throw basic_exception::format(ErrorKind::Format, "studio model: bad %s (%lld)", what, v);
}
// Raised instead of bad() when a count passes a cap, so a file that is well formed but too big is
// told apart from a malformed one by its ErrorKind.
[[noreturn]] void limit(const char* what, long long v)
{
    throw basic_exception::format(ErrorKind::Limit, "studio model: too many %s (%lld)", what, v);
}

// Bytes of triangle commands one frame's draw may walk, per byte of the file: each mesh drawn walks its
// own chain, so a file whose meshes do not overlap walks at most its own size.
constexpr uint64_t kDrawWalkPerFileByte = 4;

// Reads a (count, offset) pair at header position `at` and checks the array fits the file.
// Counts above `maxCount` are refused as a broken limit before their array is looked at.
ByteReader arrayAt(ByteReader& file, size_t at, size_t elem, const char* what, int32_t& count,
                   int32_t maxCount = INT32_MAX)
{
    // The pair is read through its own 8-byte slice, so a header too short for it shows up in
    // h.ok() rather than as a stray read.
    ByteReader h = file.sub(at, 8);
    count = h.i32();
    int32_t offset = h.i32();
    if (!h.ok())
        bad("header");
    // Order matters: a negative count is a format error, a huge one a limit error, and only then
    // is the offset looked at.
    if (count < 0)
        bad(what, count);
    if (count > maxCount)
        limit(what, count);
    // An empty array is accepted whatever its offset holds, and the empty reader means loops over
    // `count` never read from it.
    if (count == 0)
        return ByteReader(file.data(), 0);
    if (offset < 0)
        bad(what, offset);
    // array() must find count times elem bytes from offset inside the file; e.g. 3 bones of 112
    // bytes at offset 244 need the file to reach byte 580.
    ByteReader r = file.array(size_t(offset), size_t(count), elem);
    if (!r.ok())
        bad(what, offset);
    return r;
}

// Advances `r` past the identifier and version, which is why callers hand it a copy of their file
// reader.
void checkIdentity(ByteReader& r, const char* id)
{
    // 244 bytes reach past every fixed header field this file reads by position, the last being
    // the attachment pair at 212, so later sub() calls on the header stay inside it.
    if (r.size() < 244)
        bad("header size", static_cast<long long>(r.size()));
    char got[4];
    r.take(got, 4);
    if (std::memcmp(got, id, 4) != 0)
        bad("identifier");
    // Only version 10 is accepted.
    int32_t version = r.i32();
    if (version != 10)
        bad("version", version);
}

// Rejects NaN and both infinities in any coordinate.
bool finite3(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Vec3f readVec(ByteReader& r)
{
    Vec3f v;
    v.x = r.f32();
    v.y = r.f32();
    v.z = r.f32();
    return v;
}

// Serves both the main file and a separate texture file; it replaces any textures and skin table
// read before.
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
        // The pixel block, width times height plus 768 more bytes, must fit in this file from px;
        // e.g. a 64 by 64 texture needs 4864 bytes. The product is taken in size_t, so two
        // positive int32 sizes cannot overflow it.
        if (px < 0 || !ByteReader::rangeFits(size_t(px), size_t(t.width) * size_t(t.height) + 768, file.size()))
            bad("texture pixels", px);
        t.pixelOffset = uint32_t(px);
        d.textures.push_back(t);
    }
    // The skin table header follows: references per family, number of families, then the table's
    // offset.
    ByteReader h = file.sub(192, 12);
    int32_t refs = h.i32(), families = h.i32(), skinAt = h.i32();
    if (refs < 0 || families < 0)
        bad("skin table", refs);
    d.skinRefs = refs;
    d.skinFamilies = families;
    d.skinTable.clear();
    if (refs > 0 && families > 0) {
        // A negative offset is turned into size_t(-1) so array() fails, and the check below then
        // reports the real value.
        ByteReader st = file.array(size_t(skinAt < 0 ? -1 : skinAt), size_t(refs) * size_t(families), 2);
        if (skinAt < 0 || !st.ok())
            bad("skin table", skinAt);
        d.skinTable.resize(size_t(refs) * size_t(families));
        // Each entry is a 16-bit texture index that must name a texture of this same file; e.g. 3
        // references in 2 families give 6 entries, 12 bytes.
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
    // Walks runs from `start`: each run is a byte of valid entries, a byte of total frames, then
    // two bytes per valid entry. The walk stops at a remembered offset, at a run that would leave
    // the data, or at a zero count, and each run passed is then given its own total plus
    // everything after it.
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
            // A chain that runs off the data just ends there; its coverage is what was summed so
            // far, so too short a chain fails the caller's frame check.
            if (r + 2 > f_.size())
                break;
            const unsigned valid = f_[r], total = f_[r + 1];
            if (valid == 0 || total == 0 || r + 2 + 2 * size_t(valid) > f_.size())
                break;
            path.push_back(r);
            r += 2 + 2 * size_t(valid);
        }
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            // Totals are summed from the far end back; e.g. runs at 100 (total 5) and 106 (total
            // 3) give 3 for 106 and 8 for 100. The cap at 2 to the 40 keeps a long chain from
            // overflowing.
            tail = std::min<int64_t>(tail + f_[*it + 1], int64_t(1) << 40);
            memo_[*it] = tail;
        }
        // With nothing walked, `start` was either remembered already or ends at once, and tail
        // holds its remembered value or 0.
        return path.empty() ? tail : memo_[start];
    }

private:
    // A reference: the byte vector must outlive this object.
    const std::vector<uint8_t>& f_;
    std::unordered_map<size_t, int64_t> memo_;
};


// Bone records are 112 bytes; only the fields below are kept.
void parseBones(StudioData& d, ByteReader& file)
{
    int32_t n = 0;
    ByteReader r = arrayAt(file, 140, 112, "bone array", n, kMaxBones);
    if (n > kMaxBones)
        limit("bones", n);
    d.bones.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        StudioBone& b = d.bones[size_t(i)];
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
        // Six values and six scales per bone, all required finite so posing never works with NaN
        // or infinity.
        for (int c = 0; c < 6; ++c)
            if (!std::isfinite(b.value[c]) || !std::isfinite(b.scale[c]))
                bad("bone value", i);
    }
}

// Needs parseBones first: the controller's bone and the bones' controller slots are each checked
// against the other table.
void parseControllers(StudioData& d, ByteReader& file)
{
    int32_t n = 0;
    ByteReader r = arrayAt(file, 148, 24, "controller array", n, kMaxControllers);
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
        if (c.bone < -1 || c.bone >= int(d.bones.size()))
            bad("controller bone", c.bone);
        // The index must lie in 0..4.
        if (c.index < 0 || c.index > 4)
            bad("controller index", c.index);
        if (!std::isfinite(c.start) || !std::isfinite(c.end))
            bad("controller range", i);
        d.controllers.push_back(c);
    }
    // Bones are parsed before any controller exists, so their controller slots are checked here,
    // each being -1 or an index into the table just read.
    for (const StudioBone& b : d.bones)
        for (int c : b.controller)
            if (c < -1 || c >= int(d.controllers.size()))
                bad("bone controller", c);
}

// Unlike controllers, a hit box must name a real bone; -1 is refused.
void parseHitBoxes(StudioData& d, ByteReader& file)
{
    int32_t n = 0;
    ByteReader r = arrayAt(file, 156, 32, "hit-box array", n, kMaxHitBoxes);
    if (n > kMaxHitBoxes)
        limit("hit boxes", n);
    for (int i = 0; i < n; ++i) {
        StudioHitBox h;
        h.bone = r.i32();
        h.group = r.i32();
        h.min = readVec(r);
        h.max = readVec(r);
        if (h.bone < 0 || h.bone >= int(d.bones.size()))
            bad("hit-box bone", h.bone);
        if (!finite3(h.min) || !finite3(h.max))
            bad("hit-box corner", i);
        d.hitBoxes.push_back(h);
    }
}

// Sizes the group table; group 0 is the main file itself.
void parseSequenceGroups(StudioData& d, ByteReader& file)
{
    int32_t groups = 0;
    ByteReader gr = arrayAt(file, 172, 104, "sequence-group array", groups, kMaxGroups);
    if (groups > kMaxGroups)
        limit("sequence groups", groups);
    // The main file counts as group 0, so at least one group is needed.
    if (groups < 1)
        bad("sequence-group count", groups);
    gr.skip(100);
    if (gr.i32() != 0)
        bad("group 0 data offset"); // animation offsets of group 0 are taken from the file's start
    // Slot 0 stays empty; attachGroupFile fills slots 1 and up.
    d.groups.resize(size_t(groups));
}

// `s` is this record's own 176-byte slice, so seek() positions are record-relative; groups and
// bones must already be parsed for the checks below.
StudioSequence readSequence(ByteReader s, int i, const StudioData& d)
{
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
    // Written as !(fps > 0) so a NaN rate is refused too.
    if (!(q.fps > 0) || !std::isfinite(q.fps))
        bad("frame rate", i);
    if (q.frames < 1)
        bad("frame count", q.frames);
    if (q.blends < 1 || q.blends > kMaxBlends)
        bad("blend count", q.blends);
    if (q.group < 0 || q.group >= int(d.groups.size()))
        bad("sequence group", q.group);
    // When any of the low three motion bits is set, the motion bone must exist.
    if ((q.motionType & 7) && (q.motionBone < 0 || q.motionBone >= int(d.bones.size())))
        bad("motion bone", q.motionBone);
    for (int a = 0; a < 2; ++a)
        if (!std::isfinite(q.blendStart[a]) || !std::isfinite(q.blendEnd[a]))
            bad("blend range", i);
    return q;
}

void parseSequences(StudioData& d, ByteReader& file)
{
    int32_t n = 0;
    ByteReader r = arrayAt(file, 164, 176, "sequence array", n);
    if (n < 1)
        bad("sequence count", n); // every pose samples a sequence
    // Each record is read through a 176-byte slice of its own, so a short read in one cannot drift
    // into the next.
    for (int i = 0; i < n; ++i)
        d.sequences.push_back(readSequence(r.sub(size_t(i) * 176, 176), i, d));
}

void parseAttachments(StudioData& d, ByteReader& file)
{
    int32_t n = 0;
    ByteReader r = arrayAt(file, 212, 88, "attachment array", n);
    for (int i = 0; i < n; ++i) {
        // Only the 16 bytes at offset 36 of each 88-byte record are used: the bone index, then the
        // position.
        ByteReader a = r.sub(size_t(i) * 88 + 36, 16);
        StudioAttachment at;
        at.bone = a.i32();
        at.pos = readVec(a);
        if (at.bone < 0 || at.bone >= int(d.bones.size()))
            bad("attachment bone", at.bone);
        if (!finite3(at.pos))
            bad("attachment position", i);
        d.attachments.push_back(at);
    }
}

// What one triangle-command chain asks of its submodel, from a start to the chain's terminating zero.
struct ChainFacts {
    int maxVertex = 0, maxNormal = 0; // highest index + 1
    uint64_t bytes = 0;               // read by a walk of the chain (a draw reads as many)
};

// The triangle-command chains of a file, each strip read at most once: facts are remembered for every
// strip start a walk passes, so meshes starting anywhere along one chain share its walk. A crafted file
// whose strips overlap out of step can still make distinct starts re-read the same bytes: the reads are
// counted and refused past a few times the file.
class CommandChains {
public:
    explicit CommandChains(const StudioData& d) : f_(d.file), budget_(2 * uint64_t(d.file.size()) + 65536) {}

    // Gives the facts of the chain starting at `start`, walking only until it meets a start
    // already remembered.
    ChainFacts at(uint32_t start)
    {
        if (start > f_.size())
            bad("triangle commands", start);
        path_.clear();
        ChainFacts tail;
        size_t r = start;
        for (;;) {
            auto it = memo_.find(uint32_t(r));
            if (it != memo_.end()) {
                tail = it->second;
                break;
            }
            // Each strip count must itself fit in the file, so a chain without its terminating
            // zero fails here.
            if (r + 2 > f_.size())
                bad("triangle commands end", start);
            const int16_t count = at16(r);
            read(2);
            // A zero count ends the chain and costs its own 2 bytes.
            if (count == 0) {
                tail.bytes = 2;
                break;
            }
            // The sign picks the kind of strip; the magnitude is the vertex count, widened through
            // int so -32768 gives 32768.
            const size_t k = count < 0 ? size_t(-int(count)) : size_t(count);
            if (k < 3)
                bad("triangle command length", count);
            // Each strip vertex is 8 bytes whose first two 16-bit words are the vertex and normal
            // indexes.
            if (r + 2 + 8 * k > f_.size())
                bad("triangle commands end", start);
            read(8 * k);
            Step step{uint32_t(r), 0, 0, 2 + 8 * k};
            for (size_t v = 0; v < k; ++v) {
                const int16_t vi = at16(r + 2 + 8 * v), ni = at16(r + 4 + 8 * v);
                if (vi < 0 || ni < 0)
                    bad("triangle index", std::min(vi, ni));
                if (vi >= kMaxVerts)
                    bad("triangle vertex index", vi);
                if (ni >= kMaxVerts)
                    bad("triangle normal index", ni);
                // Stored one past the index, so a chain fits a submodel exactly when the result is
                // at most its count.
                step.maxVertex = std::max(step.maxVertex, vi + 1);
                step.maxNormal = std::max(step.maxNormal, ni + 1);
            }
            path_.push_back(step);
            r += step.bytes;
        }
        // Back-fill: each strip start passed gets the maximums of itself and everything after, and
        // the bytes from it to the end; e.g. one 3-vertex strip (26 bytes) before the zero gives
        // 28 bytes.
        for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
            tail.maxVertex = std::max(tail.maxVertex, it->maxVertex);
            tail.maxNormal = std::max(tail.maxNormal, it->maxNormal);
            tail.bytes += it->bytes;
            memo_[it->at] = tail;
        }
        return tail;
    }
    uint64_t bytesRead() const { return read_; }

private:
    struct Step {
        uint32_t at;
        int maxVertex, maxNormal;
        uint64_t bytes;
    };
    // Little-endian 16-bit read; callers have already checked both bytes lie in the file.
    int16_t at16(size_t at) const { return int16_t(f_[at] | (f_[at + 1] << 8)); }
    // Every byte read counts against a budget of twice the file plus 65536, so re-reads from
    // overlapping starts stay bounded.
    void read(uint64_t n)
    {
        read_ += n;
        if (read_ > budget_)
            limit("triangle-command bytes read", static_cast<long long>(read_));
    }

    const std::vector<uint8_t>& f_;
    const uint64_t budget_;
    uint64_t read_ = 0;
    // Kept as a member so its storage is reused across calls.
    std::vector<Step> path_;
    std::unordered_map<uint32_t, ChainFacts> memo_;
};

// Checks a vertex or normal block once however many submodels share it: its bone indexes and values.
class BlockChecks {
public:
    BlockChecks(const StudioData& d, ByteReader& file) : d_(d), file_(file) {}

    // Gives the block's offsets; `normals` only changes the words of the errors.
    void check(int32_t at, int32_t boneAt, int32_t count, bool normals, uint32_t& outAt, uint32_t& outBoneAt)
    {
        // Offsets stay 0 for an empty block, whose offsets are not checked at all.
        outAt = outBoneAt = 0;
        if (count == 0)
            return;
        // Both arrays are bounds-checked on every call, but their contents only once per (offset,
        // bone offset, count) triple; e.g. two submodels sharing one vertex block pay for the loop
        // once.
        ByteReader bones = array(boneAt, count, 1, normals ? "normal bones" : "vertex bones");
        ByteReader values = array(at, count, 12, normals ? "normals" : "vertices");
        outAt = uint32_t(at);
        outBoneAt = uint32_t(boneAt);
        if (!checked_.insert({uint32_t(at), uint32_t(boneAt), uint32_t(count)}).second)
            return;
        for (int v = 0; v < count; ++v) {
            // Each element has one byte of bone index, which must name a parsed bone, and a
            // 12-byte vector that must be finite.
            uint8_t bone = bones.u8();
            if (bone >= d_.bones.size())
                bad(normals ? "normal bone" : "vertex bone", bone);
            if (!finite3(readVec(values)))
                bad(normals ? "normal" : "vertex", v);
        }
    }

    ByteReader array(int32_t at, int32_t count, size_t elem, const char* what)
    {
        if (count == 0)
            return ByteReader(file_.data(), 0);
        // A negative offset becomes size_t(-1) so the read fails, and the error still reports the
        // real offset.
        ByteReader a = file_.array(size_t(at < 0 ? -1 : at), size_t(count), elem);
        if (at < 0 || !a.ok())
            bad(what, at);
        return a;
    }

private:
    const StudioData& d_;
    ByteReader& file_;
    std::set<std::array<uint32_t, 3>> checked_;
};

// One submodel record: its vertex and normal blocks, then its meshes and the chains they draw. Gives the
// bytes a draw of this submodel walks.
uint64_t parseSubmodel(ByteReader sr, BlockChecks& blocks, CommandChains& chains, int s, StudioSubmodel& sm)
{
    // The 40-byte slice starts with these eight words, counts paired with offsets.
    int32_t meshCount = sr.i32(), meshAt = sr.i32(), vertCount = sr.i32(), vertBoneAt = sr.i32(),
            vertAt = sr.i32(), normCount = sr.i32(), normBoneAt = sr.i32(), normAt = sr.i32();
    if (vertCount < 0 || normCount < 0 || meshCount < 0)
        bad("submodel count", s);
    if (vertCount > kMaxVerts)
        limit("vertices", vertCount);
    if (normCount > kMaxVerts)
        limit("normals", normCount);
    blocks.check(vertAt, vertBoneAt, vertCount, false, sm.vertAt, sm.vertBoneAt);
    blocks.check(normAt, normBoneAt, normCount, true, sm.normAt, sm.normBoneAt);
    sm.vertCount = vertCount;
    sm.normCount = normCount;
    ByteReader ma = blocks.array(meshAt, meshCount, 20, "mesh array");
    int normalsUsed = 0;
    uint64_t drawn = 0;
    sm.meshes.reserve(size_t(meshCount));
    for (int k = 0; k < meshCount; ++k) {
        StudioMesh mesh;
        ma.skip(4);
        int32_t cmdAt = ma.i32();
        mesh.skinRef = ma.i32();
        mesh.normalCount = ma.i32();
        ma.skip(4);
        // Only the sign is checked here; skinRef is compared with the skin table in finishChecks,
        // once any separate texture file is attached.
        if (mesh.skinRef < 0)
            bad("mesh skin reference", mesh.skinRef);
        // The running total keeps all meshes' normal counts within the submodel's; e.g. with 10
        // normals, meshes asking 6 then 5 fail at the second, since only 4 remain.
        if (mesh.normalCount < 0 || mesh.normalCount > normCount - normalsUsed)
            bad("mesh normal count", mesh.normalCount);
        normalsUsed += mesh.normalCount;
        if (cmdAt < 0)
            bad("triangle commands", cmdAt);
        mesh.commandOffset = uint32_t(cmdAt);
        // A chain shared by several meshes is read once; its highest indexes must stay inside this
        // submodel's vertex and normal blocks.
        const ChainFacts c = chains.at(mesh.commandOffset);
        if (c.maxVertex > vertCount)
            bad("triangle vertex index", c.maxVertex - 1);
        if (c.maxNormal > normCount)
            bad("triangle normal index", c.maxNormal - 1);
        // Summed over all meshes, since a draw walks every mesh's chain even where chains overlap.
        drawn += c.bytes;
        sm.meshes.push_back(mesh);
    }
    return drawn;
}

// A frame draws one submodel of each body part, walking its meshes' chains: the walk over the costliest
// choice of every part is held to a few times the file, so meshes that start along one long chain in the
// same submodel cannot make each frame's draw grow with the square of the file.
void parseBodyParts(StudioData& d, ByteReader& file)
{
    int32_t n = 0;
    ByteReader r = arrayAt(file, 204, 76, "body-part array", n);
    // One BlockChecks and one CommandChains serve all parts, so blocks and chains shared across
    // parts are checked once.
    BlockChecks blocks(d, file);
    CommandChains chains(d);
    uint64_t drawWalk = 0;
    d.bodyParts.reserve(size_t(n));
    for (int p = 0; p < n; ++p) {
        // Only the 12 bytes at offset 64 of each 76-byte record are used.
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
        part.submodels.resize(size_t(subCount));
        // A frame draws one submodel per part, so only the costliest one adds to the per-frame
        // total.
        uint64_t costliest = 0;
        for (int s = 0; s < subCount; ++s)
            costliest = std::max(costliest, parseSubmodel(subs.sub(size_t(s) * 112 + 72, 40), blocks, chains, s,
                                                          part.submodels[size_t(s)]));
        drawWalk += costliest;
        // E.g. a 100000-byte file lets a frame walk 465536 bytes of triangle commands.
        if (drawWalk > kDrawWalkPerFileByte * uint64_t(d.file.size()) + 65536)
            limit("triangle-command bytes drawn per frame", static_cast<long long>(drawWalk));
        d.bodyParts.push_back(std::move(part));
    }
    d.commandBytesRead = chains.bytesRead();
}

} // namespace

std::shared_ptr<StudioData> parseStudioModel(const uint8_t* data, size_t size)
{
    // Copies the bytes into an owned vector kept by the model, so the caller's buffer may go away
    // afterwards.
    return parseStudioModel(std::vector<uint8_t>(data, data + size));
}

std::shared_ptr<StudioData> parseStudioModel(std::vector<uint8_t> bytes)
{
    auto d = std::make_shared<StudioData>();
    d->file = std::move(bytes);
    // Made after the move so it points into d->file, which the model keeps.
    ByteReader file(d->file.data(), d->file.size());
    // A copy, since checkIdentity advances the reader it is given.
    ByteReader id = file;
    checkIdentity(id, "IDST");
    ByteReader eye = file.sub(76, 12);
    d->eye = readVec(eye);
    if (!finite3(d->eye))
        bad("eye position");
    // The order matters: controllers, hit boxes, sequences and attachments check indexes against
    // bones, and sequences against groups.
    parseBones(*d, file);
    parseControllers(*d, file);
    parseHitBoxes(*d, file);
    parseSequenceGroups(*d, file);
    parseSequences(*d, file);
    ByteReader th = file.sub(180, 4);
    // A zero texture count in the main file means the textures come in a separate file.
    if (th.i32() != 0)
        parseTextures(*d, file);
    else
        d->separateTextures = true;
    parseBodyParts(*d, file);
    parseAttachments(*d, file);
    // Checks that need a texture file or group files wait for parseStudioFiles; a model needing
    // neither gets them here.
    if (!d->separateTextures && d->groups.size() == 1)
        finishChecks(*d);
    return d;
}

void attachTextureFile(StudioData& d, const uint8_t* data, size_t size)
{
    attachTextureFile(d, std::vector<uint8_t>(data, data + size));
}

void attachTextureFile(StudioData& d, std::vector<uint8_t> bytes)
{
    // The texture file's textures and skin table replace the main file's; a file with no textures
    // is refused.
    d.textureFile = std::move(bytes);
    ByteReader file(d.textureFile.data(), d.textureFile.size());
    ByteReader id = file;
    checkIdentity(id, "IDST");
    parseTextures(d, file);
    if (d.textures.empty())
        bad("texture file without textures");
}

void attachGroupFile(StudioData& d, int group, const uint8_t* data, size_t size)
{
    attachGroupFile(d, group, std::vector<uint8_t>(data, data + size));
}

void attachGroupFile(StudioData& d, int group, std::vector<uint8_t> bytes)
{
    // Group 0 is the main file, so only 1 through groups-1 can be attached.
    if (group < 1 || group >= int(d.groups.size()))
        bad("sequence group", group);
    ByteReader r(bytes.data(), bytes.size());
    if (bytes.size() < 8)
        bad("group file size", static_cast<long long>(bytes.size()));
    char id[4];
    r.take(id, 4);
    if (std::memcmp(id, "IDSQ", 4) != 0)
        bad("group file identifier");
    if (r.i32() != 10)
        bad("group file version");
    // The file is stored whole; its animation data is checked only by checkAnimations.
    d.groups[size_t(group)] = std::move(bytes);
}

// Must run once every file is attached, since skin references and animations may live outside the
// main file.
void finishChecks(const StudioData& d)
{
    // A mesh's skin reference must be below the references per family, and at least one family
    // must exist.
    for (const StudioBodyPart& p : d.bodyParts)
        for (const StudioSubmodel& s : p.submodels)
            for (const StudioMesh& m : s.meshes)
                if (m.skinRef >= d.skinRefs || d.skinFamilies < 1)
                    bad("mesh skin reference", m.skinRef);
    checkAnimations(d);
}

void checkAnimations(const StudioData& d)
{
    // One RunCoverage per group file, so its memo is shared by every sequence in that file.
    std::vector<RunCoverage> coverage;
    coverage.reserve(d.groups.size());
    for (size_t g = 0; g < d.groups.size(); ++g)
        coverage.emplace_back(d.groupFile(int(g)));
    const size_t nb = d.bones.size();
    for (const StudioSequence& q : d.sequences) {
        const std::vector<uint8_t>& f = d.groupFile(q.group);
        // A group other than 0 whose file is still empty here fails.
        if (q.group > 0 && f.empty())
            bad("missing group file", q.group);
        // One 12-byte record per blend per bone; e.g. 2 blends of 20 bones need 480 bytes from
        // animOffset.
        const size_t records = size_t(q.blends) * nb;
        if (!ByteReader::rangeFits(q.animOffset, records * 12, f.size()))
            bad("animation offset", q.animOffset);
        for (size_t rec = 0; rec < records; ++rec) {
            const size_t at = q.animOffset + rec * 12;
            for (int c = 0; c < 6; ++c) {
                // Six 16-bit offsets per record, each relative to the record's start; 0 means that
                // channel has no runs.
                uint16_t off = uint16_t(f[at + 2 * c] | (f[at + 2 * c + 1] << 8));
                if (off == 0)
                    continue;
                // A channel's runs must cover at least the sequence's frame count; e.g. a record
                // at 2000 with offset 40 walks runs from 2040.
                if (coverage[size_t(q.group)].at(at + off) < q.frames)
                    bad("animation runs", static_cast<long long>(at + off));
            }
        }
    }
}

std::shared_ptr<StudioData> parseStudioFiles(const std::vector<const std::vector<uint8_t>*>& files)
{
    // files[0] is the main file; after it come the texture file, only when the main file has no
    // textures, then one file per extra group in order.
    if (files.empty() || !files[0])
        bad("no main file");
    auto d = parseStudioModel(files[0]->data(), files[0]->size());
    size_t next = 1;
    if (d->separateTextures) {
        // Missing files raise ErrorKind::MissingFile rather than a format error.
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
    // Deferred checks run once all files are in; e.g. separate textures with 3 groups take 4
    // files: main, textures, group 1, group 2.
    if (d->separateTextures || d->groups.size() > 1)
        finishChecks(*d);
    return d;
}
