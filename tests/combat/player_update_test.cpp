// The per-frame player update, stepped frame by frame at 10 ms on fixture models: the local action machine
// (fire rate, auto-reload, shell reload and its interruption, pull-pin, death) and a remote player's
// interpolation (catch-up, angle wrap, walk cycles, revival, bad ticks, bad indexes, non-finite states).
#include "tests/combat/player_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace playertest;

namespace {

constexpr float kDt = 0.01f;

struct LocalPlayer {
    std::vector<std::unique_ptr<Model_MDL>> models = weaponModels();
    Aplayer p;
    int frame = 0;

    explicit LocalPlayer(int weapon)
    {
        p.isLocal = true;
        p.dead = false;
        p.spectator = false;
        p.selectSkin(outfits(1), 0, 22);
        p.selectWeapon(models, weapon, kWeaponCount);
        p.frameTime = kDt;
        p.lowerSequence = "idle1";
        // The constructed state plays out its "idle1" first.
        for (int i = 0; i < 100 && p.upperAction != "aim"; ++i)
            step();
    }
    void step()
    {
        p.updateAnimation(kDt);
        ++frame;
    }
    int viewSequenceIndex(const char* label) const
    {
        const StudioData* d = p.viewModel.data();
        for (size_t i = 0; i < d->sequences.size(); ++i)
            if (d->sequences[i].label == label)
                return int(i);
        return -1;
    }
};

} // namespace

TEST(PlayerActions, HeldFireShootsOncePerShootSequence)
{
    LocalPlayer l(kMac10); // automatic, cadence 8: the shoot sequence is fitted to 1/8 s
    ASSERT_EQ(l.p.upperAction, "aim");
    l.p.firing = true;
    std::vector<int> shots;
    for (int i = 0; i < 100; ++i) {
        l.step();
        if (l.p.shotFired)
            shots.push_back(l.frame);
    }
    ASSERT_GE(shots.size(), 7u);
    EXPECT_EQ(l.p.weaponModel.ammo, 17 - int(shots.size()));
    // 9 frame steps of the 10-frame sequence at 80 frames/s = 0.1125 s, then the next update fires.
    for (size_t i = 1; i < shots.size(); ++i) {
        const float gap = float(shots[i] - shots[i - 1]) * kDt;
        EXPECT_GE(gap, 0.1125f) << i;
        EXPECT_LE(gap, 0.1125f + 2 * kDt) << i;
    }
}

TEST(PlayerActions, LastRoundStartsTheReloadRightAfterTheShot)
{
    LocalPlayer l(kUsp);
    l.p.weaponModel.ammo = 1;
    l.p.firing = true;
    l.step();
    ASSERT_TRUE(l.p.shotFired);
    EXPECT_EQ(l.p.weaponModel.ammo, 0);
    EXPECT_EQ(l.p.viewSequence, "shoot");
    const int shotFrame = l.frame;

    int endFrame = -1, reloadFrame = -1;
    bool thirdPersonInStep = false;
    for (int i = 0; i < 600 && l.p.weaponModel.ammo == 0; ++i) {
        l.step();
        EXPECT_FALSE(l.p.shotFired) << l.frame; // held fire never shoots an empty gun
        if (endFrame < 0 && l.p.upperAction == "aim")
            endFrame = l.frame;
        if (reloadFrame < 0 && l.p.viewSequence == "reload")
            reloadFrame = l.frame;
        if (reloadFrame > 0 && l.frame == reloadFrame + 100) {
            // The outfit's 41-frame reload follows the first-person 61-frame one.
            EXPECT_EQ(l.p.skinModel.layerFrame[1], std::trunc(41.f * l.p.viewModel.layerFrame[1] / 61.f));
            EXPECT_GT(l.p.skinModel.layerFrame[1], 0.f);
            thirdPersonInStep = true;
        }
    }
    // Cadence 2.5: 9 steps at 25 frames/s = 0.36 s.
    EXPECT_NEAR((endFrame - shotFrame) * kDt, 0.36f, 0.015f);
    EXPECT_EQ(reloadFrame, endFrame + 1);
    EXPECT_TRUE(thirdPersonInStep);
    // The 3 s reload fills the magazine and goes back to aiming.
    EXPECT_NEAR((l.frame - reloadFrame) * kDt, 3.0f * 60 / 61, 0.02f);
    EXPECT_EQ(l.p.weaponModel.ammo, 12);
    EXPECT_EQ(l.p.upperAction, "aim");
    EXPECT_FALSE(l.p.actionPending);
}

TEST(PlayerActions, ShellReloadInsertsRoundByRound)
{
    LocalPlayer l(kSpas); // 10 rounds, 6 pellets: shell by shell
    l.p.weaponModel.ammo = 2;
    l.p.startReload();
    std::vector<std::string> labels = {l.p.viewSequence};
    int inserted = 0, last = 2;
    for (int i = 0; i < 1000 && l.p.upperAction != "aim"; ++i) {
        l.step();
        if (l.p.viewSequence != labels.back())
            labels.push_back(l.p.viewSequence);
        inserted += l.p.weaponModel.ammo - last;
        last = l.p.weaponModel.ammo;
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"start_reload", "insert", "after_reload", "idle1"}));
    EXPECT_EQ(inserted, 8);
    EXPECT_EQ(l.p.weaponModel.ammo, 10);
}

TEST(PlayerActions, FiringInterruptsAShellReload)
{
    LocalPlayer l(kSpas);
    l.p.weaponModel.ammo = 2;
    l.p.startReload();
    for (int i = 0; i < 1000 && l.p.weaponModel.ammo < 5; ++i)
        l.step();
    ASSERT_EQ(l.p.weaponModel.ammo, 5);
    ASSERT_EQ(l.p.viewSequence, "insert");
    l.p.firing = true;
    l.step();
    EXPECT_FALSE(l.p.shotFired);
    EXPECT_EQ(l.p.viewSequence, "after_reload");
    l.p.firing = false;
    for (int i = 0; i < 1000 && l.p.upperAction != "aim"; ++i)
        l.step();
    EXPECT_EQ(l.p.upperAction, "aim");
    EXPECT_EQ(l.p.weaponModel.ammo, 5); // the rounds inserted so far, no more
}

TEST(PlayerActions, EmptyThrowablesNeverReload)
{
    struct Case {
        int weapon;
        bool pullpin, reloads;
    } cases[] = {
        {kGrenade, true, false}, {kFumigene, true, false}, {kC4, false, false},
        {kPlasma, false, false}, {kUsp, false, true},
    };
    for (const Case& c : cases) {
        LocalPlayer l(c.weapon);
        l.p.weaponModel.ammo = 0;
        for (int i = 0; i < 5; ++i)
            l.step();
        EXPECT_EQ(l.p.viewModel.layerSequence[1] == l.viewSequenceIndex("pullpin"), c.pullpin) << c.weapon;
        EXPECT_EQ(l.p.upperAction == "reload", c.reloads) << c.weapon;
        EXPECT_EQ(l.p.actionPending, c.reloads) << c.weapon;
    }
}

TEST(PlayerActions, ThrowThenPullPinAndNoNegativeMagazine)
{
    LocalPlayer g(kGrenade);
    g.p.weaponModel.ammo = 1;
    g.p.firing = true;
    g.step();
    EXPECT_TRUE(g.p.shotFired);
    EXPECT_EQ(g.p.viewSequence, "throw");
    g.p.firing = false;
    bool idleAfterThrow = false;
    for (int i = 0; i < 200 && g.p.upperAction != "aim"; ++i) {
        g.step();
        idleAfterThrow = g.p.viewSequence == "idle";
    }
    EXPECT_TRUE(idleAfterThrow);
    g.step();
    EXPECT_EQ(g.p.viewModel.layerSequence[1], g.viewSequenceIndex("pullpin"));

    // Operator mode fires an empty plasma gun: the shot goes, the magazine stays at zero.
    LocalPlayer l(kPlasma);
    l.p.weaponModel.ammo = 0;
    l.p.firing = true;
    l.step();
    EXPECT_TRUE(l.p.shotFired);
    EXPECT_EQ(l.p.weaponModel.ammo, 0);
}

TEST(PlayerActions, DeathRestsOnTheLastFramesThenDrawOnRevival)
{
    LocalPlayer l(kUsp);
    l.p.randomSource = [] { return 32767; };
    l.p.dead = true;
    for (int i = 0; i < 300; ++i)
        l.step();
    EXPECT_EQ(l.p.lowerPlaying, "forward");
    EXPECT_EQ(l.p.upperPlaying, "forward");
    EXPECT_TRUE(l.p.weaponChanged);
    EXPECT_GE(l.p.skinModel.layerFrame[0], 8.f); // near the end of the 11-frame fall
    float lowest = 100;
    for (int i = 0; i < 50; ++i) {
        l.step();
        lowest = std::min(lowest, l.p.skinModel.layerFrame[0]);
    }
    EXPECT_GE(lowest, 8.f); // never starts the fall again

    // Revived: the controls ask for a standing pose again and the machine goes back to aiming; the next
    // death draws its sequence anew.
    l.p.dead = false;
    l.p.lowerSequence = "idle1";
    for (int i = 0; i < 300 && l.p.upperAction != "aim"; ++i)
        l.step();
    l.step();
    EXPECT_EQ(l.p.upperAction, "aim");
    EXPECT_FALSE(l.p.deathChosen);
    EXPECT_EQ(l.p.lowerPlaying, "idle1");
    EXPECT_EQ(l.p.upperPlaying, "ref_shoot_onehanded");
    l.p.randomSource = [] { return 0; };
    l.p.dead = true;
    l.step();
    EXPECT_EQ(l.p.lowerPlaying, "death1");
    EXPECT_EQ(l.p.skinModel.layerFrame[0] < 1.f, true);
}

namespace {

PlayerSnapshot snap(uint32_t tick, float x, float yaw = 0, bool dead = false)
{
    PlayerSnapshot s;
    s.tick = tick;
    s.position = Vec3f(x, 0, 0);
    s.angles = Vec3f(0, yaw, 0);
    s.lowerSequence = 1; // "run", 31 frames
    s.upperSequence = 0;
    s.dead = dead;
    s.direction = 1;
    s.walking = true;
    return s;
}

struct RemotePlayer {
    Aplayer p;
    RemotePlayer() { p.selectSkin(outfits(1), 0, 22); }
    // Updates until the player interpolates towards the state of `tick`; the number of updates, or -1.
    int runUntilTarget(uint32_t tick, int limit = 1000)
    {
        for (int i = 0; i <= limit; ++i) {
            if (p.snapTo.tick == tick)
                return i;
            p.updateAnimation(kDt);
        }
        return -1;
    }
    bool sane() const
    {
        const Model_MDL& m = p.skinModel;
        return std::isfinite(p.position.x) && std::isfinite(p.position.y) && std::isfinite(p.position.z) &&
               std::isfinite(p.angles.y) && std::isfinite(p.angles.z) && std::isfinite(m.pitch) &&
               std::isfinite(m.layerFrame[0]) && std::isfinite(m.layerFrame[1]) && m.layerSequence[0] >= 0 &&
               m.layerSequence[0] < m.sequenceCount() && m.layerSequence[1] >= 0 &&
               m.layerSequence[1] < m.sequenceCount() && p.stepInterval >= 0;
    }
};

} // namespace

TEST(RemotePlayer, QueuedStatesPlayTheStepFaster)
{
    // With one state waiting the 1 s step from A to B takes 100 updates of 10 ms; with two it takes 50.
    for (int waiting : {1, 2}) {
        RemotePlayer r;
        for (uint32_t k = 0; k < uint32_t(2 + waiting); ++k)
            r.p.snapshots.push_back(snap(1000 + 1000 * k, 100.f * float(k)));
        ASSERT_GE(r.runUntilTarget(2000), 0);
        ASSERT_EQ(r.p.snapshots.size(), size_t(waiting));
        for (int i = 0; i < 25; ++i)
            r.p.updateAnimation(kDt);
        EXPECT_NEAR(r.p.position.x, 25.f * float(waiting), 0.6f) << waiting;
        const int rest = r.runUntilTarget(3000);
        EXPECT_NEAR(25 + rest, 100 / waiting, 1) << waiting;
        EXPECT_TRUE(r.p.walking);
    }
}

TEST(RemotePlayer, YawTakesTheShortWayAcrossZero)
{
    struct Case {
        float from, to, half;
    } cases[] = {{350, 10, 360}, {10, 350, 0}, {90, 270, 180}, {0, 181, -89.5f}};
    for (const Case& c : cases) {
        RemotePlayer r;
        r.p.snapshots = {snap(1000, 0, c.from), snap(2000, 0, c.from), snap(3000, 0, c.to)};
        ASSERT_GE(r.runUntilTarget(3000), 0);
        for (int i = 0; i < 50; ++i)
            r.p.updateAnimation(kDt);
        EXPECT_NEAR(r.p.angles.y, c.half, 0.6f) << c.from << " -> " << c.to;
    }
}

TEST(RemotePlayer, OneWalkCyclePerHundredUnits)
{
    // Frames 5 to 10 of the 30-step run over 250 units: two whole cycles more (65 forward, -85 backward).
    struct Case {
        int direction;
        float half;
    } cases[] = {{1, 7}, {-1, 23}};
    for (const Case& c : cases) {
        RemotePlayer r;
        PlayerSnapshot a = snap(1000, 0), b = snap(2000, 250);
        a.lowerFrame = 5;
        b.lowerFrame = 10;
        a.direction = b.direction = c.direction;
        r.p.snapshots = {a, b};
        ASSERT_GE(r.runUntilTarget(2000), 0);
        EXPECT_EQ(r.p.frameDeltas[0], c.direction > 0 ? 65 : -85);
        for (int i = 0; i < 50; ++i)
            r.p.updateAnimation(kDt);
        EXPECT_EQ(r.p.skinModel.layerFrame[0], c.half) << c.direction;
        EXPECT_EQ(r.p.moveDirection, float(c.direction));
    }
}

TEST(RemotePlayer, RevivedPlayerJumpsToItsNewPlace)
{
    RemotePlayer r;
    r.p.snapshots = {snap(1000, 0, 0, true), snap(2000, 0, 0, true), snap(3000, 500)};
    ASSERT_GE(r.runUntilTarget(2000), 0);
    EXPECT_TRUE(r.p.dead);
    ASSERT_GE(r.runUntilTarget(3000), 0);
    for (int i = 0; i < 20; ++i) {
        r.p.updateAnimation(kDt);
        EXPECT_TRUE(r.p.position.x == 0.f || r.p.position.x == 500.f) << r.p.position.x;
    }
    EXPECT_EQ(r.p.position.x, 500.f);
    EXPECT_FALSE(r.p.dead);
    EXPECT_FALSE(r.p.deathAnnounced);

    // A death message keeps it dead while its states still say alive.
    r.p.deathAnnounced = true;
    r.p.snapshots.push_back(snap(4000, 600));
    r.runUntilTarget(4000);
    EXPECT_TRUE(r.p.dead);
}

TEST(RemotePlayer, EqualAndReversedTicksNeverDivideByZero)
{
    RemotePlayer r;
    r.p.snapshots = {snap(1000, 0), snap(2000, 100), snap(2000, 200), snap(1500, 300), snap(3000, 400)};
    for (int i = 0; i < 400; ++i) {
        r.p.updateAnimation(kDt);
        ASSERT_TRUE(r.sane()) << i;
    }
    EXPECT_EQ(r.p.snapTo.tick, 3000u);
    EXPECT_EQ(r.p.position.x, 400.f);

    // Only an older state waiting: no step back, and the player stops walking.
    r.p.snapshots = {snap(2500, 900)};
    for (int i = 0; i < 50; ++i)
        r.p.updateAnimation(kDt);
    EXPECT_EQ(r.p.snapTo.tick, 3000u);
    EXPECT_EQ(r.p.position.x, 400.f);
    EXPECT_FALSE(r.p.walking);
}

TEST(RemotePlayer, NewcomerShowsItsFirstStateAtOnce)
{
    // A player an hour into its session sends its first state: the very next update shows it there, with
    // its own pose, alive or dead as the state says; no wait and no glide from the origin.
    for (bool dead : {false, true}) {
        RemotePlayer r;
        PlayerSnapshot first = snap(3600000, 50, 90, dead);
        first.position.y = -20;
        first.pitch = 12;
        first.lowerSequence = 2; // "jump", 11 frames
        first.lowerFrame = 4;
        first.upperSequence = 14; // "ref_reload_onehanded", 41 frames
        first.upperFrame = 7;
        r.p.snapshots = {first};
        r.p.updateAnimation(kDt);
        EXPECT_EQ(r.p.snapTo.tick, 3600000u);
        EXPECT_EQ(r.p.position, first.position);
        EXPECT_EQ(r.p.angles.y, 90.f);
        EXPECT_EQ(r.p.skinModel.pitch, 12.f);
        EXPECT_EQ(r.p.skinModel.layerSequence[0], 2);
        EXPECT_EQ(r.p.skinModel.layerFrame[0], 4.f);
        EXPECT_EQ(r.p.skinModel.layerSequence[1], 14);
        EXPECT_EQ(r.p.skinModel.layerFrame[1], 7.f);
        EXPECT_EQ(r.p.dead, dead);

        // It stays there until the next state, then walks the 50 ms step to it, never back to the origin.
        for (int i = 0; i < 20; ++i)
            r.p.updateAnimation(kDt);
        EXPECT_EQ(r.p.position, first.position);
        r.p.snapshots.push_back(snap(3600050, 60, 90, dead));
        float x = r.p.position.x;
        int updates = 0;
        for (; updates < 20 && r.p.position.x < 60.f; ++updates) {
            r.p.updateAnimation(kDt);
            EXPECT_GE(r.p.position.x, x);
            x = r.p.position.x;
        }
        EXPECT_LE(updates, 8) << dead; // the advance, then five 10 ms updates (and float rounding)
        EXPECT_EQ(r.p.dead, dead);
    }
}

TEST(RemotePlayer, StandingStillKeepsTheStepInterval)
{
    RemotePlayer r;
    r.p.snapshots = {snap(1000, 0), snap(2000, 0), snap(3000, 0)};
    ASSERT_GE(r.runUntilTarget(3000), 0);
    for (int i = 0; i < 30; ++i)
        r.p.updateAnimation(kDt);
    EXPECT_EQ(r.p.stepInterval, 300);

    // Moving 40 units a second with one state queued: 3000 / 1 = 3000 ms between steps.
    r.p.snapshots = {snap(4000, 40)};
    r.runUntilTarget(4000);
    r.p.updateAnimation(kDt);
    EXPECT_EQ(r.p.stepInterval, 3000);
}

TEST(RemotePlayer, PeerIndexesAndNonFiniteStatesAreNotUsed)
{
    RemotePlayer r;
    const int count = r.p.skinModel.sequenceCount();
    PlayerSnapshot a = snap(1000, 0), b = snap(2000, 100), c = snap(3000, 200);
    a.lowerSequence = b.lowerSequence = 200;
    a.upperSequence = b.upperSequence = 255;
    a.lowerFrame = b.upperFrame = 65535;
    PlayerSnapshot nanPos = snap(2500, std::nanf("")), infPitch = snap(2600, 150), hugeAngle = snap(2700, 0);
    infPitch.pitch = INFINITY;
    PlayerSnapshot hugePitch = snap(2650, 150);
    hugePitch.pitch = 1e300;
    hugeAngle.angles.y = 3e38f;
    hugeAngle.position = Vec3f(-3e38f, 3e38f, 0);
    r.p.snapshots = {a, b, nanPos, infPitch, hugePitch, hugeAngle, c};
    for (int i = 0; i < 500; ++i) {
        r.p.updateAnimation(kDt);
        ASSERT_TRUE(r.sane()) << i;
    }
    EXPECT_EQ(r.p.snapTo.tick, 3000u);
    EXPECT_LT(r.p.skinModel.layerSequence[0], count);
    EXPECT_EQ(r.p.skinModel.layerSequence[1], 0);
    EXPECT_TRUE(r.p.snapshots.size() == 1 && r.p.snapshots.front().tick == 3000u);
}
