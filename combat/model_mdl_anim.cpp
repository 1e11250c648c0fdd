// Skeletal animation of Model_MDL: channel sampling, controllers, frame advance, bone classes, the
// two-layer pose of outfits, the plain pose, hit tests and attachments. No OpenGL here.
#include "combat/model_mdl.h"
#include "world/collision_hull.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDeg = kPi / 180.f;

// Reads a little-endian signed 16-bit value at byte offset at; the cast makes bytes 0xFE 0xFF read
// as -2.
int16_t at16(const std::vector<uint8_t>& f, size_t at) { return int16_t(f[at] | (f[at + 1] << 8)); }

// Stored value k (from 1) of the run at r, or of the next run's first value when k = valid + 2; a
// value past the file falls back to the run's last stored one.
int16_t runValue(const std::vector<uint8_t>& f, size_t r, unsigned k)
{
    // A run is a byte with its count of stored values, a byte with the number of frames it covers,
    // then the stored 16-bit values, so value k sits at r + 2k; value 1 is at r + 2.
    const size_t at = r + 2 * size_t(k);
    if (at + 2 <= f.size())
        return at16(f, at);
    // f[r] is the run's count of stored values, so this reads its last stored value.
    return at16(f, r + 2 * size_t(f[r]));
}

// Walks to the run holding frame f (the load checked the runs cover every frame of the sequence).
size_t findRun(const std::vector<uint8_t>& f, size_t r, int& frame)
{
    // Skips whole runs while the frame lies past the frames a run covers, taking those frames off;
    // a run is 2 header bytes plus two bytes per stored value. Example: runs covering 4 then 6
    // frames, frame 5: the first run is skipped and frame becomes 1. A run with no stored values
    // or the end of the file stops the walk.
    while (r + 2 <= f.size() && f[r + 1] <= frame && f[r] > 0) {
        frame -= f[r + 1];
        r += 2 + 2 * size_t(f[r]);
    }
    return r;
}

// Rotation by a radians about the Z axis through (px, py): the translation column is p - R·p, so
// that point maps to itself. Example: px = 1, py = 0, a = 90 degrees gives a translation of (1,
// -1), and (1, 0) stays at (1, 0).
Mat34 rotationZAbout(float a, float px, float py)
{
    Mat34 m;
    const float c = std::cos(a), s = std::sin(a);
    m.m[0][0] = c;
    m.m[0][1] = -s;
    m.m[0][3] = px - px * c + py * s;
    m.m[1][0] = s;
    m.m[1][1] = c;
    m.m[1][3] = py - px * s - py * c;
    return m;
}

// Same construction about the Y axis through (px, pz): the translation is p - R·p in the x and z
// rows, so that point stays fixed.
Mat34 rotationYAbout(float b, float px, float pz)
{
    Mat34 m;
    const float c = std::cos(b), s = std::sin(b);
    m.m[0][0] = c;
    m.m[0][2] = s;
    m.m[0][3] = px - px * c - pz * s;
    m.m[2][0] = -s;
    m.m[2][2] = c;
    m.m[2][3] = pz + px * s - pz * c;
    return m;
}

// Per-component tolerance of 0.001, compared on the radian angles of the rotation sampler.
bool anglesNearlyEqual(const float a[3], const float b[3])
{
    for (int i = 0; i < 3; ++i)
        if (std::fabs(a[i] - b[i]) > 0.001f)
            return false;
    return true;
}

} // namespace

// Builds a quaternion (x, y, z, w) from the half-angle sines and cosines of the three angles in
// radians; all zeros give (0, 0, 0, 1).
Quat eulerToQuat(float x, float y, float z)
{
    const float sx = std::sin(x / 2), cx = std::cos(x / 2), sy = std::sin(y / 2), cy = std::cos(y / 2),
                sz = std::sin(z / 2), cz = std::cos(z / 2);
    return {sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
            cx * cy * cz + sx * sy * sz};
}

// Spherical blend from p (t = 0) to q (t = 1). q and -q give the same rotation, so the sign of q
// nearer to p is taken first, and the blend goes the short way.
Quat quatBlend(Quat p, Quat q, float t)
{
    float a = 0, b = 0;
    const float pv[4] = {p.x, p.y, p.z, p.w}, qv[4] = {q.x, q.y, q.z, q.w};
    for (int i = 0; i < 4; ++i) {
        a += (pv[i] - qv[i]) * (pv[i] - qv[i]);
        b += (pv[i] + qv[i]) * (pv[i] + qv[i]);
    }
    // a is the squared distance from p to q and b the squared distance from p to -q.
    if (a > b)
        q = {-q.x, -q.y, -q.z, -q.w};
    const float c = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
    Quat r;
    if (1.0f + c > 0.00000001f) {
        float s0, s1;
        // For nearly equal quaternions sin(w) is close to zero, so plain linear weights replace
        // the division. Otherwise, at t = 0.5, both weights are sin(w/2)/sin(w).
        if (1.0f - c > 0.00000001f) {
            const float w = std::acos(c), sw = std::sin(w);
            s0 = std::sin((1 - t) * w) / sw;
            s1 = std::sin(t * w) / sw;
        } else {
            s0 = 1 - t;
            s1 = t;
        }
        r = {s0 * p.x + s1 * q.x, s0 * p.y + s1 * q.y, s0 * p.z + s1 * q.z, s0 * p.w + s1 * q.w};
    } else {
        // Opposite quaternions: blend towards a perpendicular one.
        const Quat perp{-p.y, p.x, -p.w, p.z};
        const float s0 = std::sin((1 - t) * kPi / 2), s1 = std::sin(t * kPi / 2);
        r = {s0 * p.x + s1 * perp.x, s0 * p.y + s1 * perp.y, s0 * p.z + s1 * perp.z, p.z};
    }
    return r;
}

// Fills only the 3x3 rotation of a unit quaternion and leaves the translation column as it was;
// the posing code writes that column afterwards.
void quatToMatrix3x4(const Quat& q, Mat34& o)
{
    o.m[0][0] = 1 - 2 * q.y * q.y - 2 * q.z * q.z;
    o.m[0][1] = 2 * q.x * q.y - 2 * q.w * q.z;
    o.m[0][2] = 2 * q.x * q.z + 2 * q.w * q.y;
    o.m[1][0] = 2 * q.x * q.y + 2 * q.w * q.z;
    o.m[1][1] = 1 - 2 * q.x * q.x - 2 * q.z * q.z;
    o.m[1][2] = 2 * q.y * q.z - 2 * q.w * q.x;
    o.m[2][0] = 2 * q.x * q.z - 2 * q.w * q.y;
    o.m[2][1] = 2 * q.y * q.z + 2 * q.w * q.x;
    o.m[2][2] = 1 - 2 * q.x * q.x - 2 * q.y * q.y;
}

// Composes affine transforms so that b applies first, then a. For c = 3, the loop turns b's
// translation by a's rotation, and a's own translation is added after it.
Mat34 multiplyTransforms(const Mat34& a, const Mat34& b)
{
    Mat34 o;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c)
            o.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c];
        o.m[r][3] += a.m[r][3];
    }
    return o;
}

Vec3f transformPoint(const Mat34& m, const Vec3f& p)
{
    return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
            m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
}

// Multiplies by the transpose of the rotation part, which undoes a pure rotation: a model-space
// vector becomes a bone-space one. The translation is ignored.
Vec3f rotateByTransposed(const Mat34& m, const Vec3f& v)
{
    return {m.m[0][0] * v.x + m.m[1][0] * v.y + m.m[2][0] * v.z, m.m[0][1] * v.x + m.m[1][1] * v.y + m.m[2][1] * v.z,
            m.m[0][2] * v.x + m.m[1][2] * v.y + m.m[2][2] * v.z};
}

// dir must be unit length for b to be the distance along the ray to the point nearest the centre.
// k is the squared radius minus the squared distance of the centre from the line, and below zero
// the line misses, giving -1. Example: origin 0, dir +x, centre (10,0,0), radius 2 gives 10 - 2 =
// 8. The result is negative when the origin is inside the sphere.
float raySphereDistance(const Vec3f& origin, const Vec3f& dir, const Vec3f& centre, float radius)
{
    const Vec3f l = centre - origin;
    const float b = l.dot(dir);
    const float k = radius * radius - (l.dot(l) - b * b);
    if (k < 0)
        return -1;
    return b - std::sqrt(k);
}

// ---- sampling ----------------------------------------------------------------------------------

namespace {

// One bone's six channel offsets in a sequence's blend, with the frame kept inside the sequence; no bone when
// the sequence or the bone does not exist.
struct BoneRecord {
    const StudioBone* bone = nullptr;
    const std::vector<uint8_t>* file = nullptr;
    // Byte offset of this bone's six 16-bit channel offsets (12 bytes), relative to which each
    // channel's runs start.
    size_t at = 0;
    int frame = 0;

    // Where channel c's runs start, 0 for a channel that keeps the bone's rest value.
    unsigned channelOffset(int c) const
    {
        // Little-endian unsigned 16-bit offset of channel c, counted from at.
        return unsigned((*file)[at + 2 * size_t(c)] | ((*file)[at + 2 * size_t(c) + 1] << 8));
    }
};

// A blend's records are one 12-byte record per bone, blend after blend. Example: 20 bones, blend
// 1, bone 3 gives animOffset + (20 + 3) * 12 = animOffset + 276. The blend is clamped to the
// sequence's blends and the frame to 0..frames-1.
BoneRecord boneRecord(const StudioData* data, const StudioSequence* q, int blend, int bone, int f)
{
    if (!data || !q || bone < 0 || bone >= int(data->bones.size()))
        return {};
    blend = std::clamp(blend, 0, q->blends - 1);
    return {&data->bones[size_t(bone)], &data->groupFile(q->group),
            q->animOffset + (size_t(blend) * data->bones.size() + size_t(bone)) * 12, std::clamp(f, 0, q->frames - 1)};
}

} // namespace

// Position channels 0..2: the rest value plus the decoded value times the bone's scale, plus any
// controller adjustment. s is the fraction of the way from frame f to f + 1.
Vec3f Model_MDL::bonePositionAt(int seqIndex, int blend, int bone, int f, float s) const
{
    const BoneRecord rec = boneRecord(data_.get(), sequence(seqIndex), blend, bone, f);
    if (!rec.bone)
        return {};
    const StudioBone& b = *rec.bone;
    const std::vector<uint8_t>& file = *rec.file;
    float out[3];
    for (int c = 0; c < 3; ++c) {
        out[c] = b.value[c];
        if (const unsigned off = rec.channelOffset(c)) {
            int k = rec.frame;
            const size_t r = findRun(file, rec.at + off, k);
            const unsigned valid = file[r], total = file[r + 1];
            float v;
            // Both frame k and frame k + 1 are stored in this run, so the two values are
            // interpolated. Example, for a run of 3 stored values covering 5 frames: k = 3 falls
            // in the repeat case and takes value 3. k = 4 is the run's last frame and blends value
            // 3 with the next run's first value, which lies at r + 2(valid + 2).
            if (valid > unsigned(k) + 1)
                v = runValue(file, r, k + 1) * (1 - s) + runValue(file, r, k + 2) * s;
            else if (valid == unsigned(k) + 1)
                v = runValue(file, r, k + 1);
            else if (total > unsigned(k) + 1)
                v = runValue(file, r, valid);
            else
                v = runValue(file, r, valid) * (1 - s) + runValue(file, r, valid + 2) * s;
            out[c] += v * b.scale[c];
        }
        // A controller index of -1 means no controller; otherwise controllerAdjust, filled by
        // updateControllerAdjust, is added unscaled.
        if (b.controller[c] >= 0)
            out[c] += controllerAdjust[b.controller[c]];
    }
    return {out[0], out[1], out[2]};
}

// Angle channels 3..5: the Euler angles of frame f and frame f + 1 are each turned into a
// quaternion and blended by s.
Quat Model_MDL::boneRotationAt(int seqIndex, int blend, int bone, int f, float s) const
{
    const BoneRecord rec = boneRecord(data_.get(), sequence(seqIndex), blend, bone, f);
    if (!rec.bone)
        return {};
    const StudioBone& b = *rec.bone;
    const std::vector<uint8_t>& file = *rec.file;
    float a1[3], a2[3];
    for (int c = 0; c < 3; ++c) {
        const int ch = 3 + c;
        a1[c] = a2[c] = b.value[ch];
        const unsigned off = rec.channelOffset(ch);
        if (!off)
            continue;
        int k = rec.frame;
        const size_t r = findRun(file, rec.at + off, k);
        const unsigned valid = file[r], total = file[r + 1];
        float v1, v2;
        // Frame k has its own stored value. Frame k + 1 takes the next stored value, or repeats v1
        // inside the run, or takes the next run's first value when k is the run's last frame.
        if (valid > unsigned(k)) {
            v1 = runValue(file, r, k + 1);
            if (valid > unsigned(k) + 1)
                v2 = runValue(file, r, k + 2);
            else if (total > unsigned(k) + 1)
                v2 = v1;
            else
                v2 = runValue(file, r, valid + 2);
        } else {
            // Past the stored values, the run repeats its last one; only on the run's last frame
            // does the next run's first value give v2.
            v1 = runValue(file, r, valid);
            v2 = total > unsigned(k) + 1 ? v1 : runValue(file, r, valid + 2);
        }
        a1[c] = b.value[ch] + v1 * b.scale[ch];
        a2[c] = b.value[ch] + v2 * b.scale[ch];
    }
    const Quat q1 = eulerToQuat(a1[0], a1[1], a1[2]);
    // Skips the blend when every angle differs by at most 0.001.
    if (anglesNearlyEqual(a1, a2))
        return q1;
    return quatBlend(q1, eulerToQuat(a2[0], a2[1], a2[2]), s);
}

// Turns each controller's setting into the value that bonePositionAt adds. Settings are read by
// the controller's index field, and results are stored by the controller's position in the list.
void Model_MDL::updateControllerAdjust()
{
    if (!data_)
        return;
    for (size_t i = 0; i < data_->controllers.size(); ++i) {
        const StudioController& c = data_->controllers[i];
        float value;
        // Index 4 follows mouthSetting: 0..64 maps linearly from start to end and saturates above
        // 64, so 32 gives the midpoint.
        if (c.index == 4) {
            const float v = std::min(1.f, mouthSetting / 64.f);
            value = (1 - v) * c.start + v * c.end;
        } else if (c.type & 0x8000) {
            value = controllerSetting[c.index] * (360.f / 256.f) + c.start;
        } else {
            const float v = std::clamp(controllerSetting[c.index] / 255.f, 0.f, 1.f);
            value = (1 - v) * c.start + v * c.end;
        }
        // Any of the bits 0x38 marks a value in degrees, converted here to radians.
        if (c.type & 0x38)
            value *= kDeg;
        controllerAdjust[i] = value;
    }
}

// Needs data_ set, as sequence() is used only for the null check. Example with 10 frames: frame
// 3.25 gives f = 3, s = 0.25, and frame 12 gives f = 9, s = 0. Negative or non-finite frames
// sample frame 0.
void Model_MDL::samplePose(int seqIndex, int blend, float frame, Pose& out) const
{
    const StudioSequence* q = sequence(seqIndex);
    if (!q)
        return;
    if (!std::isfinite(frame) || frame < 0)
        frame = 0;
    int f = frame >= float(q->frames) ? q->frames - 1 : int(frame);
    float s = frame >= float(q->frames) ? 0.f : frame - float(f);
    const int nb = int(data_->bones.size());
    for (int i = 0; i < nb; ++i) {
        out.q[i] = boneRotationAt(seqIndex, blend, i, f, s);
        out.pos[i] = bonePositionAt(seqIndex, blend, i, f, s);
    }
    // Each motionType bit pins that coordinate of the motion bone to zero.
    if (q->motionType & 1)
        out.pos[q->motionBone].x = 0;
    if (q->motionType & 2)
        out.pos[q->motionBone].y = 0;
    if (q->motionType & 4)
        out.pos[q->motionBone].z = 0;
}

// ---- frames and sequences ----------------------------------------------------------------------

void Model_MDL::fitShootSpeed(float cadence)
{
    if (!data_)
        return;
    // Every "shoot" sequence sets the speed, so the last one wins. advanceFrame runs at fps *
    // shootSpeed = frames * cadence frames per second, so a loop lasts 1/cadence seconds. Example:
    // 30 frames at 30 fps with cadence 10 gives 300 frames per second and 0.1 s. A shootFrames of
    // -1 makes advanceFrame use the sequence's own frame count.
    for (const StudioSequence& q : data_->sequences)
        if (q.label == "shoot") {
            shootFrames = -1;
            shootSpeed = float(q.frames) * cadence / q.fps;
        }
}

void Model_MDL::fitReloadSpeed(float t)
{
    if (!data_ || !(t > 0)) // a zero reload time would divide by zero: the speed stays as it was
        return;
    // With fewer than 2 balles_par_tir the whole "reload" sequence lasts t: 20 frames at 20 fps
    // with t = 2 gives 0.5. Otherwise each "insert" lasts t / balles_par_tir.
    for (const StudioSequence& q : data_->sequences) {
        if (balles_par_tir < 2 && q.label == "reload")
            reloadSpeed = float(q.frames) / q.fps / t;
        else if (balles_par_tir >= 2 && q.label == "insert")
            reloadSpeed = float(q.frames) / q.fps * float(balles_par_tir) / t;
    }
}

int Model_MDL::setSequenceByName(const std::string& label, int layer)
{
    // The reset comes first, so an unknown label leaves sequence 0 and returns 0, the same as a
    // match at index 0. Resetting poseCounter makes buildClassMatrices recompute crouchTwist on
    // the next three poses.
    currentSequence = 0;
    upperFrameCount = 1;
    poseCounter = 0;
    if (!data_)
        return 0;
    // Any nonzero layer means layer 1; the first sequence with the label wins.
    const int l = layer == 0 ? 0 : 1;
    for (size_t i = 0; i < data_->sequences.size(); ++i) {
        const StudioSequence& q = data_->sequences[i];
        if (q.label != label)
            continue;
        layerSequence[l] = int(i);
        layerRate[l] = q.fps;
        currentSequence = int(i);
        if (l == 1)
            upperFrameCount = q.frames;
        break;
    }
    return currentSequence;
}

void Model_MDL::advanceFrame(float dt, int layer)
{
    const int l = layer == 0 ? 0 : 1;
    const StudioSequence* q = sequence(layerSequence[l]);
    if (!q) {
        layerSequence[l] = 0;
        layerFrame[l] = 0;
        return;
    }
    float rate = q->fps;
    float n = float(q->frames);
    // Shoot sequences take shootSpeed and, unless shootFrames is -1, shootFrames as their frame
    // count; "shoot_unsil" does so only while unsil is set.
    if (q->label == "shoot" || (unsil && q->label == "shoot_unsil")) {
        if (shootFrames != -1)
            n = shootFrames;
        rate *= shootSpeed;
    } else if (q->label == "reload" || q->label == "insert") {
        rate *= reloadSpeed;
    }
    const float old = layerFrame[l];
    float frame = old + dt * rate;
    if (n <= 1 || !std::isfinite(frame))
        frame = 0;
    else if (frame <= 0)
        frame = n - 1;
    else
        frame -= std::trunc(frame / (n - 1)) * (n - 1);
    upperEnded = false;
    // A frame below the old one means the sequence wrapped. The lower layer flags the end and
    // keeps looping; the upper layer flags it and holds its last frame. upperEnded is cleared on
    // every call for either layer.
    if (frame < old) {
        if (l == 0) {
            lowerEnded = true;
        } else {
            upperEnded = true;
            frame = n - 1;
        }
    } else if (l == 0) {
        lowerEnded = false;
    }
    layerFrame[l] = frame;
}

void Model_MDL::classifyBones()
{
    std::memset(boneClass, 0, sizeof boneClass);
    if (!data_)
        return;
    const auto& bones = data_->bones;
    // A bone takes the class of the nearest marker found walking from itself up through its
    // parents; bones with no marker keep class 0. A thigh above any bone also marks bone 1 as
    // legs.
    for (size_t i = 0; i < bones.size(); ++i) {
        // Parents precede children (checked at load), so this walk ends at a root.
        for (int b = int(i); b >= 0; b = bones[size_t(b)].parent) {
            const std::string& n = bones[size_t(b)].name;
            if (n == "Bip01 L Thigh" || n == "Bip01 R Thigh") {
                boneClass[i] = BoneLegs;
                if (bones.size() > 1)
                    boneClass[1] = BoneLegs;
                break;
            }
            if (n == "Bip01 Neck") {
                boneClass[i] = BoneHead;
                break;
            }
            if (n == "Bip01 Spine") {
                boneClass[i] = BoneSpine;
                break;
            }
        }
    }
    pelvisBone = boneIndex("Bip01 Pelvis");
    handBone = boneIndex("Bip01 R Hand");
    headBone = boneIndex("Bip01 Head");
    neckBone = boneIndex("Bip01 Neck");
    spine1Bone = boneIndex("Bip01 Spine1");
    flashBone = boneIndex("flash");
    // A negative index from boneIndex triggers the "Mflash" fallback.
    if (flashBone < 0)
        flashBone = boneIndex("Mflash");
}

// ---- posing ------------------------------------------------------------------------------------

void Model_MDL::buildClassMatrices()
{
    // poseCounter is post-incremented, so crouchTwist is rebuilt on the first three poses after
    // setSequenceByName, or always for kind 1. Its pivot and those below use spinePosition and
    // neckPosition as the previous posing left them.
    const int before = poseCounter++;
    if (before <= 2 || kind == 1) {
        const float px = poseCorrection ? spinePosition.x : 0.f, py = poseCorrection ? spinePosition.y : 0.f;
        crouchTwist = rotationZAbout(0.6632251f, px, py);
    }
    // legTurn uses -3 * angles.z about the spine, while bodyYaw uses 3 * angles.z - angles.y about
    // the origin, the angle hitTest also turns the boxes by.
    legTurn = rotationZAbout(-3 * angles.z * kDeg, spinePosition.x, spinePosition.y);
    bodyYaw = rotationZAbout((3 * angles.z - angles.y) * kDeg, 0, 0);
    headPitch = rotationYAbout((-3 * pitch - (crouching ? 28.f : 0.f)) * kDeg, neckPosition.x, neckPosition.z);
}

void Model_MDL::poseLayer(int layer, int mode)
{
    if (!data_)
        return;
    // poseLayer must run before samplePose reads controllerAdjust, hence updateControllerAdjust
    // first.
    static Pose pose; // posing scratch: main thread only
    buildClassMatrices();
    updateControllerAdjust();
    if (!sequence(currentSequence))
        currentSequence = 0;
    samplePose(currentSequence, 0, currentFrame, pose);
    const auto& bones = data_->bones;
    const StudioSequence& seq = data_->sequences[size_t(currentSequence)];
    const bool correct = poseCorrection && !noTurn && kind == 0 && seq.label.find("reload") == std::string::npos &&
                         seq.label.find("_c4") == std::string::npos;
    // For kind 0, c counts the bones whose parent is p, which is bone 0 until the pelvis is
    // reached. Layer 1 skips the pelvis and stops when the count reaches 2; layer 0 skips the
    // bones met while the count is 1. boneTransforms is shared, so a bone whose parent belongs to
    // the other layer uses that parent's matrix as the other layer last left it.
    int p = 0, c = 0;
    for (int i = 0; i < int(bones.size()); ++i) {
        if (i == pelvisBone) {
            p = i;
            if (layer == 1)
                continue;
        }
        if (kind == 0) {
            if (bones[size_t(i)].parent == p)
                ++c;
            if (layer == 1 && c == 2)
                break;
            if (layer == 0 && c == 1)
                continue;
        }
        Quat q = pose.q[i];
        // For a kind 0 root in mode 0, the sampled rotation is replaced by a turn of -angles.y
        // about Z.
        if (bones[size_t(i)].parent == -1 && kind == 0 && mode == 0)
            q = eulerToQuat(0, 0, -angles.y * kDeg);
        Mat34 local;
        quatToMatrix3x4(q, local);
        // The extra rotation is premultiplied, so it applies after the bone's sampled rotation.
        if (correct && i == spine1Bone) {
            Mat34 r;
            quatToMatrix3x4(eulerToQuat(-kPi / 2, 0, 0.34906584f), r);
            local = multiplyTransforms(r, local);
        }
        local.m[0][3] = pose.pos[i].x;
        local.m[1][3] = pose.pos[i].y;
        local.m[2][3] = pose.pos[i].z;
        const int parent = bones[size_t(i)].parent;
        // A kind 1 hand takes handMatrix, which a kind 0 pose stores below, in place of its own
        // chain.
        if (kind == 1 && i == handBone)
            boneTransforms[i] = handMatrix;
        else if (parent == -1)
            boneTransforms[i] = local;
        else
            boneTransforms[i] = multiplyTransforms(boneTransforms[parent], local);
        if (kind == 0 && i == handBone)
            handMatrix = boneTransforms[i];
        if (i == headBone) {
            // A point 6 units along the head bone's X axis, pitched, twisted when crouching, then
            // yawed.
            Vec3f h = transformPoint(headPitch, transformPoint(boneTransforms[i], {6, 0, 0}));
            if (crouching)
                h = transformPoint(crouchTwist, h);
            headPosition = transformPoint(bodyYaw, h);
        }
        // The flash bone's translation only, passed through the same three transforms as the head
        // point.
        if (i == flashBone) {
            Vec3f f{boneTransforms[i].m[0][3], boneTransforms[i].m[1][3], boneTransforms[i].m[2][3]};
            f = transformPoint(headPitch, f);
            if (crouching)
                f = transformPoint(crouchTwist, f);
            flashPosition = transformPoint(bodyYaw, f);
        }
        // These become the pivots of the next buildClassMatrices call.
        if (kind == 0 && i == neckBone)
            neckPosition = {boneTransforms[i].m[0][3], boneTransforms[i].m[1][3], boneTransforms[i].m[2][3]};
        if (kind == 0 && i == spine1Bone)
            spinePosition = {boneTransforms[i].m[0][3], boneTransforms[i].m[1][3], boneTransforms[i].m[2][3]};
    }
}

void Model_MDL::poseBones()
{
    if (!data_)
        return;
    static Pose a, b, c, d;
    updateControllerAdjust();
    if (!sequence(currentSequence))
        currentSequence = 0;
    const StudioSequence& seq = data_->sequences[size_t(currentSequence)];
    const int nb = int(data_->bones.size());
    samplePose(currentSequence, 0, currentFrame, a);
    // Two blends mix by blendSetting[0] / 255. With four blends, 2 and 3 mix by the same s, and
    // the two results mix by blendSetting[1] / 255. Three blends use only 0 and 1.
    if (seq.blends >= 2) {
        samplePose(currentSequence, 1, currentFrame, b);
        const float s = std::clamp(blendSetting[0] / 255.f, 0.f, 1.f);
        for (int i = 0; i < nb; ++i) {
            a.q[i] = quatBlend(a.q[i], b.q[i], s);
            a.pos[i] = a.pos[i] * (1 - s) + b.pos[i] * s;
        }
        if (seq.blends == 4) {
            samplePose(currentSequence, 2, currentFrame, c);
            samplePose(currentSequence, 3, currentFrame, d);
            for (int i = 0; i < nb; ++i) {
                c.q[i] = quatBlend(c.q[i], d.q[i], s);
                c.pos[i] = c.pos[i] * (1 - s) + d.pos[i] * s;
            }
            const float t = std::clamp(blendSetting[1] / 255.f, 0.f, 1.f);
            for (int i = 0; i < nb; ++i) {
                a.q[i] = quatBlend(a.q[i], c.q[i], t);
                a.pos[i] = a.pos[i] * (1 - t) + c.pos[i] * t;
            }
        }
    }
    // Parents precede children, so each parent's matrix is ready when its child needs it.
    for (int i = 0; i < nb; ++i) {
        Mat34 local;
        quatToMatrix3x4(a.q[i], local);
        local.m[0][3] = a.pos[i].x;
        local.m[1][3] = a.pos[i].y;
        local.m[2][3] = a.pos[i].z;
        const int parent = data_->bones[size_t(i)].parent;
        boneTransforms[i] = parent == -1 ? local : multiplyTransforms(boneTransforms[parent], local);
    }
}

// ---- hit tests and attachments -----------------------------------------------------------------

Vec3f Model_MDL::deform(int bone, const Vec3f& p, bool forHitTest) const
{
    // View models are drawn undeformed.
    if (isViewModel)
        return p;
    Vec3f v = p;
    const uint8_t cls = boneClass[bone];
    if ((cls == BoneHead || cls == BoneSpine) && crouching)
        v = transformPoint(crouchTwist, v);
    // Crouch twist comes before the leg turn and head pitch; drawing skips the turn and pitch when
    // noTurn is set, but hit tests never skip them.
    if (forHitTest || !noTurn) {
        if (cls == BoneLegs)
            v = transformPoint(legTurn, v);
        else if (cls == BoneHead)
            v = transformPoint(headPitch, v);
    }
    return v;
}

bool Model_MDL::segmentHitsHitBox(const Vec3f c[8], const Vec3f& o, const Vec3f& d, Vec3f& hit, Vec3f& normal) const
{
    // Corner order of every face, chosen so that polygonNormal points out of the box: the face test counts
    // only a face entered from its front, so a shot starting inside the box hits nothing and the normal of
    // a hit faces the shooter.
    static const int faces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};
    // Most shots pass far from most boxes: a sphere around the box (widened by the face test's tolerance)
    // that the line misses rules out all six faces at once.
    Vec3f centre;
    for (int k = 0; k < 8; ++k)
        centre += c[k];
    centre *= 0.125f;
    float radius2 = 0;
    for (int k = 0; k < 8; ++k) {
        const Vec3f r = c[k] - centre;
        radius2 = std::max(radius2, r.dot(r));
    }
    const float radius = std::sqrt(radius2) + 0.5f;
    const Vec3f toCentre = centre - o;
    const float along = toCentre.dot(d);
    // Squared distance of the centre from the line; dividing by d·d lets d have any length, and
    // the floor keeps it from dividing by zero.
    const float off2 = toCentre.dot(toCentre) - along * along / std::max(d.dot(d), 1e-12f);
    if (off2 > radius * radius)
        return false;
    const Vec3d s(o.x, o.y, o.z);
    // The segment is d stretched 15000 times, so t, a fraction of it, turns back into the hit
    // point through t * 15000.
    const Vec3d seg(double(d.x) * 15000.0, double(d.y) * 15000.0, double(d.z) * 15000.0);
    for (const auto& f : faces) {
        Vec3d face[5];
        for (int k = 0; k < 4; ++k)
            face[k] = Vec3d(c[f[k]].x, c[f[k]].y, c[f[k]].z);
        // The fifth entry carries the face's normal, passed to segmentHitsPolygon with a count of
        // 5.
        face[4] = polygonNormal(face, 4);
        double t;
        Vec3d n;
        if (!segmentHitsPolygon(face, 5, s, seg, t, n))
            continue;
        // A convex box is entered through one front face: the first one found is the entry.
        hit = o + d * float(t * 15000.0);
        normal = Vec3f(float(n.x), float(n.y), float(n.z));
        return true;
    }
    return false;
}

std::vector<const char*> Model_MDL::hitTest(const Vec3f& o, const Vec3f& d)
{
    std::vector<const char*> names;
    if (!data_)
        return names;
    float nearest = 15000.f;
    hitBoxCount = int(data_->hitBoxes.size());
    // The same yaw as drawPlayer's glRotatef, so the boxes line up with the drawn model.
    const float a = (3 * angles.z - angles.y) * kDeg;
    const float ca = std::cos(a), sa = std::sin(a);
    for (int h = 0; h < hitBoxCount; ++h) {
        const StudioHitBox& box = data_->hitBoxes[size_t(h)];
        const Vec3f& lo = box.min;
        const Vec3f& hi = box.max;
        // Corners 0..3 lie at lo.z and 4..7 at hi.z, in the order the faces table expects.
        const Vec3f local[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                                {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
        Vec3f* corners = hitBoxCorners[h];
        for (int k = 0; k < 8; ++k) {
            // Each corner goes through its bone, the hit-test deformation, the yaw and the origin,
            // and is kept in hitBoxCorners.
            Vec3f p = deform(box.bone, transformPoint(boneTransforms[box.bone], local[k]), true);
            corners[k] = Vec3f(p.x * ca - p.y * sa, p.x * sa + p.y * ca, p.z) + origin;
        }
        Vec3f hit, normal;
        if (!segmentHitsHitBox(corners, o, d, hit, normal))
            continue;
        const float r = (hit - o).length();
        // Every box hit within 15000 adds its bone's name, so a bone with several boxes can appear
        // twice. hitPoint and hitNormal come from the nearest hit, and a hit at distance 0 counts
        // as none.
        if (r > 0 && r < 15000.f) {
            names.push_back(data_->bones[size_t(box.bone)].name.c_str());
            if (r < nearest) {
                nearest = r;
                hitPoint = hit;
                hitNormal = normal;
            }
        }
    }
    return names;
}

Vec3f Model_MDL::attachmentPositionOf(int n, bool mirror) const
{
    // An out-of-range attachment gives a default Vec3f.
    if (!data_ || n < 0 || n >= int(data_->attachments.size()))
        return {};
    const StudioAttachment& at = data_->attachments[size_t(n)];
    Vec3f p = transformPoint(boneTransforms[at.bone], at.pos);
    // Bone-space result without deformation, yaw or origin. mirror flips y for a left-handed
    // model, matching the y mirror of draw.
    if (mirror && !droitier)
        p.y = -p.y;
    return p;
}

Vec3f Model_MDL::attachmentPosition(bool mirror) const { return attachmentPositionOf(0, mirror); }
