// Weapon models seen from outside (p_, held in the player's right hand) and from the player's view
// (v_, with arms and the sequences the first-person view plays), plus the flag and its base.
#include "tools/mkdata/models/model_shapes.h"

#include "core/weapon_list.h"

#include <numbers>
#include <cmath>
#include <iterator>

namespace studio {
namespace {


// A box given along the weapon's own axes (forward, up, side), placed into a model frame.
struct Frame {
    // The three axes are the model-space directions of the weapon's forward, up and side, so one
    // gun layout serves both the hand frame and the first-person frame.
    V3 forward, up, side;
    // Sums the three axes weighted by f, u and s; in the hand frame {0,0,-1}, {1,0,0}, {0,1,0},
    // at(2, 3, 0) gives {3, 0, -2}.
    V3 at(float f, float u, float s) const
    {
        return {forward[0] * f + up[0] * u + side[0] * s, forward[1] * f + up[1] * u + side[1] * s,
                forward[2] * f + up[2] * u + side[2] * s};
    }
    // Maps half sizes through the same frame and takes absolute values, because an axis pointing
    // down a model axis (forward = -z) would give a negative extent: in the hand frame half(5, 1,
    // 0.8) gives {1, 0.8, 5}. The result is a box size only while each weapon axis lies along one
    // model axis, as in both frames used here.
    V3 half(float f, float u, float s) const
    {
        V3 a = at(f, u, s);
        return {std::fabs(a[0]), std::fabs(a[1]), std::fabs(a[2])};
    }
};

// Sizes along the weapon axes: length, barrel, stock and scope run forward; height, magazine and
// grip run up. A zero size means that part is not built, and tube gives a thicker barrel plus an
// extra box under it.
struct GunShape {
    float length, height, barrel, stock, magazine, scope, grip;
    bool tube;
};

// index / 4 picks a category and index % 4 a level that lengthens the body by 8% a step: index 9
// is category 2, level 1, g = 1.08, so length 10.8 with stock 2. Indices 24 to 26 get throwable
// shapes, whose zero barrel and stock are what addGun tests, and any other index past the
// categories gets the last shape.
GunShape shapeOf(int index)
{
    const int cat = index / 4, level = index % 4;
    const float g = 1 + 0.08f * float(level);
    switch (cat) {
    case 0: return {7 * g, 1.6f, 1.5f, 0, 0, 0, 2.2f, false};
    case 1: return {15 * g, 1.8f, 9, 6, 0, 0, 2, true};
    case 2: return {10 * g, 2, 2.5f, level == 3 ? 6.f : 2.f, 4.5f, 0, 2, false};
    case 3: return {16 * g, 2.2f, 5, 7, index == 15 ? 3.5f : 4, 0, 2, index == 15};
    case 4: return {17 * g, 2.2f, 6, 7, 3.5f, 5, 2, false};
    case 5: return {19 * g, 2, 11, 8, 2, 8, 2, false};
    default: break;
    }
    switch (index) {
    case 24: return {3, 1.6f, 0, 0, 0, 0, 0, true};   // smoke can
    case 25: return {2.6f, 2.2f, 0, 0, 0, 0, 0, false}; // grenade
    case 26: return {5, 2.5f, 0, 0, 0, 0, 0, false};    // c4 brick
    default: return {18, 3.2f, 3, 3, 0, 4, 2, true};    // plasma launcher
    }
}

// Starts from the colour of the category (index / 4) and brightens each channel by 12 per level,
// capped at 255: index 5 gives {70, 55, 40} + 12 = {82, 67, 52}. Indices 26 and 27 then replace it
// outright.
Rgb bodyColour(int index)
{
    static const Rgb cat[kWeaponCategoryCount] = {{60, 60, 66}, {70, 55, 40}, {45, 45, 50}, {55, 60, 45},
                                                  {50, 55, 60}, {70, 75, 60}, {80, 90, 50}};
    Rgb c = cat[index / 4];
    for (auto& v : c)
        v = uint8_t(std::min(255, int(v) + 12 * (index % 4)));
    if (index == 26)
        c = {190, 170, 110};
    if (index == 27)
        c = {40, 90, 150};
    return c;
}

// rfind at position 0 can only match at the start, so this is a prefix test.
bool isSilver(const std::string& name) { return name.rfind("Silver", 0) == 0; }

// box takes a centre and half sizes in weapon axes, shifts the centre by base in model space and
// adds it on the given bone with skin reference ref (0 is the body texture, 1 the grip texture, in
// the order addTextures pushes them) over a tex x tex texture.
void addGun(Submodel& sm, int bone, const Frame& fr, const GunShape& s, V3 base, int tex)
{
    auto box = [&](float f, float u, float sd, float hf, float hu, float hs, int ref) {
        V3 c = fr.at(f, u, sd);
        addBox(sm, bone, {base[0] + c[0], base[1] + c[1], base[2] + c[2]}, fr.half(hf, hu, hs), ref, tex, tex);
    };
    // Zero barrel and stock mark a throwable: one body box along the forward axis plus a small cap
    // at its front end.
    if (s.barrel == 0 && s.stock == 0) { // throwables
        box(0, 0, 0, s.length / 2, s.height / 2, s.height / 2, 0);
        box(s.length / 2, s.height / 2, 0, 0.4f, 0.4f, 0.3f, 1);
        return;
    }
    // The receiver spans from -0.2 to 0.8 of the length, so the barrel below starts where the
    // receiver ends.
    box(s.length * 0.3f, s.height * 0.5f, 0, s.length * 0.5f, s.height * 0.5f, 0.8f, 0); // receiver
    const float muzzle = s.length * 0.8f + s.barrel;
    const float r = s.tube ? 0.7f : 0.4f;
    // The barrel centre sits half a barrel beyond 0.8 x length, so its front end is the point
    // muzzleOf returns.
    box(s.length * 0.8f + s.barrel / 2, s.height * 0.7f, 0, s.barrel / 2 + 0.01f, r, r, 0); // barrel
    if (s.tube)
        box(s.length * 0.75f, s.height * 0.05f, 0, 2.5f, 0.5f, 0.6f, 1); // pump or under tube
    if (s.grip > 0)
        box(-0.5f, -s.grip / 2, 0, 0.8f, s.grip / 2, 0.6f, 1);
    if (s.magazine > 0)
        box(s.length * 0.35f, -s.magazine / 2, 0, 1.1f, s.magazine / 2, 0.55f, 1);
    // The stock is centred half a stock behind -0.2 x length, so it meets the rear of the
    // receiver.
    if (s.stock > 0)
        box(-0.2f * s.length - s.stock / 2, s.height * 0.3f, 0, s.stock / 2, s.height * 0.6f, 0.7f, 1);
    if (s.scope > 0)
        box(s.length * 0.35f, s.height + 1.1f, 0, s.scope / 2, 0.7f, 0.7f, 1);
    (void)muzzle;
}

float muzzleOf(const GunShape& s) { return s.barrel == 0 ? s.length / 2 : s.length * 0.8f + s.barrel; }

// Textures are pushed in a fixed order that the boxes rely on: skin reference 0 is the body, 1 the
// grip and, with arms, 2 the hand and 3 the sleeve. The skin table is one family mapping each
// reference to the texture of the same number. The body stripe width index % 3 + 2 ranges from 2
// to 4, and its second colour is the body colour halved.
void addTextures(Model& m, int index, const std::string& name, bool arms)
{
    const Rgb body = bodyColour(index);
    Texture metal = makeTexture("metal.bmp", 16, 16, body, {uint8_t(body[0] / 2), uint8_t(body[1] / 2),
                                                            uint8_t(body[2] / 2)}, index % 3 + 2);
    if (isSilver(name)) {
        metal = makeTexture("silver.bmp", 64, 64, {200, 205, 215}, {120, 125, 135}, 8);
        metal.flags = 2;
    }
    m.textures.push_back(metal);
    m.textures.push_back(makeTexture("grip.bmp", 16, 16, {35, 30, 28}, {60, 50, 40}, 0));
    m.skinRefs = 2;
    if (arms) {
        m.textures.push_back(makeTexture("hand.bmp", 16, 16, {205, 160, 125}, {185, 140, 105}, 0));
        m.textures.push_back(makeTexture("sleeve.bmp", 16, 16, {50, 60, 45}, {40, 48, 36}, 3));
        m.skinRefs = 4;
    }
    m.skinFamilies = 1;
    for (int i = 0; i < m.skinRefs; ++i)
        m.skinTable.push_back(int16_t(i));
}

// Sets only the position; rotations start at zero and the controllers keep the Bone defaults of
// -1.
Bone makeBone(const char* name, int parent, V3 at)
{
    Bone b;
    b.name = name;
    b.parent = parent;
    b.value = {at[0], at[1], at[2], 0, 0, 0};
    return b;
}

} // namespace

// Copied from kWeaponNames on the first call and kept in a function-local static, which C++
// initialises once even with concurrent callers.
const std::vector<std::string>& weaponNames()
{
    static const std::vector<std::string> names(std::begin(kWeaponNames), std::end(kWeaponNames));
    return names;
}

// Three bones in a chain: a root, the right hand, and a flash bone placed at the muzzle in
// hand-frame coordinates. The gun hangs on the hand bone, shifted 2 units down z, i.e. along the
// arm. Attachment 0 sits on the flash bone's origin and attachment 1 above the receiver. The
// single idle sequence has an empty pose function, so it holds the rest pose.
Model weaponExtModel(int index, const std::string& name)
{
    Model m;
    m.name = "p_" + name;
    const GunShape s = shapeOf(index);
    // In the hand's frame the arm points along -z and the back of the hand faces +x.
    const Frame fr{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}};
    // Bone order fixes the indices used below: addGun uses bone 1 and the first attachment bone 2.
    m.bones.push_back(makeBone("Bip01", -1, {0, 0, 0}));
    m.bones.push_back(makeBone("Bip01 R Hand", 0, {0, 0, 0}));
    m.bones.push_back(makeBone("flash", 1, fr.at(muzzleOf(s), s.height * 0.7f, 0)));
    addTextures(m, index, name, false);
    BodyPart bp;
    bp.name = "weapon";
    Submodel sm;
    sm.name = "weapon";
    addGun(sm, 1, fr, s, {0, 0, -2}, 16);
    bp.submodels.push_back(std::move(sm));
    m.bodyParts.push_back(std::move(bp));
    m.attachments.push_back({2, {0, 0, 0}});
    m.attachments.push_back({1, fr.at(s.length * 0.3f, s.height, -0.8f)});
    m.sequences.push_back(makeSequence(m, "idle", 10, 2, [](float, int, PoseValues&) {}));
    return m;
}

// The gun bone hangs off a fixed root at gunAt, and both hand bones hang off the gun, so moving
// the gun bone in a sequence carries the hands with it. The sequences key only gun and left-hand
// channels against their rest values, and the model keeps the order in which add is called.
Model weaponViewModel(int index, const std::string& name)
{
    Model m;
    m.name = "v_" + name;
    const GunShape s = shapeOf(index);
    // First-person frame: x forward from the eye, y to the left, z up.
    const Frame fr{{1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    // The enum values must match the order of the push_back calls below; reordering the bones
    // without it breaks every index.
    enum { Root, Gun, Flash, RightHand, LeftHand };
    // With x forward, y left and z up, the gun sits 12 ahead of the eye, 5 to the right and 7
    // below.
    const V3 gunAt{12, -5, -7};
    m.bones.push_back(makeBone("v_weapon", -1, {0, 0, 0}));
    m.bones.push_back(makeBone("v_gun", Root, gunAt));
    m.bones.push_back(makeBone("flash", Gun, fr.at(muzzleOf(s), s.height * 0.7f, 0)));
    m.bones.push_back(makeBone("v_hand_r", Gun, {0, -0.4f, -1.5f}));
    // The left hand goes under the barrel at 0.6 of the length (shape 4: 15 x 0.6 = 9);
    // throwables, with no barrel, keep it at the gun origin.
    const float fore = s.barrel == 0 ? 0.f : s.length * 0.6f;
    m.bones.push_back(makeBone("v_hand_l", Gun, {fore, 0.6f, -1.2f}));
    addTextures(m, index, name, true);
    BodyPart bp;
    bp.name = "view";
    Submodel sm;
    sm.name = "view";
    addGun(sm, Gun, fr, s, {0, 0, 0}, 16);
    // A hand box on each hand bone and a long forearm box reaching back along -x, textured with
    // skin references 2 (hand) and 3 (sleeve).
    addBox(sm, RightHand, {0, 0, 0}, {1.6f, 1.3f, 1.4f}, 2, 16, 16);
    addBox(sm, RightHand, {-8, -1.5f, -3.5f}, {7, 1.7f, 1.7f}, 3, 16, 16);
    if (fore > 0 || index >= 24) {
        addBox(sm, LeftHand, {0, 0, 0}, {1.6f, 1.3f, 1.4f}, 2, 16, 16);
        addBox(sm, LeftHand, {-9, 3, -3.5f}, {8, 1.7f, 1.7f}, 3, 16, 16);
    }
    bp.submodels.push_back(std::move(sm));
    m.bodyParts.push_back(std::move(bp));
    m.attachments.push_back({Flash, {0, 0, 0}});
    m.attachments.push_back({Gun, fr.at(s.length * 0.3f, s.height, -0.8f)});

    // Rest values are copied before any sequence is built so each pose function writes rest plus
    // an offset; entries 0 to 2 are position and 3 to 5 rotation, so index 2 is height in this
    // frame.
    const std::array<float, 6> gunRest = m.bones[Gun].value, leftRest = m.bones[LeftHand].value;
    auto add = [&](const char* label, float fps, int frames, const PoseFn& fn) {
        m.sequences.push_back(makeSequence(m, label, fps, frames, fn));
    };
    // One full bob per unit of t: height swings by 0.25 and y by 0.1 a quarter cycle apart; idle1
    // passes phase 0.5 so its bob runs opposite to idle.
    auto sway = [&](float t, PoseValues& p, float phase) {
        p[Gun][2] = gunRest[2] + 0.25f * std::sin(2 * std::numbers::pi_v<float> * (t + phase));
        p[Gun][1] = gunRest[1] + 0.1f * std::cos(2 * std::numbers::pi_v<float> * (t + phase));
    };
    add("idle", 10, 20, [&](float t, int, PoseValues& p) { sway(t, p, 0); });
    // At t = 0 the gun starts 10 below rest and rotated 0.8 rad on its second rotation channel;
    // both offsets fall linearly to zero at t = 1.
    add("draw", 20, 12, [&](float t, int, PoseValues& p) {
        p[Gun][2] = gunRest[2] - 10 * (1 - t);
        p[Gun][4] = 0.8f * (1 - t);
    });
    // sin(pi t) rises to 1 at t = 0.5 and back to 0, so the gun kicks back 1.5 and tilts by -0.12
    // rad mid-shot, then returns to rest.
    add("shoot", 30, 8, [&](float t, int, PoseValues& p) {
        const float k = std::sin(std::numbers::pi_v<float> * t);
        p[Gun][0] = gunRest[0] - 1.5f * k;
        p[Gun][4] = -0.12f * k;
    });
    // The left hand pulls back by half of fore and dips; min(t, 0.5) pins the dip at sin(pi) = 0
    // for the second half, so the hand is back at rest height from t = 0.5 while the gun is still
    // rolled.
    add("reload", 15, 30, [&](float t, int, PoseValues& p) {
        const float k = std::sin(std::numbers::pi_v<float> * t);
        p[Gun][3] = 0.5f * k;
        p[Gun][2] = gunRest[2] - 2 * k;
        p[LeftHand][0] = leftRest[0] - fore * 0.5f * k;
        p[LeftHand][2] = leftRest[2] - 7 * std::sin(2 * std::numbers::pi_v<float> * std::min(t, 0.5f));
    });
    // start_reload ends at a 0.4 rad roll, insert holds 0.4 and after_reload starts from 0.4, so
    // the three meet at their joins.
    add("start_reload", 15, 8, [&](float t, int, PoseValues& p) { p[Gun][3] = 0.4f * t; });
    add("insert", 20, 10, [&](float t, int, PoseValues& p) {
        p[Gun][3] = 0.4f;
        p[LeftHand][0] = leftRest[0] - 3 * std::sin(std::numbers::pi_v<float> * t);
        p[LeftHand][2] = leftRest[2] - 2 * std::sin(std::numbers::pi_v<float> * t);
    });
    add("after_reload", 15, 8, [&](float t, int, PoseValues& p) { p[Gun][3] = 0.4f * (1 - t); });
    // The gun moves 12 forward while its height follows 6 sin(pi t) - 10 t², ending 10 below rest
    // at t = 1.
    add("throw", 20, 14, [&](float t, int, PoseValues& p) {
        p[Gun][0] = gunRest[0] + 12 * t;
        p[Gun][2] = gunRest[2] + 6 * std::sin(std::numbers::pi_v<float> * t) - 10 * t * t;
    });
    add("drop", 15, 10, [&](float t, int, PoseValues& p) { p[Gun][2] = gunRest[2] - 12 * t; });
    // The left hand moves 3 forward and 4 towards -y and back, peaking at t = 0.5.
    add("pullpin", 15, 12, [&](float t, int, PoseValues& p) {
        p[LeftHand][0] = leftRest[0] + 3 * std::sin(std::numbers::pi_v<float> * t);
        p[LeftHand][1] = leftRest[1] - 4 * std::sin(std::numbers::pi_v<float> * t);
    });
    add("idle1", 10, 20, [&](float t, int, PoseValues& p) { sway(t, p, 0.5f); });
    return m;
}

// The skin table has three families of two references: family f maps reference 0 to texture f
// (white, blue or red) and reference 1 to texture 3, the pole. The pole box uses reference 1 and
// spans z 0 to 72, matching the hit box; the cloth box uses reference 0 on the cloth bone at
// height 70, spanning x 0 to 22 and z 63 to 77. Idle swings the cloth ±0.3 rad on its third
// rotation channel once per cycle and ±0.06 rad on its first twice per cycle.
Model flagModel()
{
    Model m;
    m.name = "flag";
    m.bones.push_back(makeBone("pole", -1, {0, 0, 0}));
    m.bones.push_back(makeBone("cloth", 0, {0, 0, 70}));
    m.textures.push_back(makeTexture("white.bmp", 16, 16, {235, 235, 235}, {200, 200, 200}, 4));
    m.textures.push_back(makeTexture("blue.bmp", 16, 16, {30, 60, 200}, {240, 240, 240}, 4));
    m.textures.push_back(makeTexture("red.bmp", 16, 16, {200, 30, 30}, {240, 240, 240}, 4));
    m.textures.push_back(makeTexture("pole.bmp", 16, 16, {150, 150, 150}, {120, 120, 120}, 0));
    m.skinRefs = 2;
    m.skinFamilies = 3;
    m.skinTable = {0, 3, 1, 3, 2, 3};
    BodyPart bp;
    bp.name = "flag";
    Submodel sm;
    sm.name = "flag";
    addBox(sm, 0, {0, 0, 36}, {0.8f, 0.8f, 36}, 1, 16, 16);
    addBox(sm, 1, {11, 0, -7}, {11, 0.4f, 7}, 0, 16, 16);
    bp.submodels.push_back(std::move(sm));
    m.bodyParts.push_back(std::move(bp));
    m.hitBoxes.push_back({0, 0, {-1, -1, 0}, {1, 1, 72}});
    m.sequences.push_back(makeSequence(m, "idle", 10, 20, [](float t, int, PoseValues& p) {
        p[1][5] = 0.3f * std::sin(2 * std::numbers::pi_v<float> * t);
        p[1][3] = 0.06f * std::sin(4 * std::numbers::pi_v<float> * t);
    }));
    return m;
}

// Same three-family skin scheme as the flag: reference 0 picks stone, blue or red and reference 1
// is always the mark texture. The three boxes are stacked without gaps: a slab from z 0 to 3, a
// plate from 3 to 3.8 and a cap from 3.8 to 4.6.
Model baseModel()
{
    Model m;
    m.name = "base";
    m.bones.push_back(makeBone("base", -1, {0, 0, 0}));
    m.textures.push_back(makeTexture("stone.bmp", 16, 16, {110, 110, 105}, {90, 90, 85}, 2));
    m.textures.push_back(makeTexture("blue.bmp", 16, 16, {30, 60, 200}, {20, 40, 150}, 0));
    m.textures.push_back(makeTexture("red.bmp", 16, 16, {200, 30, 30}, {150, 20, 20}, 0));
    m.textures.push_back(makeTexture("mark.bmp", 16, 16, {240, 240, 240}, {220, 220, 220}, 0));
    m.skinRefs = 2;
    m.skinFamilies = 3;
    m.skinTable = {0, 3, 1, 3, 2, 3};
    BodyPart bp;
    bp.name = "base";
    Submodel sm;
    sm.name = "base";
    addBox(sm, 0, {0, 0, 1.5f}, {24, 24, 1.5f}, 0, 16, 16);
    addBox(sm, 0, {0, 0, 3.4f}, {16, 16, 0.4f}, 1, 16, 16);
    addBox(sm, 0, {0, 0, 4.2f}, {3, 3, 0.4f}, 1, 16, 16);
    bp.submodels.push_back(std::move(sm));
    m.bodyParts.push_back(std::move(bp));
    m.sequences.push_back(makeSequence(m, "idle", 10, 2, [](float, int, PoseValues&) {}));
    return m;
}

} // namespace studio
