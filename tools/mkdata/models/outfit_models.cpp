// The player outfits: one box-built humanoid skeleton with the bone names the game looks up, its
// leg, upper-body and death sequences, hit boxes per body part, and two skin families (one per team).
#include "tools/mkdata/models/model_shapes.h"

#include "core/outfit_list.h"

#include <numbers>
#include <cmath>

namespace studio {
namespace {


// The enumerators serve as bone indexes, parents and pose rows. Their order must match the order
// of the bone() calls in outfitModel, which append bones one by one.
enum BoneId {
    Root, Pelvis, Spine, Spine1, Neck, Head, LUpper, LFore, LHand, RUpper, RFore, RHand,
    LThigh, LCalf, LFoot, RThigh, RCalf, RFoot, BoneCount
};

struct Look {
    Rgb cloth0, cloth1; // team 0 and team 1 clothes (two tones each)
    Rgb accent;
    int hat;     // 0 none, 1 helmet, 2 cap, 3 hood, 4 santa hat, 5 big helmet
    bool armour; // wide shoulders
    bool chromeVisor;
    // Passed to makeTexture as the stripe width for the clothes textures. 0 gives a plain texture,
    // and 3 gives diagonal bands three pixels wide.
    int stripe;
};

// Indexed in parallel with kOutfits, so row i must describe outfit i. The array is sized by
// kOutfitCount.
const Look kLooks[kOutfitCount] = {
    {{40, 60, 120}, {70, 90, 160}, {20, 20, 30}, 2, false, false, 0},     // agtx
    {{30, 30, 40}, {90, 90, 100}, {150, 20, 20}, 3, false, false, 0},     // assassin
    {{70, 80, 50}, {110, 120, 80}, {40, 40, 30}, 1, false, false, 3},     // bundeswehr
    {{40, 90, 40}, {90, 70, 40}, {30, 50, 20}, 1, false, false, 2},       // forest
    {{20, 25, 60}, {50, 60, 110}, {230, 230, 230}, 5, true, true, 0},     // gipn
    {{60, 60, 70}, {130, 130, 140}, {10, 10, 10}, 2, false, false, 4},    // mossad
    {{90, 100, 60}, {130, 140, 90}, {60, 40, 20}, 1, true, false, 3},     // sgtjones
    {{20, 20, 20}, {200, 30, 30}, {200, 30, 30}, 3, false, false, 5},     // anarchiste
    {{80, 50, 30}, {140, 100, 60}, {40, 30, 20}, 2, false, false, 0},     // garde_chien
    {{110, 20, 20}, {160, 60, 40}, {240, 200, 40}, 0, true, false, 0},    // genesis
    {{100, 90, 50}, {150, 130, 80}, {120, 20, 20}, 2, false, false, 2},   // guerillera
    {{90, 80, 40}, {140, 120, 70}, {30, 60, 20}, 0, false, false, 3},     // guerillero
    {{150, 150, 160}, {200, 200, 210}, {30, 30, 160}, 2, false, false, 0},// kaillera
    {{50, 40, 40}, {100, 80, 80}, {200, 180, 60}, 1, true, false, 0},     // wolfgang
    {{90, 90, 90}, {140, 140, 140}, {230, 150, 160}, 3, false, false, 0}, // ratman
    {{30, 40, 30}, {70, 90, 70}, {20, 220, 60}, 5, true, true, 0},        // operateur
    {{15, 15, 20}, {50, 50, 60}, {20, 240, 40}, 3, false, true, 0},       // splintercell
    {{10, 10, 10}, {60, 60, 60}, {245, 245, 245}, 3, false, false, 0},    // scream
    {{200, 20, 20}, {230, 60, 60}, {250, 250, 250}, 4, false, false, 0},  // papa_noel
    {{10, 10, 10}, {30, 30, 30}, {20, 200, 60}, 0, false, true, 0},       // neo
    {{60, 100, 40}, {100, 140, 70}, {230, 170, 30}, 5, true, true, 0},    // halo
    {{230, 230, 240}, {200, 60, 40}, {30, 60, 200}, 5, true, true, 4},    // gundam
};

// Each suffix yields three upper-body sequences (ref_aim, ref_shoot and ref_reload), with arm
// angles from aimPose.
const char* kUpperSuffixes[] = {"_onehanded", "_m249", "_carbine", "_mp5", "_ak47", "_rifle", "_hegrenade", "_c4"};

// Position is relative to the parent and all rotations start at zero. These values become the
// defaults that makeSequence compares animated channels against.
void bone(Model& m, const char* name, int parent, float x, float y, float z)
{
    Bone b;
    b.name = name;
    b.parent = parent;
    b.value = {x, y, z, 0, 0, 0};
    m.bones.push_back(b);
}

// Box bounds are given in the bone's local frame; group is the hit group number written to the
// file.
void hit(Model& m, int b, int group, V3 lo, V3 hi) { m.hitBoxes.push_back({b, group, lo, hi}); }

// Arm angles of the upper-body poses: upper arm (x, y), forearm y, for each side.
struct ArmPose {
    float rUpY, rUpX, rForeY, lUpY, lUpX, lForeY;
};

// Any suffix not tested here, "_rifle" included, falls through to the last pose.
ArmPose aimPose(const std::string& suffix)
{
    if (suffix == "_onehanded")
        return {-1.45f, 0.15f, -0.1f, -0.2f, -0.1f, -0.2f};
    if (suffix == "_hegrenade")
        return {-2.6f, 0.2f, -0.8f, -0.6f, -0.2f, -0.3f};
    if (suffix == "_c4")
        return {-0.9f, 0.3f, -0.6f, -0.9f, -0.3f, -0.6f};
    if (suffix == "_m249")
        return {-1.2f, 0.25f, -0.3f, -1.1f, -0.7f, -0.5f};
    if (suffix == "_mp5")
        return {-1.4f, 0.2f, -0.2f, -1.3f, -0.55f, -0.3f};
    if (suffix == "_ak47")
        return {-1.45f, 0.22f, -0.15f, -1.35f, -0.65f, -0.2f};
    if (suffix == "_carbine")
        return {-1.35f, 0.2f, -0.25f, -1.25f, -0.5f, -0.35f};
    return {-1.5f, 0.22f, -0.1f, -1.4f, -0.7f, -0.15f}; // _rifle
}

// Writes pose columns 3 and 4 (rotation x and y) of the arm bones and leaves every other channel
// as it was.
void setArms(PoseValues& p, const ArmPose& a)
{
    p[RUpper][3] = a.rUpX;
    p[RUpper][4] = a.rUpY;
    p[RFore][4] = a.rForeY;
    p[LUpper][3] = a.lUpX;
    p[LUpper][4] = a.lUpY;
    p[LFore][4] = a.lForeY;
}

// One full sine period per cycle over t = 0..1. For example, wave(0) = 0, wave(0.25) = 1 and
// wave(0.75) = -1.
float wave(float t, float cycles = 1.f) { return std::sin(2 * std::numbers::pi_v<float> * cycles * t); }

} // namespace

Model outfitModel(int index)
{
    // index is not checked; it must be below kOutfitCount for both tables.
    const OutfitRow& entry = kOutfits[index];
    const Look& look = kLooks[index];
    Model m;
    m.name = entry.path;
    m.eye = {0, 0, 64};
    // Parent -1 marks the root. Later parents name BoneId values, which are valid because each
    // parent is added before its children.
    bone(m, "Bip01", -1, 0, 0, 0);
    bone(m, "Bip01 Pelvis", Root, 0, 0, 38);
    bone(m, "Bip01 Spine", Pelvis, 0, 0, 4);
    bone(m, "Bip01 Spine1", Spine, 0, 0, 10);
    bone(m, "Bip01 Neck", Spine1, 0, 0, 12);
    bone(m, "Bip01 Head", Neck, 0, 0, 4);
    // Armour moves the shoulders out from 9 to 10.5 units on each side.
    bone(m, "Bip01 L UpperArm", Spine1, 0, look.armour ? 10.5f : 9, 10);
    bone(m, "Bip01 L Forearm", LUpper, 0, 0, -11);
    bone(m, "Bip01 L Hand", LFore, 0, 0, -10);
    bone(m, "Bip01 R UpperArm", Spine1, 0, look.armour ? -10.5f : -9, 10);
    bone(m, "Bip01 R Forearm", RUpper, 0, 0, -11);
    bone(m, "Bip01 R Hand", RFore, 0, 0, -10);
    bone(m, "Bip01 L Thigh", Pelvis, 0, 4.5f, -2);
    bone(m, "Bip01 L Calf", LThigh, 0, 0, -17);
    bone(m, "Bip01 L Foot", LCalf, 0, 0, -17);
    bone(m, "Bip01 R Thigh", Pelvis, 0, -4.5f, -2);
    bone(m, "Bip01 R Calf", RThigh, 0, 0, -17);
    bone(m, "Bip01 R Foot", RCalf, 0, 0, -17);

    // Textures: clothes and accent per team, skin and visor shared. Skin references: 0 clothes, 1 skin,
    // 2 accent, 3 visor.
    const int T = 16;
    // A darker tone at three quarters of each component, e.g. (40, 60, 120) becomes (30, 45, 90).
    // Integer arithmetic keeps every result within 0..191.
    Rgb dark0{uint8_t(look.cloth0[0] * 3 / 4), uint8_t(look.cloth0[1] * 3 / 4), uint8_t(look.cloth0[2] * 3 / 4)};
    Rgb dark1{uint8_t(look.cloth1[0] * 3 / 4), uint8_t(look.cloth1[1] * 3 / 4), uint8_t(look.cloth1[2] * 3 / 4)};
    m.textures.push_back(makeTexture("clothes0.bmp", T, T, look.cloth0, dark0, look.stripe));
    m.textures.push_back(makeTexture("skin.bmp", T, T, {210, 160, 120}, {190, 140, 100}, 0));
    m.textures.push_back(makeTexture("accent0.bmp", T, T, look.accent, look.cloth0, 0));
    Texture visor = makeTexture("visor.bmp", 64, 64, {40, 160, 220}, {220, 240, 255}, look.chromeVisor ? 8 : 0);
    // Only chrome-visor outfits set flag 2, and they also get the stripe-8 pattern on the 64×64
    // visor.
    visor.flags = look.chromeVisor ? 2 : 0;
    m.textures.push_back(visor);
    m.textures.push_back(makeTexture("clothes1.bmp", T, T, look.cloth1, dark1, look.stripe));
    m.textures.push_back(makeTexture("accent1.bmp", T, T, look.accent, look.cloth1, 0));
    // The skin table holds 4 references for each of 2 families, row by row. Family 0 uses textures
    // {0, 1, 2, 3}. Family 1 swaps in clothes1 (4) and accent1 (5) while keeping skin (1) and
    // visor (3).
    m.skinRefs = 4;
    m.skinFamilies = 2;
    m.skinTable = {0, 1, 2, 3, 4, 1, 5, 3};

    BodyPart body;
    body.name = "body";
    Submodel sm;
    sm.name = "body";
    // With armour, the chest half-width grows from 8 to 10.8 and the upper-arm box from 2 to 2.7.
    const float sh = look.armour ? 1.35f : 1.f;
    // addBox takes the bone, centre, half-extents, skin reference and texture size. Each call adds
    // one mesh to the single submodel, in the bone's local frame.
    addBox(sm, Pelvis, {0, 0, 0}, {4, 7, 4}, 0, T, T);
    addBox(sm, Spine, {0, 0, 5}, {4, 6.5f, 5}, 0, T, T);
    addBox(sm, Spine1, {0, 0, 6}, {5, 8 * sh, 6}, 0, T, T);
    addBox(sm, Spine1, {-0.5f, 0, 4}, {5.3f, 6, 2}, 2, T, T); // belt of gear across the chest
    addBox(sm, Neck, {0, 0, 2}, {2, 2, 2}, 1, T, T);
    addBox(sm, Head, {1, 0, 5}, {4, 3.5f, 5}, 1, T, T);
    // The 64×64 size matches the visor texture, so the face's texture coordinates span the whole
    // image.
    addBox(sm, Head, {4.6f, 0, 6}, {0.8f, 2.8f, 1.1f}, 3, 64, 64); // eyes or visor
    // Hat 0, or any value not listed, adds no box.
    switch (look.hat) {
    case 1: addBox(sm, Head, {0.5f, 0, 9.5f}, {4.8f, 4.2f, 1.6f}, 2, T, T); break;
    case 2:
        addBox(sm, Head, {0.5f, 0, 9.6f}, {4.3f, 3.8f, 1}, 2, T, T);
        addBox(sm, Head, {5, 0, 8.9f}, {2, 3.2f, 0.3f}, 2, T, T);
        break;
    case 3: addBox(sm, Head, {-0.5f, 0, 5.5f}, {4.2f, 4, 5.2f}, 0, T, T); break;
    case 4:
        addBox(sm, Head, {0, 0, 10.5f}, {4, 3.8f, 1.5f}, 2, T, T);
        addBox(sm, Head, {-2, 0, 13}, {2, 2, 2}, 0, T, T);
        break;
    case 5: addBox(sm, Head, {0.5f, 0, 6}, {5, 4.6f, 6}, 0, T, T); break;
    default: break;
    }
    addBox(sm, Spine1, {-6.5f, 0, 6}, {1.5f, 5, 5}, 2, T, T); // back pack
    // Side 0 builds the left limbs and side 1 the right.
    for (int side = 0; side < 2; ++side) {
        const int up = side ? RUpper : LUpper, fore = side ? RFore : LFore, hand = side ? RHand : LHand;
        addBox(sm, up, {0, 0, -5.5f}, {2 * sh, 2 * sh, 5.5f}, 0, T, T);
        addBox(sm, fore, {0, 0, -5}, {1.7f, 1.7f, 5}, 0, T, T);
        addBox(sm, hand, {0, 0, -2}, {1.5f, 1.2f, 2}, 1, T, T);
        const int thigh = side ? RThigh : LThigh, calf = side ? RCalf : LCalf, foot = side ? RFoot : LFoot;
        addBox(sm, thigh, {0, 0, -8.5f}, {2.8f, 2.8f, 8.5f}, 0, T, T);
        addBox(sm, calf, {0, 0, -8.5f}, {2.3f, 2.3f, 8.5f}, 0, T, T);
        addBox(sm, foot, {1.8f, 0, -1}, {3.8f, 2, 1}, 2, T, T);
    }
    body.submodels.push_back(std::move(sm));
    m.bodyParts.push_back(std::move(body));

    // Hit groups: 1 head, 2 upper spine, 3 lower spine and pelvis, 4 and 5 left and right arm, 6
    // and 7 left and right leg.
    hit(m, Head, 1, {-3, -3.5f, 0}, {5, 3.5f, 10});
    hit(m, Spine1, 2, {-5, -8 * sh, 0}, {5, 8 * sh, 12});
    hit(m, Spine, 3, {-4, -6.5f, 0}, {4, 6.5f, 10});
    hit(m, Pelvis, 3, {-4, -7, -4}, {4, 7, 4});
    const int arms[6] = {LUpper, LFore, LHand, RUpper, RFore, RHand};
    for (int i = 0; i < 6; ++i) {
        // Lengths follow the bone offsets. The upper arm is 11 (the forearm sits at -11), the
        // forearm 10 (the hand sits at -10), and the hand 4. Each box hangs from its bone down to
        // -len.
        const float len = i % 3 == 0 ? 11.f : i % 3 == 1 ? 10.f : 4.f;
        hit(m, arms[i], i < 3 ? 4 : 5, {-2, -2, -len}, {2, 2, 0});
    }
    hit(m, LThigh, 6, {-2.8f, -2.8f, -17}, {2.8f, 2.8f, 0});
    hit(m, LCalf, 6, {-2.3f, -2.3f, -17}, {2.3f, 2.3f, 0});
    hit(m, RThigh, 7, {-2.8f, -2.8f, -17}, {2.8f, 2.8f, 0});
    hit(m, RCalf, 7, {-2.3f, -2.3f, -17}, {2.3f, 2.3f, 0});

    // Outfits with the posture correction get a spine that the correction turns back upright.
    const std::array<float, 3> undo = inverseEuler({-std::numbers::pi_v<float> / 2, 0, 0.34906584f});
    auto add = [&](const std::string& label, float fps, int frames, const PoseFn& fn) {
        // Any label containing "reload" or "_c4" skips the correction. That covers every reload
        // sequence plus ref_aim_c4 and ref_shoot_c4.
        const bool corrected =
            entry.poseCorrection && label.find("reload") == std::string::npos && label.find("_c4") == std::string::npos;
        // The inner lambda captures fn and corrected by reference. This holds only because
        // makeSequence calls it before add returns.
        m.sequences.push_back(makeSequence(m, label, fps, frames, [&](float t, int f, PoseValues& p) {
            fn(t, f, p);
            if (corrected) {
                // The correction pre-multiplies the frame's own Spine1 rotation as
                // R(undo)·R(pose). The result is written back as Euler angles, so Spine1's
                // rotation channels differ from the default in every frame.
                auto r = composeEuler(undo, {p[Spine1][3], p[Spine1][4], p[Spine1][5]});
                p[Spine1][3] = r[0];
                p[Spine1][4] = r[1];
                p[Spine1][5] = r[2];
            }
        }));
    };
    // The arm pose used by the lower-layer sequences.
    const ArmPose rest{-0.15f, 0.1f, -0.2f, -0.15f, -0.1f, -0.2f};

    // Lower layer.
    add("idle1", 10, 20, [&](float t, int, PoseValues& p) {
        setArms(p, rest);
        p[Spine1][4] = 0.03f * wave(t);
        // The pelvis dips from 38 to 37.4 at t = 0.5 (38 − 0.3·(1 − cos π)) and returns to 38 at
        // the last frame, so the loop closes.
        p[Pelvis][2] = 38 - 0.3f * (1 - std::cos(2 * std::numbers::pi_v<float> * t));
    });
    add("run", 24, 16, [&](float t, int, PoseValues& p) {
        // The thighs swing in opposite phase.
        const float s = wave(t);
        p[LThigh][4] = -0.65f * s;
        p[RThigh][4] = 0.65f * s;
        // The calves use a quarter-cycle phase shift, and each stays within 0..1.1.
        p[LCalf][4] = 0.55f * (1 + wave(t + 0.25f));
        p[RCalf][4] = 0.55f * (1 - wave(t + 0.25f));
        // |sin| bounces the pelvis twice per stride, between 37 and 38.5.
        p[Pelvis][2] = 37 + 1.5f * std::fabs(wave(t));
        p[Spine][4] = 0.15f;
        setArms(p, rest);
        p[LUpper][4] = 0.5f * s;
        p[RUpper][4] = -0.5f * s;
    });
    add("jump", 15, 12, [&](float t, int, PoseValues& p) {
        // k rises from 0 to 1 at mid-jump and falls back, so the first and last frames keep the
        // rest leg angles. The pelvis peaks at 42.
        const float k = std::sin(std::numbers::pi_v<float> * t);
        p[LThigh][4] = -0.9f * k;
        p[RThigh][4] = -0.6f * k;
        p[LCalf][4] = 1.3f * k;
        p[RCalf][4] = 1.0f * k;
        p[Pelvis][2] = 38 + 4 * k;
        setArms(p, {-0.6f * k, 0.4f, -0.4f, -0.6f * k, -0.4f, -0.4f});
    });
    // Fixes the crouch height at 23 and bends both legs. swing shifts the thigh and calf angles in
    // opposite directions per leg to make the crouch-run stride.
    auto crouchLegs = [](PoseValues& p, float swing) {
        p[Pelvis][2] = 23;
        p[LThigh][4] = -1.25f + swing;
        p[RThigh][4] = -1.25f - swing;
        p[LCalf][4] = 2.1f - swing;
        p[RCalf][4] = 2.1f + swing;
        p[LFoot][4] = -0.85f;
        p[RFoot][4] = -0.85f;
        p[Spine][4] = 0.35f;
    };
    add("crouch_idle", 10, 10, [&](float t, int, PoseValues& p) {
        crouchLegs(p, 0.02f * wave(t));
        setArms(p, rest);
    });
    add("crouchrun", 16, 16, [&](float t, int, PoseValues& p) {
        crouchLegs(p, 0.35f * wave(t));
        setArms(p, rest);
    });

    // Deaths: falling backwards, forwards or sideways, each its own way.
    struct Death {
        const char* label;
        float pitch, roll, speed;
    };
    const Death deaths[] = {{"death1", 1.5f, 0, 1},     {"death2", -1.5f, 0, 1},  {"death3", 0, 1.5f, 1},
                            {"head", 1.55f, 0.2f, 1.6f}, {"gutshot", -1.45f, 0, 0.7f}, {"left", 0.2f, 1.5f, 1},
                            {"back", 1.5f, -0.1f, 1.2f}, {"right", 0.2f, -1.5f, 1},     {"forward", -1.55f, 0.1f, 1.3f}};
    for (const Death& d : deaths)
        add(d.label, 15, 20, [&](float t, int, PoseValues& p) {
            // k saturates at t = 1/(1.4·speed). At speed 1 this is t ≈ 0.714, about frame 13.6 of
            // 19, after which the body lies still. At speed 0.7 ("gutshot"), k reaches only 0.98
            // at the last frame.
            const float k = std::min(1.f, t * d.speed * 1.4f);
            // Smoothstep eases the fall in and out: ease is 0 at k = 0, 0.5 at k = 0.5 and 1 at k
            // = 1.
            const float ease = k * k * (3 - 2 * k);
            // The pelvis drops from 38 to 6 while pitching or rolling by the row's angles.
            p[Pelvis][2] = 38 - 32 * ease;
            p[Pelvis][4] = d.pitch * ease;
            p[Pelvis][3] = d.roll * ease;
            p[LThigh][4] = -0.5f * ease;
            p[RThigh][4] = -0.2f * ease;
            p[LCalf][4] = 0.9f * ease;
            p[RCalf][4] = 0.4f * ease;
            setArms(p, {-0.2f - 2.2f * ease, 0.3f + 0.6f * ease, -0.3f, -0.2f - 1.9f * ease, -0.3f - 0.7f * ease, -0.5f});
            // The neck bends against the direction of pitch.
            p[Neck][4] = 0.4f * ease * (d.pitch >= 0 ? -1 : 1);
        });

    // Upper layer: aim, shoot and reload for each weapon suffix.
    for (const char* sfx : kUpperSuffixes) {
        const std::string suffix = sfx;
        const ArmPose a = aimPose(suffix);
        // a is copied into the closure. The other captures are by reference and are used only
        // while add runs.
        add("ref_aim" + suffix, 10, 10, [&, a](float t, int, PoseValues& p) {
            setArms(p, a);
            p[Spine1][4] = 0.04f * wave(t);
        });
        add("ref_shoot" + suffix, 30, 8, [&, a](float t, int, PoseValues& p) {
            // With 8 frames, t = f/7, so the kick peaks between frames 3 and 4 and is zero at both
            // ends.
            const float kick = std::sin(std::numbers::pi_v<float> * t);
            ArmPose k = a;
            k.rUpY += 0.25f * kick;
            k.lUpY += 0.2f * kick;
            k.rForeY -= 0.2f * kick;
            setArms(p, k);
            p[Spine1][4] = -0.08f * kick;
            p[Neck][4] = -0.1f * kick;
        });
        add("ref_reload" + suffix, 15, 30, [&, a](float t, int, PoseValues& p) {
            // The left arm lifts and folds the most, peaking at mid-reload, while the neck dips
            // 0.35.
            const float k = std::sin(std::numbers::pi_v<float> * t);
            ArmPose r = a;
            r.rUpY = a.rUpY + 0.6f * k;
            r.lUpY = a.lUpY + 1.0f * k;
            r.lForeY = a.lForeY - 1.2f * k;
            r.lUpX = a.lUpX - 0.3f * k;
            setArms(p, r);
            p[Neck][4] = 0.35f * k;
            p[Spine1][4] = 0.15f * k;
        });
    }
    add("ref_shoot_grenade", 20, 16, [&](float t, int, PoseValues& p) {
        // k rises linearly to 1 at t = 0.4 and then falls back to 0 at t = 1. For example, t = 0.2
        // and t = 0.7 both give 0.5.
        const float k = t < 0.4f ? t / 0.4f : 1 - (t - 0.4f) / 0.6f;
        // The right upper arm goes from -0.4 at k = 0 to -2.8 at the peak of the throw.
        setArms(p, {-2.8f + 2.4f * (1 - k), 0.2f, -1.0f * k, -0.8f * k, -0.3f, -0.3f});
        p[Spine1][4] = 0.25f * (1 - k) - 0.2f * k;
    });
    add("ref_shoot_c4", 15, 20, [&](float t, int, PoseValues& p) {
        // Both arms press down together as the spine and neck lean in, peaking mid-sequence.
        const float k = std::sin(std::numbers::pi_v<float> * t);
        setArms(p, {-0.7f - 0.5f * k, 0.3f, -0.8f, -0.7f - 0.5f * k, -0.3f, -0.8f});
        p[Spine1][4] = 0.5f * k;
        p[Neck][4] = 0.4f * k;
    });
    return m;
}

} // namespace studio
