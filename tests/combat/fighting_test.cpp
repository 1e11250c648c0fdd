// Fighting: the weapon choosers under level and mask, the shot end point with spread and recoil, the shot
// hit test over posed players, the damage fall-off and the damage modes.
#include "combat/aplayer.h"
#include "combat/shot_aim.h"
#include "combat/shot_hit.h"
#include "combat/weapon_choice.h"
#include "tests/combat/player_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

std::string maskWith(std::initializer_list<int> forbidden, size_t length = 29)
{
    std::string m(length, '*');
    for (int i : forbidden)
        m[size_t(i)] = '-';
    return m;
}

WeaponChoiceRules rules(const std::string& mask, int weaponLevel, int choice)
{
    WeaponChoiceRules r;
    r.mask = mask;
    r.weaponLevel = weaponLevel;
    int choices[kWeaponCategoryCount];
    std::fill(std::begin(choices), std::end(choices), choice);
    computeCategoryLevels(r, choices);
    return r;
}

} // namespace

TEST(WeaponChoice, CategoryKeysUnderLevelAndMask)
{
    const std::string all = maskWith({});
    const std::string pistolsOff = maskWith({0, 1, 2, 3});
    const std::string rifle4Only = maskWith({12, 13, 14});
    const std::string lowOnly = maskWith({1, 2, 3});
    const std::string shortMask(27, '*');
    const struct {
        const char* what;
        const std::string& mask;
        int weaponLevel, choice, category, expected;
    } cases[] = {
        {"choice 3, account level 2: the Deagle", all, 2, 3, 0, 1},
        {"choice 0 allowed", all, 4, 0, 5, 20},
        {"forbidden choice falls back from the level down to 4", rifle4Only, 4, 0, 3, 15},
        {"fallback below the level", lowOnly, 3, 2, 0, 0},
        {"a category with every weapon forbidden", pistolsOff, 4, 3, 0, -1},
        {"weapon level 0: nothing, and no read before the mask", all, 0, 0, 0, -1},
        {"a weapon level above 4 stays in its category", maskWith({3, 4, 5, 6, 7}), 9, 3, 0, 2},
        {"a mask shorter than the weapons is refused", shortMask, 4, 3, 6, -1},
        {"an empty mask is refused", std::string(), 4, 0, 0, -1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(chooseCategoryWeapon(rules(k.mask, k.weaponLevel, k.choice), k.category), k.expected);
    }
    EXPECT_EQ(wrapCategory(-1), 6);
    EXPECT_EQ(wrapCategory(7), 0);
    EXPECT_EQ(wrapCategory(3), 3);
}

TEST(WeaponChoice, CyclingSkipsForbiddenCategoriesAndStopsWhenAllAreForbidden)
{
    // Category 1 (shotguns) wholly forbidden: forward from pistols lands on light rifles.
    const std::string noShotguns = maskWith({4, 5, 6, 7});
    WeaponChoiceRules r = rules(noShotguns, 2, 3);
    int category = 0;
    EXPECT_EQ(chooseCycledWeapon(r, category, true), 9); // light rifle level 2
    EXPECT_EQ(category, 2);
    EXPECT_EQ(chooseCycledWeapon(r, category, false), 1); // back over the shotguns to the pistols
    EXPECT_EQ(category, 0);
    EXPECT_EQ(chooseCycledWeapon(r, category, false), 25); // wraps to the explosives
    EXPECT_EQ(category, 6);

    // Only one weapon allowed: cycling either way comes back to it.
    std::string one(29, '-');
    one[17] = '*';
    r = rules(one, 4, 3);
    category = 4;
    EXPECT_EQ(chooseCycledWeapon(r, category, true), 17);
    EXPECT_EQ(category, 4);

    // Everything forbidden (or a short mask): the search ends and the category does not move.
    for (const std::string& mask : {std::string(29, '-'), std::string(10, '*')}) {
        r = rules(mask, 4, 3);
        category = 3;
        EXPECT_EQ(chooseCycledWeapon(r, category, true), -1);
        EXPECT_EQ(chooseCycledWeapon(r, category, false), -1);
        EXPECT_EQ(category, 3);
    }

    // Free cycling wraps over every index.
    EXPECT_EQ(chooseFreeCycledWeapon(0, false), kWeaponCount - 1);
    EXPECT_EQ(chooseFreeCycledWeapon(kWeaponCount - 1, true), 0);
    EXPECT_EQ(chooseFreeCycledWeapon(5, true), 6);
}

namespace {

struct AimRig {
    Camera aim, move;
    Vec3f aimTurn, moveTurn;
    Aplayer shooter;
    ShotAimState state{aim, move, aimTurn, moveTurn, 0.f, false};

    AimRig()
    {
        shooter.position = {100, 200, 0};
        shooter.weaponModel.deviance_h = 2.f;
        shooter.weaponModel.deviance_v = 3.f;
        shooter.weaponModel.decalage_h = 0.5f;
        shooter.weaponModel.decalage_v = 1.5f;
    }
};

} // namespace

TEST(ShotAim, SpreadStaysInItsBoundsAndRecoilPullsTheSameWay)
{
    AimRig rig;
    std::mt19937 gen(1234);
    const ShotRandom seeded = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(gen); };
    const ShotSpread s = shotSpread(rig.shooter, false);
    double meanPitch = 0, meanYaw = 0;
    const int n = 2000;
    for (int i = 0; i < n; ++i) {
        rig.aim.angles = rig.move.angles = Vec3f();
        computeShotEnd(rig.state, rig.shooter, {0, 0, 60}, {100, 200, 60}, false, seeded);
        const Vec3f k = rig.aimTurn;
        // |pitch kick + ov/3| <= dv/3, and at pitch 0 (cosine ~1) |yaw kick - oh| <= dh.
        EXPECT_LE(std::fabs(k.x + s.ov / 3.f), s.dv / 3.f + 1e-5f);
        EXPECT_LE(std::fabs(k.z * std::cos((k.x) * 3.f * 3.14159265f / 180.f) - s.oh), s.dh + 1e-4f);
        EXPECT_EQ(rig.moveTurn, rig.aimTurn);
        EXPECT_EQ(rig.aim.angles, rig.aimTurn); // the kick is on the camera
        meanPitch += k.x;
        meanYaw += k.z;
    }
    // The recoil is the mean of the kick: -decalage_v / 3 in pitch, decalage_h in yaw.
    EXPECT_NEAR(meanPitch / n, -s.ov / 3.f, 0.05);
    EXPECT_NEAR(meanYaw / n, s.oh, 0.1);

    // The extreme draws reach the edge exactly: angle 0 with radius 1 is the full horizontal spread.
    const Vec3f edge = shotKick(s, 0.f, 0.f, 1.f);
    EXPECT_FLOAT_EQ(edge.x, -s.ov / 3.f);
    EXPECT_NEAR(edge.z, (s.dh + s.oh) / std::cos(edge.x * 3.f * 3.14159265f / 180.f), 1e-5f);
    // Straight up, the cosine floor keeps the yaw kick finite (ten times the plain one at most).
    const Vec3f up = shotKick(s, 30.f, 0.f, 1.f);
    EXPECT_TRUE(std::isfinite(up.z));
    EXPECT_LE(std::fabs(up.z), 10.f * (s.dh + s.oh) + 1e-4f);
}

TEST(ShotAim, TheUndoRestoresTheCamerasAndTheEndPointFollowsTheAim)
{
    AimRig rig;
    rig.aim.angles = {2, 0, 10};
    rig.move.angles = {0, 0, 10};
    const Vec3f aim0 = rig.aim.angles, move0 = rig.move.angles;
    const ShotRandom fixed = [](float a, float b) { return a + (b - a) * 0.3f; };
    const Vec3f eye(100, 200, 60);
    computeShotEnd(rig.state, rig.shooter, {0, 0, 60}, eye, false, fixed);
    EXPECT_NE(rig.aim.angles, aim0);
    const Vec3f end = computeShotEnd(rig.state, rig.shooter, {0, 0, 60}, eye, true, fixed);
    EXPECT_NEAR((rig.aim.angles - aim0).length(), 0.f, 1e-5f);
    EXPECT_NEAR((rig.move.angles - move0).length(), 0.f, 1e-5f);
    EXPECT_NEAR((end - eye).length(), 14188.96f, 0.01f);

    // With no kick, the end lies along the aim offset turned by the yaw: at yaw 0 straight along +x.
    rig.aim.angles = rig.move.angles = Vec3f();
    rig.shooter.weaponModel = Model_MDL();
    const Vec3f straight = computeShotEnd(rig.state, rig.shooter, {0, 0, 60}, eye, false, fixed);
    EXPECT_NEAR(straight.x, eye.x + 14188.96f, 1e-2f);
    EXPECT_NEAR(straight.y, eye.y, 1e-2f);
    EXPECT_NEAR(straight.z, eye.z, 1e-2f);
    // A turn of the body moves the aim: 30 degrees of yaw from the move camera turns the shot.
    rig.move.angles.z = 30;
    const Vec3f turned = computeShotEnd(rig.state, rig.shooter, {0, 0, 60}, eye, false, fixed);
    EXPECT_NEAR(std::atan2(turned.y - eye.y, turned.x - eye.x), -30.f * 3.14159265f / 180.f, 1e-3f);
    // The body lean counts three times against the move camera's yaw: a lean of 10 cancels 30 degrees.
    rig.state.bodyTurn = 10;
    const Vec3f leaned = computeShotEnd(rig.state, rig.shooter, {0, 0, 60}, eye, false, fixed);
    EXPECT_NEAR(leaned.y, eye.y, 1e-1f);
}

TEST(ShotAim, AimingDividesOnlyAScopedWeaponsSpread)
{
    Aplayer p;
    p.weaponModel.deviance_h = 4.f;
    p.weaponModel.decalage_v = 2.f;
    p.weaponModel.zoomLevel = 20;
    EXPECT_FLOAT_EQ(shotSpread(p, true).dh, 4.f); // no scope
    p.weaponModel.maxZoom = 20;
    EXPECT_FLOAT_EQ(shotSpread(p, true).dh, 0.4f);
    EXPECT_FLOAT_EQ(shotSpread(p, true).ov, 0.2f);
    EXPECT_FLOAT_EQ(shotSpread(p, false).dh, 4.f);
    p.weaponModel.zoomLevel = 0; // a scope not raised yet divides by nothing
    EXPECT_FLOAT_EQ(shotSpread(p, true).dh, 4.f);
}

TEST(ShotDamage, FallOffHeadshotAndEqualDistances)
{
    const struct {
        int max, min, s, e;
        float d;
        bool head;
        int expected;
    } cases[] = {
        {50, 5, 3, 50, 120, false, 50},   {50, 5, 3, 50, 10, false, 50},    {50, 5, 3, 50, 1060, false, 27},
        {50, 5, 3, 50, 2000, false, 5},   {50, 5, 3, 50, 9000, false, 5},   {90, 43, 10, 100, 400, false, 90},
        {90, 43, 10, 100, 4000, false, 43}, {20, 5, 3, 50, 5000, true, 1000}, {10, 2, 5, 5, 200, false, 10},
        {10, 2, 5, 5, 201, false, 2},     {10, 2, 5, 3, 150, false, 10},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.max << "/" << k.min << " " << k.s << "-" << k.e << " at " << k.d);
        EXPECT_EQ(shotDamage(k.max, k.min, k.s, k.e, k.d, k.head), k.expected);
    }
}

TEST(ShotDamage, DamageModesDecideWhoIsHurt)
{
    using K = HitOutcome::Kind;
    const struct {
        int mode;
        bool sameTeam, dead;
        K kind;
        int damage;
    } cases[] = {
        {0, true, false, K::Victim, 40},  {0, false, false, K::Victim, 40}, {0, true, true, K::Victim, 0},
        {0, false, true, K::Victim, 0},   {1, true, false, K::None, 0},     {1, true, true, K::None, 0},
        {1, false, false, K::Victim, 40}, {1, false, true, K::Victim, 0},   {2, true, false, K::Shooter, 40},
        {2, true, true, K::Shooter, 40},  {2, false, false, K::Victim, 40}, {2, false, true, K::Victim, 0},
        {7, true, false, K::None, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << " same " << k.sameTeam << " dead " << k.dead);
        const HitOutcome o = applyDamageMode(k.mode, k.sameTeam, k.dead, 40);
        EXPECT_EQ(o.kind, k.kind);
        EXPECT_EQ(o.damage, k.damage);
    }
    // The marker of a self-hit (shooter on the victim's spot) is none, never acos of a zero vector.
    EXPECT_FALSE(damageMarkerAngle({5, 5, 0}, {5, 5, 100}).has_value());
    EXPECT_NEAR(*damageMarkerAngle({0, 10, 0}, {0, 0, 0}), 3.14159265f / 2, 1e-6f);
    EXPECT_NEAR(*damageMarkerAngle({0, -10, 0}, {0, 0, 0}), -3.14159265f / 2, 1e-6f);
    EXPECT_NEAR(*damageMarkerAngle({-10, 0, 0}, {0, 0, 0}), 3.14159265f, 1e-6f);
}

namespace {

// Players wearing the tiny outfit, standing.
struct Field {
    PlayerList list;

    Aplayer& add(const Vec3f& at, int team = 1)
    {
        list.items.push_back(playertest::standingPlayer(at, team));
        return *list.items.back();
    }
};

} // namespace

TEST(ShotHitTest, NearestPlayerBeforeTheWorldByHitBoxes)
{
    const Vec3f far(100000, 0, 0);
    const struct {
        const char* what;
        Vec3f eye, end, impact;
        int expected;
        bool head;
    } cases[] = {
        {"head", {-500, 0, 65}, {14000, 0, 65}, far, 1, true},
        {"body", {-500, 0, 30}, {14000, 0, 30}, far, 1, false},
        {"left hand only", {1020, -500, 40}, {1020, 14000, 40}, far, -1, false},
        {"left hand and body", {1500, 0, 40}, {-14000, 0, 40}, far, 1, false},
        {"behind a wall", {-500, 0, 30}, {14000, 0, 30}, {-300, 0, 30}, -1, false},
        {"wall beyond the player", {-500, 0, 30}, {14000, 0, 30}, {1500, 0, 30}, 1, false},
        {"in line: the nearer of two", {3000, 0, 30}, {-14000, 0, 30}, far, 2, false},
        {"out of view: behind the shooter", {-500, 0, 30}, {-14000, 0, 30}, far, -1, false},
        {"beside the players", {-500, 100, 30}, {14000, 100, 30}, far, -1, false},
        {"above the heads", {-500, 0, 69}, {14000, 0, 69}, far, -1, false},
        // 2000 units above: the player's hit point is ~2050 units away in space but ~492 horizontally, the
        // world impact 600 both ways.
        {"height does not count", {2500, 0, 2030}, {2500 - 496 * 7, 0, 2030 - 1990 * 7}, {1900, 0, 2030}, 2, false},
    };
    Field f;
    f.add({-200, 0, 0}).present = false; // 0: not present
    f.add({1000, 0, 0});                 // 1
    f.add({2000, 0, 0});                 // 2
    f.add({-1000, 0, 0}).active = false; // 3: inactive
    f.add({-400, 0, 0});                 // 4: the shooter itself
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const ShotTarget t = findShotTarget(f.list, 4, k.eye, k.end, k.impact);
        EXPECT_EQ(t.index, k.expected);
        if (t.index >= 0) {
            EXPECT_EQ(t.headshot, k.head);
            const Vec3f hp = f.list.at(size_t(t.index))->skinModel.hitPoint;
            EXPECT_FLOAT_EQ(t.distance, std::hypot(hp.x - k.eye.x, hp.y - k.eye.y));
        }
    }
}

TEST(ShotHitTest, TiesKeepTheEarlierPlayerAndAnEmptyListHitsNothing)
{
    Field f;
    f.add({1000, 0, 0});
    f.add({1000, 0, 0}); // same spot, later in the list
    EXPECT_EQ(findShotTarget(f.list, -1, {0, 0, 30}, {14000, 0, 30}, {50000, 0, 0}).index, 0);
    PlayerList none;
    EXPECT_EQ(findShotTarget(none, 0, {0, 0, 30}, {14000, 0, 30}, {50000, 0, 0}).index, -1);
    none.items.emplace_back(); // an empty slot is skipped
    EXPECT_EQ(findShotTarget(none, 5, {0, 0, 30}, {14000, 0, 30}, {50000, 0, 0}).index, -1);
}
