// The player object: outfit and weapon selection with out-of-range indexes, magazines kept across weapon
// changes, reload start, facing, death sequence draw, the fixed hit cube and the player list.
#include "tests/combat/player_test_support.h"

#include "combat/particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace playertest;

// Skins 0 to 6 are team 0 and 7 to 21 team 1; any index outside 0..count-1, or past the models
// held when count is larger, falls back to outfit 0, team 0.
TEST(Player, SelectSkinClampsEveryOutOfRangeIndexToOutfitZero)
{
    const auto models = outfits(22);
    struct Case {
        int n, count;
        int skin, team;
    } cases[] = {
        {6, 22, 6, 0},   {7, 22, 7, 1},     {21, 22, 21, 1}, {22, 22, 0, 0},
        {-1, 22, 0, 0},  {-2147483647 - 1, 22, 0, 0},     {1000, 22, 0, 0},
        {30, 40, 0, 0}, // a count above the models held still cannot reach past them
    };
    for (const Case& c : cases) {
        Aplayer p;
        // Frames start at 5 so the test can see selectSkin reset all three to 0.
        p.skinModel.layerFrame[0] = p.weaponModel.layerFrame[1] = p.viewModel.layerFrame[1] = 5;
        p.selectSkin(models, c.n, c.count);
        EXPECT_EQ(p.skin, c.skin) << c.n;
        EXPECT_EQ(p.team, c.team) << c.n;
        EXPECT_EQ(p.skinModel.bodyNumber, c.skin) << c.n;
        EXPECT_EQ(p.skinModel.kind, 0);
        EXPECT_EQ(p.skinModel.layerFrame[0], 0.f);
        EXPECT_EQ(p.weaponModel.layerFrame[1], 0.f);
        EXPECT_EQ(p.viewModel.layerFrame[1], 0.f);
    }
}

// Any index outside 0..kWeaponCount-1 selects weapon 0 (USP) as a third-person model, kind 1, with
// the first-person model flagged as a view model.
TEST(Player, SelectWeaponClampsAndKeepsEachMagazine)
{
    auto models = weaponModels();
    for (int n : {-1, -100, kWeaponCount, 1000}) {
        Aplayer p;
        p.selectWeapon(models, n, kWeaponCount);
        EXPECT_EQ(p.weapon, 0) << n;
        EXPECT_STREQ(p.weaponModel.weaponName, "USP") << n;
        EXPECT_EQ(p.weaponModel.kind, 1);
        EXPECT_TRUE(p.viewModel.isViewModel);
    }

    Aplayer p;
    // Switching from the Colt (index 3, 6 rounds) saves its 2 remaining rounds into models[3], and
    // switching back restores them.
    p.selectWeapon(models, 3, kWeaponCount);
    EXPECT_STREQ(p.weaponModel.weaponName, "Colt");
    EXPECT_EQ(p.weaponModel.ammo, 6);
    p.weaponModel.ammo = 2;
    p.weaponModel.zoomLevel = 0;
    p.selectWeapon(models, 5, kWeaponCount);
    EXPECT_STREQ(p.weaponModel.weaponName, "Silver-XM");
    EXPECT_EQ(models[3]->ammo, 2);
    p.selectWeapon(models, 3, kWeaponCount);
    EXPECT_EQ(p.weaponModel.ammo, 2);

    // A player that never held a weapon has no magazine to save over weapon 0's.
    models[0]->ammo = 9;
    Aplayer fresh;
    fresh.selectWeapon(models, 4, kWeaponCount);
    EXPECT_EQ(models[0]->ammo, 9);
}

// A reload starts only when the magazine is not full: the USP at 3 rounds plays "reload", the SPAS
// at 2 plays "start_reload", and full magazines (USP 12, SPAS 10) start nothing.
TEST(Player, StartReload)
{
    auto models = weaponModels();
    struct Case {
        int weapon, ammo;
        const char* view; // nullptr: nothing starts
    } cases[] = {
        {kUsp, 12, nullptr}, {kUsp, 3, "reload"}, {kSpas, 2, "start_reload"}, {kSpas, 10, nullptr},
    };
    for (const Case& c : cases) {
        Aplayer p;
        p.selectWeapon(models, c.weapon, kWeaponCount);
        p.weaponModel.ammo = c.ammo;
        p.viewModel.layerFrame[1] = 4;
        p.startReload();
        // When nothing starts, no action is pending, the view stays on "idle1" and its frame keeps
        // 4; a start resets the frame to 0.
        if (!c.view) {
            EXPECT_FALSE(p.actionPending) << c.weapon;
            EXPECT_EQ(p.viewSequence, "idle1");
            EXPECT_EQ(p.viewModel.layerFrame[1], 4.f);
        } else {
            EXPECT_TRUE(p.actionPending) << c.weapon;
            EXPECT_EQ(p.upperAction, "reload");
            EXPECT_EQ(p.viewSequence, c.view);
            EXPECT_EQ(p.viewModel.layerFrame[1], 0.f);
        }
    }
    // A USP with unsil set plays the "reload_unsil" sequence instead.
    Aplayer silenced;
    silenced.selectWeapon(models, kUsp, kWeaponCount);
    silenced.viewModel.unsil = true;
    silenced.weaponModel.ammo = 0;
    silenced.startReload();
    EXPECT_EQ(silenced.viewSequence, "reload_unsil");
}

// Yaw 0 faces -y, -90 faces +x, 90 faces -x and 180 faces +y; the forward vector is always flat (z
// 0).
TEST(Player, ForwardVectorAndDeathSequences)
{
    Aplayer p;
    struct Case {
        float yaw, x, y;
    } cases[] = {{0, 0, -1}, {-90, 1, 0}, {90, -1, 0}, {180, 0, 1}};
    for (const Case& c : cases) {
        p.angles.y = c.yaw;
        const Vec3f f = p.forwardVector();
        EXPECT_NEAR(f.x, c.x, 1e-6) << c.yaw;
        EXPECT_NEAR(f.y, c.y, 1e-6) << c.yaw;
        EXPECT_EQ(f.z, 0.f);
    }
    // deathSequenceForDraw maps a random draw to a death label, e.g. 0 to "death1", 16384 to
    // "gutshot" and 32767 to "forward"; randomDeathSequence takes its draw from randomSource.
    EXPECT_STREQ(Aplayer::deathSequenceForDraw(0), "death1");
    EXPECT_STREQ(Aplayer::deathSequenceForDraw(32767), "forward");
    EXPECT_STREQ(Aplayer::deathSequenceForDraw(32766), "right");
    EXPECT_STREQ(Aplayer::deathSequenceForDraw(16384), "gutshot");
    int draw = 32767;
    p.randomSource = [&] { return draw; };
    EXPECT_STREQ(p.randomDeathSequence(), "forward");
    draw = 4096;
    EXPECT_STREQ(p.randomDeathSequence(), "death2");
}

// The six-face cube stays aligned with the axes whatever the yaw. A ray 69 units off centre hits
// and one 71 off misses, so its half-width lies between them; rays pointing away or starting 21000
// units off miss.
TEST(Player, HitCubeIsFixedAroundThePlayer)
{
    Aplayer p;
    p.position = Vec3f(1000, -500, 64);
    p.angles.y = 45; // the cube does not turn
    ASSERT_EQ(p.hitCube.size(), 6u);
    struct Case {
        Vec3f origin, dir;
        bool hit;
    } cases[] = {
        {{0, -500, 64}, {1, 0, 0}, true},          // straight through
        {{1000, -500, 500}, {0, 0, -1}, true},     // from above
        {{0, -500 + 69, 64 + 69}, {1, 0, 0}, true},  // just inside an edge
        {{0, -500 + 71, 64}, {1, 0, 0}, false},    // just beside
        {{0, -500, 64}, {-1, 0, 0}, false},        // pointing away
        {{-20000, -500, 64}, {1, 0, 0}, false},    // beyond 15000
        {{1000, -500 + 85, 500}, {0, 0, -1}, false}, // inside the cube turned by 45 degrees, outside the fixed one
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.segmentHitsBox(c.origin, c.dir), c.hit) << c.origin.x << " " << c.origin.y << " " << c.origin.z;
}

// resize grows the list by one with the given player; at and removeAt past the end give nullptr,
// and removeAt moves later players down.
TEST(PlayerList, ResizeRemoveAndClear)
{
    PlayerList list;
    auto make = [](uint32_t id) {
        auto p = std::make_unique<Aplayer>();
        p->id = id;
        return p;
    };
    for (uint32_t id = 1; id <= 3; ++id)
        list.resize(long(list.count()) + 1, make(id));
    ASSERT_EQ(list.count(), 3u);
    EXPECT_EQ(list.at(2)->id, 3u);
    EXPECT_EQ(list.at(3), nullptr);

    EXPECT_EQ(list.removeAt(3), nullptr); // past the end: nothing
    EXPECT_EQ(list.count(), 3u);
    auto last = list.removeAt(2);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->id, 3u);
    ASSERT_EQ(list.count(), 2u);
    EXPECT_EQ(list.at(0)->id, 1u);
    EXPECT_EQ(list.at(1)->id, 2u);
    auto first = list.removeAt(0);
    EXPECT_EQ(first->id, 1u);
    EXPECT_EQ(list.at(0)->id, 2u);
    list.removeAt(0);
    EXPECT_EQ(list.count(), 0u);

    // Growing by two with one player fills only the first new slot; a negative size empties the
    // list.
    list.resize(2, make(7));
    EXPECT_EQ(list.at(0)->id, 7u);
    EXPECT_EQ(list.at(1), nullptr);
    list.resize(-3);
    EXPECT_EQ(list.count(), 0u);
    list.resize(1, make(8));
    list.clear();
    EXPECT_EQ(list.count(), 0u);
}

// emitSmoke without a particle manager does nothing; with one, the hit puff (kind 0) is listed
// before the smoke (kind 6), newest first.
TEST(Player, SmokeAndHitPuffGoToThePlayersOwnEffects)
{
    Aplayer p;
    p.position = Vec3f(10, 20, 30);
    p.emitSmoke(); // no effects manager yet (no body made): nothing happens
    p.particles = std::make_unique<pParticleManager_t>(Vec3f(0, 0, -100));
    p.emitSmoke();
    p.emitHitPuff();
    std::vector<int> kinds;
    p.particles->forEachSystem([&](const pSystem_t& s) { kinds.push_back(s.kind); });
    EXPECT_EQ(kinds, (std::vector<int>{0, 6})); // newest first: the puff, then the smoke
}
