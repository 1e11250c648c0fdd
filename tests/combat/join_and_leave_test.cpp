// The join and leave handlers on a windowless Engine: the local player enters holding the first weapon the
// game's mask lets it hold (its name in the kill feed), and a dead player's camera, when the player it
// followed leaves, goes on to a living team-mate rather than staying on whoever is gone.
#include "combat/aplayer.h"
#include "core/engine.h"
#include "online/player_profile.h"
#include "tests/combat/player_test_support.h"
#include "ui/cchat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

class JoinAndLeave : public ::testing::Test {
protected:
    void SetUp() override
    {
        e.weaponModels = playertest::weaponModels();
        e.skinModels = playertest::outfits();
        e.killFeed = std::make_unique<Cchat>(0.f, 0.f, 100.f, nullptr);
        e.messagePanel = std::make_unique<Cchat>(0.f, 0.f, 100.f, nullptr);
        e.profile = std::make_shared<PlayerProfile>();
        e.lanMode = false;
        e.config.debug = false;
        e.localPlayerId = 1;
    }
    // The session's join and leave as the frame applies them: the handler, then the count.
    void join(const char* name, uint32_t id)
    {
        e.onPlayerJoined(name, id);
        e.playerCount = int32_t(e.players->count());
    }
    void leave(const char* name, uint32_t id)
    {
        e.onPlayerLeft(name, id);
        e.playerCount = int32_t(e.players->count());
    }
    Aplayer& player(uint32_t id)
    {
        for (auto& p : e.players->items)
            if (p->id == id)
                return *p;
        throw std::runtime_error("no player " + std::to_string(id));
    }
    std::vector<std::string> killFeed() const
    {
        std::vector<std::string> out;
        for (const auto& l : e.killFeed->snapshot())
            out.push_back(l.text);
        return out;
    }

    Engine e;
};

TEST_F(JoinAndLeave, TheLocalPlayerEntersHoldingTheFirstWeaponTheMaskAllows)
{
    struct Case {
        const char* mask;
        int weapon; // cycling forward from the pistols: the first category with an allowed level
    };
    // Weapon level 1 and the configured choice 0 everywhere: each category offers its first weapon.
    const Case cases[] = {
        {"*****************************", 4},
        {"****----*********************", 8},  // the second category forbidden: the third's
        {"-***-***-***-***-***-***-***-", -1}, // every first level forbidden, none above level 1: weapon 0 stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        e.players->items.clear();
        e.killFeed = std::make_unique<Cchat>(0.f, 0.f, 100.f, nullptr);
        e.currentCategory = 0;
        e.profile->weaponLevel = 1;
        std::strncpy(e.weaponMask, c.mask, sizeof e.weaponMask - 1);
        join("autre", 2); // another player's join takes no weapon for it
        EXPECT_EQ(player(2).weapon, 0);
        EXPECT_TRUE(killFeed().empty());
        join("moi", 1);
        if (c.weapon < 0) {
            EXPECT_EQ(player(1).weapon, 0);
            EXPECT_TRUE(killFeed().empty());
            continue;
        }
        EXPECT_EQ(player(1).weapon, c.weapon);
        EXPECT_STREQ(player(1).weaponModel.weaponName, e.weaponModels[size_t(c.weapon)]->weaponName);
        EXPECT_EQ(killFeed(), std::vector<std::string>{std::string(e.weaponModels[size_t(c.weapon)]->weaponName)});
    }
}

TEST_F(JoinAndLeave, ADeadPlayersCameraGoesToALivingTeamMateWhenTheFollowedOneLeaves)
{
    std::srand(7);
    std::set<int32_t> targets;
    for (int round = 0; round < 16; ++round) {
        e.players->items.clear();
        join("moi", 1);
        join("ami", 2);
        join("copain", 3);
        join("autre", 4);
        join("mort", 5);
        for (auto& p : e.players->items) {
            p->dead = p->id == 1 || p->id == 5;
            p->team = p->id == 4 ? 1 : 0;
        }
        e.followTarget = 2;
        leave("ami", 2);
        targets.insert(e.followTarget);
    }
    // Half of the time the camera stays on the own body; otherwise it follows the one living team-mate
    // left, never the player who left, the other side or a dead team-mate.
    EXPECT_EQ(targets, (std::set<int32_t>{1, 3}));
}

} // namespace
