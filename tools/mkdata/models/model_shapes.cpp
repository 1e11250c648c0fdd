// Sequences from pose functions and the rotation helpers of the model generator.
#include "tools/mkdata/models/model_shapes.h"

#include <cmath>

namespace studio {
namespace {

// Quaternion with x, y, z as the vector part and w as the scalar part, the layout that mul's
// Hamilton product assumes.
struct Q {
    double x, y, z, w;
};

// Builds the quaternion from half-angle sines and cosines of the three angles. For example,
// all-zero angles give (0, 0, 0, 1), and the result always has unit length.
Q fromEuler(const std::array<float, 3>& a)
{
    const double sx = std::sin(a[0] / 2.0), cx = std::cos(a[0] / 2.0), sy = std::sin(a[1] / 2.0),
                 cy = std::cos(a[1] / 2.0), sz = std::sin(a[2] / 2.0), cz = std::cos(a[2] / 2.0);
    return {sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
            cx * cy * cz + sx * sy * sz};
}

// Hamilton product a·b. As rotations, b is applied to a vector first and a second.
Q mul(const Q& a, const Q& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Angles whose quaternion (by fromEuler) is q: the matrix is Rz(z) Ry(y) Rx(x).
std::array<float, 3> toEuler(const Q& q)
{
    const double m20 = 2 * q.x * q.z - 2 * q.w * q.y, m21 = 2 * q.y * q.z + 2 * q.w * q.x,
                 m22 = 1 - 2 * q.x * q.x - 2 * q.y * q.y, m10 = 2 * q.x * q.y + 2 * q.w * q.z,
                 m00 = 1 - 2 * q.y * q.y - 2 * q.z * q.z;
    // The clamp keeps asin defined when rounding pushes -m20 just past ±1. Near y = ±π/2, x and z
    // are no longer unique, so a round trip may return different but equivalent angles.
    const double y = std::asin(std::max(-1.0, std::min(1.0, -m20)));
    return {float(std::atan2(m21, m22)), float(y), float(std::atan2(m10, m00))};
}

} // namespace

std::array<float, 3> composeEuler(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    return toEuler(mul(fromEuler(a), fromEuler(b)));
}

std::array<float, 3> inverseEuler(const std::array<float, 3>& a)
{
    Q q = fromEuler(a);
    // For a unit quaternion, such as fromEuler returns, the conjugate is the inverse rotation.
    return toEuler({-q.x, -q.y, -q.z, q.w});
}

Sequence makeSequence(const Model& m, const std::string& label, float fps, int frames, const PoseFn& fn)
{
    Sequence s;
    s.label = label;
    s.fps = fps;
    s.frames = frames;
    const size_t nb = m.bones.size();
    std::vector<PoseValues> poses;
    for (int f = 0; f < frames; ++f) {
        PoseValues p(nb);
        for (size_t b = 0; b < nb; ++b)
            p[b] = m.bones[b].value;
        // t spans 0..1 across the frames. For 20 frames, frame 19 gets t = 1. A single frame gets
        // t = 0 so the division by frames - 1 is never by zero.
        fn(frames > 1 ? float(f) / float(frames - 1) : 0.f, f, p);
        poses.push_back(std::move(p));
    }
    // One entry per bone, holding a single blend's six channels.
    s.anim.resize(nb);
    for (size_t b = 0; b < nb; ++b)
        for (int c = 0; c < 6; ++c) {
            // A channel is stored only if some frame moves it more than 1e-5 from the bone's
            // default. Otherwise it stays empty, and encodeAnimation leaves its offset at zero.
            bool moves = false;
            for (const PoseValues& p : poses)
                moves = moves || std::fabs(p[b][c] - m.bones[b].value[c]) > 1e-5f;
            if (!moves)
                continue;
            for (const PoseValues& p : poses)
                s.anim[b][c].push_back(p[b][c]);
        }
    return s;
}

} // namespace studio
