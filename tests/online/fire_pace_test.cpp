// One peer's shots and throws reach the frame through the session's queue no faster than the weapons fire:
// every weapon's fastest fire, held by a player with the data set's models, all arrives, however the network
// bunches it.
#include "combat/aplayer.h"
#include "combat/weapon_table.h"
#include "online/game_events.h"
#include "online/game_messages.h"
#include "tests/combat/model_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The data set's outfit and its 28 weapons' models, with the compiled-in table's numbers in them.
struct DataSetModels {
    std::vector<std::unique_ptr<Model_MDL>> outfit, weapons;

    DataSetModels()
    {
        outfit.push_back(std::make_unique<Model_MDL>(loadModel(studio::outfitModel(0))));
        WeaponDef defs[kWeaponCount];
        initialWeaponDefs(defs, kWeaponCount);
        EXPECT_TRUE(parseWeaponDocument(kWeaponDocument, defs, kWeaponCount));
        const auto& names = studio::weaponNames();
        weapons.resize(2 * kWeaponCount);
        for (int i = 0; i < kWeaponCount; ++i) {
            weapons[size_t(i)] = std::make_unique<Model_MDL>(loadModel(studio::weaponExtModel(i, names[size_t(i)])));
            weapons[size_t(kWeaponCount + i)] =
                std::make_unique<Model_MDL>(loadModel(studio::weaponViewModel(i, names[size_t(i)])));
            applyWeaponToModels(defs[i], *weapons[size_t(i)], *weapons[size_t(kWeaponCount + i)]);
        }
    }
};

// When a player holding fire with weapon `w` sends its records, in ms, over `seconds` of frames `dtMs` long:
// its pellets' shot records or its throw's record at each shot. The magazine never empties (as fast as a
// weapon can go: an operator's fire, without the reloads).
std::vector<double> fastestFire(const DataSetModels& m, int w, double dtMs, double seconds)
{
    Aplayer p;
    p.isLocal = true;
    p.dead = false;
    p.spectator = false;
    p.selectSkin(m.outfit, 0, 1);
    p.selectWeapon(m.weapons, w, kWeaponCount);
    p.lowerSequence = "idle1";
    const float dt = float(dtMs / 1000);
    p.frameTime = dt;
    for (int i = 0; i < 10000 && (p.upperAction != "aim" || p.weaponChanged); ++i)
        p.updateAnimation(dt);
    std::vector<double> sent;
    p.firing = true;
    const int records = std::max(1, p.weaponModel.balles_par_tir);
    for (double t = 0; t < seconds * 1000; t += dtMs) {
        p.weaponModel.ammo = p.weaponModel.tirs;
        p.updateAnimation(dt);
        if (p.shotFired)
            sent.insert(sent.end(), size_t(records), t);
    }
    return sent;
}

} // namespace

TEST(FirePace, EveryWeaponsFastestFireAllArrivesAtFrameRatesAndNetworkBunchesOfEveryKind)
{
    const DataSetModels models;
    const FirePace& pace = gameFirePace();
    struct Network {
        const char* name;
        double stallEveryMs, stallMs;  // every so often nothing arrives for a while, then all of it at once
    };
    const Network networks[] = {{"steady", 0, 0}, {"a 0.5 s stall every 3 s", 3000, 500}, {"a 1 s stall every 10 s", 10000, 1000}};
    const double frameMs[] = {1, 6.9, 16.7, 50};
    constexpr double kSeconds = 20;
    for (int w = 0; w < kWeaponCount; ++w) {
        const bool throws = models.weapons[size_t(w)]->balles_par_tir == 0;
        for (double dt : frameMs) {
            const std::vector<double> sent = fastestFire(models, w, dt, kSeconds);
            // A weapon that fired once in 20 s would show nothing; the slowest fires 3 times in 4 s.
            ASSERT_GE(sent.size(), size_t(kSeconds / 2)) << models.weapons[size_t(w)]->weaponName << " at " << dt << " ms";
            for (const Network& n : networks) {
                GameEventQueue q(pace.shots, pace.throws);
                size_t kept = 0;
                for (double at : sent) {
                    double arrives = at;
                    if (n.stallEveryMs > 0 && std::fmod(at, n.stallEveryMs) < n.stallMs)
                        arrives = at - std::fmod(at, n.stallEveryMs) + n.stallMs;
                    GameEvent ev;
                    ev.player = 7;
                    ev.reliable = false;
                    ev.data = {uint8_t(throws ? netmsg::Throw : netmsg::Shot)};
                    kept += q.push(std::move(ev), 10000 + uint64_t(arrives)) ? 1 : 0;
                }
                EXPECT_EQ(kept, sent.size()) << models.weapons[size_t(w)]->weaponName << ", frames of " << dt << " ms, "
                                             << n.name;
            }
        }
    }
}
