// Skeletal animation: bone classes, frame advance, channel sampling over runs, quaternion blending, the
// two-layer split, the posture correction, hit tests and attachments.
#include "tests/combat/model_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

float angleZ(const Quat& q) { return 2 * std::atan2(q.z, q.w); }

Vec3f translation(const Mat34& m) { return {m.m[0][3], m.m[1][3], m.m[2][3]}; }

bool sameTransform(const Mat34& a, const Mat34& b)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a.m[r][c] - b.m[r][c]) > 1e-4f)
                return false;
    return true;
}

// A model with the sequences the frame-advance rules single out.
studio::Model timingModel()
{
    studio::Model m = studio::tinyModel();
    m.sequences.clear();
    auto still = [](float, int, studio::PoseValues&) {};
    m.sequences.push_back(studio::makeSequence(m, "shoot", 30, 10, still));
    m.sequences.push_back(studio::makeSequence(m, "run", 30, 31, still));
    m.sequences.push_back(studio::makeSequence(m, "insert", 20, 10, still));
    m.sequences.push_back(studio::makeSequence(m, "reload", 15, 30, still));
    m.sequences.push_back(studio::makeSequence(m, "still", 10, 1, still));
    return m;
}

} // namespace

TEST(ModelAnim, BoneClassesFollowTheSkeleton)
{
    Model_MDL m = loadModel(studio::outfitModel(0));
    auto cls = [&](const char* name) { return int(m.boneClass[m.boneIndex(name)]); };
    EXPECT_EQ(cls("Bip01"), BoneNone);
    EXPECT_EQ(cls("Bip01 Pelvis"), BoneLegs); // bone 1 joins the legs
    EXPECT_EQ(cls("Bip01 L Thigh"), BoneLegs);
    EXPECT_EQ(cls("Bip01 R Foot"), BoneLegs);
    EXPECT_EQ(cls("Bip01 Neck"), BoneHead);
    EXPECT_EQ(cls("Bip01 Head"), BoneHead);
    EXPECT_EQ(cls("Bip01 Spine1"), BoneSpine);
    EXPECT_EQ(cls("Bip01 R Hand"), BoneSpine);

    // Names are compared exactly: "Bip01 Spine1" alone does not make a spine.
    studio::Model lone = studio::tinyModel();
    lone.bones[2].name = "Bip01 Spine1";
    Model_MDL l = loadModel(lone);
    EXPECT_EQ(int(l.boneClass[2]), BoneNone);
    EXPECT_EQ(int(l.boneClass[1]), BoneNone);
}

TEST(ModelAnim, FrameAdvanceLoopsTheLowerLayerAndHoldsTheUpperOne)
{
    Model_MDL m = loadModel(timingModel());
    // shoot: cadence 10 on 10 frames at 30 fps -> 100 frames a second, played once then held on 9.
    m.fitShootSpeed(10);
    EXPECT_FLOAT_EQ(m.shootSpeed, 10.f * 10.f / 30.f);
    EXPECT_FLOAT_EQ(m.shootFrames, -1.f);
    m.setSequenceByName("shoot", 1);
    EXPECT_EQ(m.upperFrameCount, 10);
    m.layerFrame[1] = 0;
    m.advanceFrame(0.05f, 1);
    EXPECT_NEAR(m.layerFrame[1], 5.f, 1e-4f);
    EXPECT_FALSE(m.upperEnded);
    m.advanceFrame(0.05f, 1);
    EXPECT_TRUE(m.upperEnded);
    EXPECT_FLOAT_EQ(m.layerFrame[1], 9.f);
    m.advanceFrame(0.001f, 1); // 9.1 wraps below 9 again: held
    EXPECT_FLOAT_EQ(m.layerFrame[1], 9.f);

    // run: 31 frames at 29.5 advanced by 2 frames -> 1.5, the lower layer's wrap flagged.
    m.setSequenceByName("run", 0);
    m.layerFrame[0] = 29.5f;
    m.advanceFrame(2.f / 30.f, 0);
    EXPECT_NEAR(m.layerFrame[0], 1.5f, 1e-4f);
    EXPECT_TRUE(m.lowerEnded);
    m.advanceFrame(1.f / 30.f, 0);
    EXPECT_FALSE(m.lowerEnded);
    // A frame landing exactly on 0 becomes the last frame.
    m.layerFrame[0] = 0;
    m.advanceFrame(0, 0);
    EXPECT_FLOAT_EQ(m.layerFrame[0], 30.f);
    // One frame: always 0.
    m.setSequenceByName("still", 0);
    m.advanceFrame(0.5f, 0);
    EXPECT_FLOAT_EQ(m.layerFrame[0], 0.f);

    // Six pellets and a 3 s reload: each insert lasts 0.5 s; one pellet times the whole reload.
    m.balles_par_tir = 6;
    m.fitReloadSpeed(3);
    EXPECT_FLOAT_EQ(m.reloadSpeed, 10.f / 20.f * 6.f / 3.f);
    m.setSequenceByName("insert", 1);
    m.layerFrame[1] = 0;
    m.advanceFrame(0.25f, 1);
    EXPECT_NEAR(m.layerFrame[1], 5.f, 1e-4f); // half of the insert's 10 frames
    m.balles_par_tir = 1;
    m.fitReloadSpeed(3);
    EXPECT_FLOAT_EQ(m.reloadSpeed, 30.f / 15.f / 3.f);
    m.fitReloadSpeed(0); // no division by zero: unchanged
    EXPECT_FLOAT_EQ(m.reloadSpeed, 30.f / 15.f / 3.f);

    // An unknown label resets the current sequence and keeps the layer's.
    const int before = m.layerSequence[1];
    EXPECT_EQ(m.setSequenceByName("nothing", 1), 0);
    EXPECT_EQ(m.layerSequence[1], before);
    EXPECT_EQ(m.upperFrameCount, 1);
}

TEST(ModelAnim, ChannelsSampleInsideAtAndPastTheirRuns)
{
    Model_MDL m = loadModel(studio::tinyModel());
    const float q = 1.f / 2048.f, p = 1.f / 32.f; // storage steps of rotations and positions
    struct Case {
        int f;
        float s, expect;
    };
    const Case cases[] = {
        {3, 0, studio::tinyRunsRotation(3)},                      // inside the stored values
        {3, 0.5f, 0.5f * (studio::tinyRunsRotation(3) + studio::tinyRunsRotation(4))},
        {9, 0.5f, studio::tinyRunsRotation(9)},                   // last stored value: no blend inside the run
        {100, 0.5f, 0.9f},                                        // past the stored values: the last one repeats
        {254, 0.5f, 0.5f * (0.9f + studio::tinyRunsRotation(255))}, // end of the run: blends into the next run
        {260, 0.25f, 0.75f * studio::tinyRunsRotation(260) + 0.25f * studio::tinyRunsRotation(261)},
        {299, 0, studio::tinyRunsRotation(299)},
        {5000, 0, studio::tinyRunsRotation(299)}, // past the sequence: its last frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        EXPECT_NEAR(angleZ(m.boneRotationAt(1, 0, 1, c.f, c.s)), c.expect, 2 * q);
        EXPECT_NEAR(m.bonePositionAt(1, 0, 1, c.f, c.s).x, 2 * c.expect, 2 * p);
    }
    // Unanimated channels keep the bone's value; the controller moves the head's y.
    m.drawPlayer(0);
    EXPECT_FLOAT_EQ(m.bonePositionAt(0, 0, 1, 0, 0).z, 60.f);
    // Controller 0 (-4..4) was set to 0 at load, quantised to setting 127 of 255.
    EXPECT_NEAR(m.bonePositionAt(0, 0, 1, 0, 0).y, -4.f + 127.f * 8.f / 255.f, 1e-4f);
    // Out-of-range sequences and bones sample nothing.
    EXPECT_EQ(m.bonePositionAt(7, 0, 1, 0, 0), Vec3f());
    EXPECT_EQ(m.bonePositionAt(0, 0, 9, 0, 0), Vec3f());
}

TEST(ModelAnim, ThePlainPoseBlendsItsBlends)
{
    studio::Model desc = studio::tinyModel();
    studio::Sequence s;
    s.label = "blended";
    s.frames = 2;
    s.blends = 2;
    s.anim.resize(6); // two blends of three bones
    s.anim[2][2] = {40, 40}; // blend 0: the hand at z 40
    s.anim[5][2] = {50, 50}; // blend 1: the hand at z 50
    desc.sequences.push_back(s);
    Model_MDL m = loadModel(desc);
    m.currentSequence = 2;
    for (auto [setting, z] : {std::pair{0, 40.f}, std::pair{255, 50.f}, std::pair{51, 42.f}}) {
        m.blendSetting[0] = uint8_t(setting);
        m.poseBones();
        EXPECT_NEAR(translation(m.boneTransforms[2]).z, z, 1e-3f) << setting;
    }
}

TEST(ModelAnim, QuatBlendEndsAndAntipodes)
{
    const Quat p = eulerToQuat(0, 0, 0), q = eulerToQuat(0, 0, 1.2f);
    EXPECT_NEAR(angleZ(quatBlend(p, q, 0)), 0.f, 1e-5f);
    EXPECT_NEAR(angleZ(quatBlend(p, q, 1)), 1.2f, 1e-5f);
    EXPECT_NEAR(angleZ(quatBlend(p, q, 0.5f)), 0.6f, 1e-5f);
    // -q is the same rotation as q: the blend takes the short way and stays on it.
    const Quat anti{-q.x, -q.y, -q.z, -q.w};
    EXPECT_NEAR(angleZ(quatBlend(q, anti, 0.3f)), 1.2f, 1e-5f);
    const Quat r = quatBlend(p, Quat{0, 0, 0, -1}, 0.7f);
    EXPECT_NEAR(std::fabs(r.w), 1.f, 1e-5f);
}

TEST(ModelAnim, TheLayersSplitAtThePelvis)
{
    Model_MDL m = loadModel(studio::outfitModel(0));
    const int thigh = m.boneIndex("Bip01 L Thigh"), hand = m.boneIndex("Bip01 R Hand"),
              pelvis = m.boneIndex("Bip01 Pelvis");
    m.setSequenceByName("run", 0);
    m.setSequenceByName("ref_reload_rifle", 1);
    m.layerFrame[0] = 2;
    m.layerFrame[1] = 3;
    m.drawPlayer(0);
    const Mat34 thighA = m.boneTransforms[thigh], handA = m.boneTransforms[hand];
    const Vec3f pelvisA = translation(m.boneTransforms[pelvis]);

    m.layerFrame[0] = 6; // legs move, upper body stays
    m.drawPlayer(0);
    EXPECT_FALSE(sameTransform(thighA, m.boneTransforms[thigh]));
    // The hand hangs from the pelvis, which the lower layer moves: compare it relative to the pelvis.
    const Vec3f moved = translation(m.boneTransforms[pelvis]) - pelvisA;
    EXPECT_NEAR((translation(m.boneTransforms[hand]) - translation(handA) - moved).length(), 0.f, 1e-3f);

    m.layerFrame[0] = 2;
    m.layerFrame[1] = 15; // upper body moves, legs stay
    m.drawPlayer(0);
    EXPECT_TRUE(sameTransform(thighA, m.boneTransforms[thigh]));
    EXPECT_FALSE(sameTransform(handA, m.boneTransforms[hand]));
    // The hand's transform of an outfit pose is saved for the weapon it holds.
    EXPECT_TRUE(sameTransform(m.handMatrix, m.boneTransforms[hand]));
}

TEST(ModelAnim, PostureCorrectionSparesReloadsAndC4)
{
    const studio::Model desc = studio::outfitModel(2); // an outfit marked for the correction
    Model_MDL corrected = loadModel(desc, true);
    Model_MDL plain = corrected;
    plain.poseCorrection = false;
    const int spine1 = corrected.boneIndex("Bip01 Spine1");
    for (const char* label : {"ref_shoot_rifle", "ref_reload_rifle", "ref_aim_c4"}) {
        SCOPED_TRACE(label);
        for (Model_MDL* m : {&corrected, &plain}) {
            m->setSequenceByName("idle1", 0);
            m->setSequenceByName(label, 1);
            m->drawPlayer(0);
        }
        const bool applies = std::string(label) == "ref_shoot_rifle";
        EXPECT_EQ(!sameTransform(corrected.boneTransforms[spine1], plain.boneTransforms[spine1]), applies);
    }
    // The generated outfit stands upright once corrected: its spine's z axis points up.
    corrected.setSequenceByName("ref_aim_rifle", 1);
    corrected.drawPlayer(0);
    EXPECT_GT(corrected.boneTransforms[spine1].m[2][2], 0.95f);
}

TEST(ModelAnim, HitTestsFollowThePose)
{
    Model_MDL m = loadModel(studio::tinyModel());
    m.setSequenceByName("idle1", 0);
    m.setSequenceByName("idle1", 1);
    m.drawPlayer(0);
    auto names = [&](Vec3f o, Vec3f d) {
        std::vector<std::string> out;
        for (const char* n : m.hitTest(o, d))
            out.push_back(n);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names({100, 0, 65}, {-1, 0, 0}), V{"Bip01 Head"});
    EXPECT_EQ(names({20, 100, 40}, {0, -1, 0}), V{"Bip01 L Hand"});
    EXPECT_NEAR(m.hitPoint.y, 3.f, 1e-3f);
    EXPECT_NEAR((m.hitNormal - Vec3f(0, 1, 0)).length(), 0.f, 1e-5f); // out of the box, toward the shooter
    // Overlapping root and head boxes: both named in box order, the nearer crossing kept.
    EXPECT_EQ(names({100, 0, 59}, {-1, 0, 0}), (V{"Bip01", "Bip01 Head"}));
    EXPECT_NEAR(m.hitPoint.x, 8.f, 1e-3f);
    EXPECT_TRUE(names({-100, 0, 65}, {-1, 0, 0}).empty()); // behind the origin
    EXPECT_TRUE(names({16000, 0, 65}, {-1, 0, 0}).empty()); // beyond 15000
    EXPECT_EQ(m.hitBoxCount, 3);

    // Moved and turned (posed unturned, as the game poses players): the boxes follow origin and yaw.
    m.origin = {500, 0, 0};
    m.angles = {0, -90, 0}; // turned by +90 degrees about z: the hand now sits at +y
    EXPECT_EQ(names({600, 20, 40}, {-1, 0, 0}), V{"Bip01 L Hand"});
    EXPECT_EQ(names({500, 100, 40}, {0, -1, 0}), (V{"Bip01", "Bip01 L Hand"}));
    EXPECT_NEAR(m.hitPoint.y, 23.f, 1e-3f);
}

TEST(ModelAnim, AHitBoxIsEnteredOnlyFromOutsideThroughTheFaceTheShotMeets)
{
    const Model_MDL m;
    const Vec3f lo(-1, -2, -3), hi(1, 2, 3);
    const Vec3f c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                        {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    // From each side the normal is that side's outward axis and the hit point lies on that side.
    const struct {
        Vec3f from, dir, normal, point;
    } cases[] = {
        {{50, 0.5f, 0.5f}, {-1, 0, 0}, {1, 0, 0}, {1, 0.5f, 0.5f}},
        {{-50, 0.5f, 0.5f}, {1, 0, 0}, {-1, 0, 0}, {-1, 0.5f, 0.5f}},
        {{0.5f, 50, 0.5f}, {0, -1, 0}, {0, 1, 0}, {0.5f, 2, 0.5f}},
        {{0.5f, -50, 0.5f}, {0, 1, 0}, {0, -1, 0}, {0.5f, -2, 0.5f}},
        {{0.5f, 0.5f, 50}, {0, 0, -1}, {0, 0, 1}, {0.5f, 0.5f, 3}},
        {{0.5f, 0.5f, -50}, {0, 0, 1}, {0, 0, -1}, {0.5f, 0.5f, -3}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.normal.x << "," << k.normal.y << "," << k.normal.z);
        Vec3f hit, normal;
        ASSERT_TRUE(m.segmentHitsHitBox(c, k.from, k.dir, hit, normal));
        EXPECT_NEAR((normal - k.normal).length(), 0.f, 1e-5f);
        EXPECT_NEAR((hit - k.point).length(), 0.f, 1e-3f);
    }
    // A shot that starts inside the box leaves it through back faces only: no hit, whichever way it goes.
    for (const Vec3f dir : {Vec3f(1, 0, 0), Vec3f(0, -1, 0), Vec3f(0, 0, 1), Vec3f(0.6f, 0.8f, 0)}) {
        Vec3f hit, normal;
        EXPECT_FALSE(m.segmentHitsHitBox(c, {0.2f, 0.1f, 0}, dir, hit, normal));
    }
    // A shot that passes beside the box, or points away from it, misses.
    Vec3f hit, normal;
    EXPECT_FALSE(m.segmentHitsHitBox(c, {50, 5, 0}, {-1, 0, 0}, hit, normal));
    EXPECT_FALSE(m.segmentHitsHitBox(c, {50, 0, 0}, {1, 0, 0}, hit, normal));
}

TEST(ModelAnim, AttachmentsFollowTheirBoneAndMirrorOnlyLeftHandedModels)
{
    studio::Model desc = studio::tinyModel();
    desc.attachments[0].pos = {1, 2, 0};
    Model_MDL m = loadModel(desc);
    m.setSequenceByName("idle1", 0);
    m.drawPlayer(0);
    EXPECT_EQ(m.attachmentPosition(false), Vec3f(21, 2, 40));
    EXPECT_EQ(m.attachmentPosition(true), Vec3f(21, 2, 40)); // right-handed: unmirrored
    m.droitier = false;
    EXPECT_EQ(m.attachmentPosition(true), Vec3f(21, -2, 40));
    EXPECT_NEAR((m.attachmentPositionOf(1, false) - Vec3f(0, -4.f + 127.f * 8.f / 255.f, 65)).length(), 0.f, 1e-4f);
    EXPECT_EQ(m.attachmentPositionOf(5, false), Vec3f());
    EXPECT_NEAR(raySphereDistance({0, 0, 0}, {1, 0, 0}, {10, 0, 0}, 2), 8.f, 1e-5f);
    EXPECT_EQ(raySphereDistance({0, 0, 0}, {1, 0, 0}, {10, 5, 0}, 2), -1.f);
}

TEST(ModelAnim, EmptyModelsAreNeverPosedOrHit)
{
    Model_MDL m;
    m.drawPlayer(0);
    m.poseBones();
    m.advanceFrame(0.1f, 1);
    EXPECT_TRUE(m.hitTest({0, 0, 0}, {1, 0, 0}).empty());
    EXPECT_EQ(m.setSequenceByName("run", 0), 0);
}
