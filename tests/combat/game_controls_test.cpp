// The in-game controls and hotkeys on a windowless Engine: key states frame by frame against the Engine and
// player fields they change and the weapon and rules calls they make.
#include "combat/aplayer.h"
#include "combat/energy_meter.h"
#include "combat/key_bindings.h"
#include "core/cmp3.h"
#include "core/engine.h"
#include "core/menu_widgets.h"
#include "online/download_list.h"
#include "online/player_profile.h"
#include "platform/core/clock.h"
#include "ui/cchat.h"
#include "ui/crosshair_set.h"
#include "ui/input_box.h"
#include "ui/score_board.h"
#include "world/current_map_for_tests.h"
#include "world/phys_env.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

class RecordingEngine : public Engine {
public:
    std::vector<std::string> calls;
    void selectWeaponCategory(int c) override { calls.push_back("category " + std::to_string(c)); }
    void cycleWeapon(bool forward) override { calls.push_back(forward ? "cycle +" : "cycle -"); }
    void onLocalPlayerKilled(int cause) override { calls.push_back("killed " + std::to_string(cause)); }
    void markLocalPlayerDead() override { calls.push_back("dead"); }
};

constexpr int kZ = 90, kS = 83, kD = 68, kQ = 81, kSpace = 32, kCtrl = 17, kShift = 16;

class Controls : public ::testing::Test {
protected:
    void SetUp() override
    {
        e.players->items.push_back(std::make_unique<Aplayer>());
        me = e.players->at(0);
        me->dead = false;
        me->position = Vec3f(0, 0, 100);
        e.localPlayer = 0;
        e.playerCount = 1;
        e.moveSpeed = 200.f;
        e.energy = std::make_unique<EnergyMeter>();
        e.messagePanel = std::make_unique<Cchat>(0.f, 0.f, 100.f, nullptr);
        e.infoPanel = std::make_unique<Cchat>(0.f, 0.f, 100.f, nullptr);
        for (int i = 0; i < 11; ++i)
            e.inputBoxes.push_back(std::make_unique<input_box>());
        e.profile = std::make_shared<PlayerProfile>();
    }
    // One frame with exactly these keys down.
    void frame(std::initializer_list<int> down, float dt = 0.1f)
    {
        std::fill(std::begin(e.keys), std::end(e.keys), false);
        for (int k : down)
            e.keys[k] = true;
        e.handleGameControls(dt);
    }
    void hotkeys(std::initializer_list<int> down)
    {
        std::fill(std::begin(e.keys), std::end(e.keys), false);
        for (int k : down)
            e.keys[k] = true;
        e.handleHotkeys(0.1f);
    }
    Vec3f walkAlong(double headingOffsetDeg, float speed) const
    {
        const double h = (double(e.moveCamera.angles.z) + headingOffsetDeg) * 0.01745329238474369 - 80.0;
        return Vec3f(float(std::sin(h)) * speed, float(std::cos(h)) * speed, 0.f);
    }

    RecordingEngine e;
    Aplayer* me = nullptr;
};

TEST_F(Controls, PressKeysActOnTheEdgeOnly)
{
    // (keys down in this frame, mouse sign and third person after it)
    struct Step {
        std::initializer_list<int> keys;
        int mouseSign;
        bool thirdPerson;
    };
    const Step steps[] = {
        {{46}, -1, false},     // inverser S pressed
        {{46}, -1, false},     // held: nothing more
        {{}, -1, false},       // released
        {{46, 45}, 1, true},   // pressed again, with 3eme pers
        {{45}, 1, true},       // held
        {{}, 1, true},
        {{45}, 1, false},
    };
    int n = 0;
    for (const Step& s : steps) {
        frame(s.keys);
        EXPECT_EQ(e.mouseSign, s.mouseSign) << "step " << n;
        EXPECT_EQ(e.thirdPerson, s.thirdPerson) << "step " << n;
        ++n;
    }
}

TEST_F(Controls, WalkingLeansTheBodyAndPairsOppositeKeys)
{
    e.moveCamera.angles.z = 30.f;
    const float step = 0.1f * 200.f;

    frame({kZ});
    EXPECT_NEAR(e.moveVector.x, walkAlong(0, step).x, 1e-3);
    EXPECT_NEAR(e.moveVector.y, walkAlong(0, step).y, 1e-3);
    EXPECT_EQ(e.moveVector.z, 0.f);
    EXPECT_EQ(me->bodyLean, 0);
    EXPECT_EQ(me->lowerSequence, "run");

    // Backward pressed while forward is held: the last pressed wins, and releasing it walks forward again
    // without a new press of forward.
    frame({kZ, kS});
    EXPECT_NEAR(e.moveVector.x, walkAlong(0, -step).x, 1e-3);
    EXPECT_EQ(me->moveDirection, -1.f);
    frame({kZ});
    EXPECT_NEAR(e.moveVector.x, walkAlong(0, step).x, 1e-3);

    // A pure strafe leans 30 in two frames of 15; the walk turns by three times the lean's step while the
    // shot direction takes it back.
    frame({});
    frame({kD});
    EXPECT_EQ(me->bodyLean, 15);
    EXPECT_FLOAT_EQ(e.moveTurn.z, 45.f);
    EXPECT_FLOAT_EQ(e.aimTurn.z, -45.f);
    frame({kD});
    EXPECT_EQ(me->bodyLean, 30);
    frame({kD});
    EXPECT_EQ(me->bodyLean, 30);
    EXPECT_FLOAT_EQ(e.moveTurn.z, 0.f);
    // Forward plus strafe leans 15.
    frame({kD, kZ});
    EXPECT_EQ(me->bodyLean, 15);
    // Right then left held: left pressed last strafes left.
    frame({kD, kQ});
    frame({kD, kQ});
    frame({kD, kQ});
    EXPECT_EQ(me->bodyLean, -30);
}

TEST_F(Controls, MouseLooksUnlessTheChatLineIsOpen)
{
    e.mouseSensitivity = 0.5f;
    const int cx = e.windowCenterX, cy = e.windowCenterY;
    e.onMouseMove(cx, cy);
    e.onMouseMove(cx + 10, cy + 16);
    frame({});
    EXPECT_FLOAT_EQ(e.aimTurn.z, 5.f);
    EXPECT_FLOAT_EQ(e.aimTurn.x, 16 * 0.5f / 1.6f);

    frame({13}); // tchat_local opens the game's chat line on box 9
    EXPECT_TRUE(e.chatOpen);
    EXPECT_EQ(e.chatMode, 0);
    EXPECT_EQ(e.focusedInputBox, 9);
    e.onMouseMove(cx + 40, cy + 40);
    frame({kZ});
    EXPECT_FLOAT_EQ(e.aimTurn.z, 0.f);
    EXPECT_EQ(e.moveVector.x, 0.f);
    EXPECT_EQ(e.moveVector.y, 0.f);
    // Closing with an empty line sends nothing and closes it; the pointer's moves with the line open do not
    // turn the view afterwards.
    frame({13});
    EXPECT_FALSE(e.chatOpen);
    frame({});
    EXPECT_FLOAT_EQ(e.aimTurn.z, 0.f);
    frame({9}); // tchat_global
    EXPECT_TRUE(e.chatOpen);
    EXPECT_EQ(e.chatMode, 1);
    e.chatOpen = false;

    // Entering the game from a button clicked far from the centre: the first frame does not turn the view.
    e.onMouseMove(cx + 300, cy + 185);
    e.onModeSwitch();
    frame({});
    EXPECT_FLOAT_EQ(e.aimTurn.z, 0.f);
    EXPECT_FLOAT_EQ(e.aimTurn.x, 0.f);
}

// The frame re-centres the pointer after reading it, and the display reports that move back as a motion
// event: the view turns by every move of the player's, that one left out, and not by the pointer's last
// place, which a move landing between the frame's read and its re-centring would leave at the centre.
TEST_F(Controls, ViewTurnsByEveryPointerMoveNotItsLastPlace)
{
    struct Step {
        bool recentre; // the frame's re-centring, else a motion event at the centre + (x, y)
        int x, y;
    };
    const Step kRecentre{true, 0, 0};
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int turnX, turnY; // the next frame's turn, in pointer pixels
    };
    const Case cases[] = {
        {"a move just before the re-centring and its echo", {{false, 0, 0}, {false, 7, -4}, kRecentre, {false, 0, 0}}, 7, -4},
        {"moves sum, their places do not", {{false, 0, 0}, {false, 1, 0}, {false, 2, 0}, {false, 3, 0}, kRecentre, {false, 0, 0}}, 3, 0},
        {"a move back to the centre with no re-centring pending counts",
         {{false, 0, 0}, {false, 5, 5}, kRecentre, {false, 0, 0}, {false, -3, 0}, {false, 0, 0}}, 5, 5},
    };
    e.mouseSensitivity = 0.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e.clearInput();
        for (const Step& s : c.steps) {
            if (s.recentre)
                e.centerCursor();
            else
                e.onMouseMove(e.windowCenterX + s.x, e.windowCenterY + s.y);
        }
        frame({});
        EXPECT_FLOAT_EQ(e.aimTurn.z, float(c.turnX) * 0.5f);
        EXPECT_FLOAT_EQ(e.aimTurn.x, float(c.turnY) * 0.5f / 1.6f);
    }
}

TEST_F(Controls, RadioDigitNeverReachesTheCategoryKeys)
{
    frame({48}); // message_spec
    ASSERT_TRUE(e.radioMenuOpen);
    EXPECT_EQ(e.infoPanel->snapshot().size(), 5u);
    frame({51}); // '3': radio call 44, not the light rifles
    EXPECT_FALSE(e.radioMenuOpen);
    EXPECT_TRUE(e.infoPanel->snapshot().empty());
    EXPECT_TRUE(e.calls.empty());
    frame({});
    frame({51});
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0], "category 2");
    // Aiming keeps the category keys away.
    e.calls.clear();
    e.config.permanentZoom = false;
    e.mouseRight = true; // the aim key is the right button (code 2)
    frame({});
    frame({49});
    EXPECT_TRUE(e.aiming);
    EXPECT_TRUE(e.calls.empty());
}

TEST_F(Controls, WheelCyclesWeaponsOrZoomsAndWaitsWhileFiring)
{
    me->weaponModel.ammo = 5;
    e.wheelMoved = true;
    e.wheelDelta = 120;
    e.mouseLeft = true; // fire pressed: the wheel step waits
    frame({});
    EXPECT_TRUE(me->firing);
    EXPECT_TRUE(e.calls.empty());
    EXPECT_TRUE(e.wheelMoved);
    frame({}); // held semi-automatic fire: not firing, so the wheel step runs
    EXPECT_FALSE(me->firing);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0], "cycle +");
    EXPECT_FALSE(e.wheelMoved);
    e.mouseLeft = false;
    e.wheelMoved = true;
    e.wheelDelta = -120;
    frame({});
    EXPECT_EQ(e.calls.back(), "cycle -");
    // A scoped weapon while aiming: the wheel changes the zoom level, clamped to 2..maxZoom the next frame.
    e.calls.clear();
    e.config.permanentZoom = false;
    me->weaponModel.maxZoom = 4;
    e.thirdPerson = true; // no scope drawn, only the level
    e.mouseRight = true;
    e.wheelMoved = true;
    e.wheelDelta = 120;
    frame({});
    EXPECT_TRUE(e.calls.empty());
    EXPECT_EQ(me->weaponModel.zoomLevel, 3);
}

TEST_F(Controls, SprintAndJumpSpendEnergy)
{
    // A full-energy jump: 264 units per second for a tenth of the energy.
    e.onGround = true;
    frame({kSpace});
    EXPECT_DOUBLE_EQ(e.jumpSpeed, 264.0);
    EXPECT_NEAR(e.energy->value(), 90.0, 1e-9);
    EXPECT_FALSE(e.onGround);
    EXPECT_TRUE(me->jumping);
    EXPECT_EQ(me->lowerSequence, "jump");
    // Held: no second jump. At 20 energy the next jump is 0.6 x 264 and costs 2.
    e.energy->setValue(20);
    frame({kSpace});
    EXPECT_NEAR(e.energy->value(), 20.0, 1e-9);
    frame({});
    frame({kSpace});
    EXPECT_NEAR(e.jumpSpeed, 158.4, 1e-9);
    EXPECT_NEAR(e.energy->value(), 18.0, 1e-9);
    // Jumping needs the player's own ground flag.
    me->onGround = false;
    e.energy->setValue(50);
    frame({});
    frame({kSpace});
    EXPECT_NEAR(e.energy->value(), 50.0, 1e-9);

    // Sprinting costs 2.5 per 100 ms slot and needs movement; it stops when 2.5 or less is left.
    RecordingEngine& en = e;
    en.energy = std::make_unique<EnergyMeter>();
    frame({kShift});
    EXPECT_FALSE(me->sprinting);
    EXPECT_DOUBLE_EQ(en.energy->value(), 100.0);
    frame({kShift, kZ});
    EXPECT_TRUE(me->sprinting);
    EXPECT_DOUBLE_EQ(en.energy->value(), 97.5);
    EXPECT_FLOAT_EQ(me->sprintEnergy, 0.975f);
    en.energy = std::make_unique<EnergyMeter>();
    en.energy->setValue(2.5);
    frame({kShift, kZ});
    EXPECT_FALSE(me->sprinting);
    EXPECT_DOUBLE_EQ(en.energy->value(), 2.5);
    en.onLadder = true;
    en.energy = std::make_unique<EnergyMeter>();
    frame({kShift, kZ});
    EXPECT_FALSE(me->sprinting);
}

TEST_F(Controls, CrouchStandsUpOnlyWhenTheRaisedBoxIsFree)
{
    e.onGround = true;
    frame({kCtrl});
    EXPECT_TRUE(e.crouched);
    EXPECT_FLOAT_EQ(me->position.z, 91.f);
    EXPECT_TRUE(me->skinModel.crouching);
    EXPECT_EQ(me->lowerSequence, "crouch_idle");
    frame({kCtrl, kZ});
    EXPECT_EQ(me->lowerSequence, "crouchrun");
    EXPECT_NEAR(std::hypot(e.moveVector.x, e.moveVector.y), 0.75 * 20.0, 1e-3);
    EXPECT_FALSE(me->walking); // walking is never set while crouched

    // A living player standing just above: the box 13 higher is taken, so the player stays down.
    auto other = std::make_unique<Aplayer>();
    other->dead = false;
    other->position = Vec3f(0, 0, 91 + 13 + 40);
    e.players->items.push_back(std::move(other));
    frame({});
    EXPECT_TRUE(e.crouched);
    EXPECT_FLOAT_EQ(me->position.z, 91.f);
    // Gone: it stands up 13 higher.
    e.players->items.pop_back();
    frame({});
    EXPECT_FALSE(e.crouched);
    EXPECT_FLOAT_EQ(me->position.z, 104.f);
    EXPECT_FALSE(me->skinModel.crouching);
    EXPECT_EQ(me->lowerSequence, "idle1");
}

TEST_F(Controls, SuicideDeathAndEscape)
{
    frame({75}); // suicide
    EXPECT_TRUE(e.suicidePending);
    ASSERT_EQ(e.messagePanel->snapshot().size(), 1u);
    EXPECT_EQ(e.messagePanel->snapshot()[0].text, "Vous allez mourrir dans 5 secondes");
    e.pendingDeath = true;
    frame({});
    EXPECT_FALSE(e.pendingDeath);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0], "dead");
    frame({48}); // radio menu open, then Escape with the chat line open
    e.chatOpen = true;
    e.menuMode = false;
    frame({27});
    EXPECT_TRUE(e.menuMode);
    EXPECT_FALSE(e.radioMenuOpen);
    EXPECT_TRUE(e.chatOpen);
}

TEST_F(Controls, KeyCodesOutsideTheKeyTableAreUnbound)
{
    // A record changed after it was read (the reader itself clamps): never an index past keys[256].
    e.config.keys[KeyForward] = 300;
    e.config.keys[KeyThirdPerson] = -5;
    e.config.keys[KeyJump] = 256;
    for (int i = 0; i < 3; ++i)
        frame({kZ, 45, kSpace});
    EXPECT_EQ(e.moveVector.x, 0.f);
    EXPECT_EQ(e.moveVector.y, 0.f);
    EXPECT_FALSE(e.thirdPerson);
    EXPECT_DOUBLE_EQ(e.energy->value(), 100.0);
}

TEST_F(Controls, OutfitKeysStepWithinTheTeam)
{
    // (outfit before, key, outfit after)
    struct Case {
        int from, key, to;
    };
    e.config.outfit[0] = 4;
    e.config.outfit[1] = 2;
    const Case cases[] = {
        {3, 114, 4}, {6, 114, 0}, {13, 114, 7}, {16, 114, 7}, // tenue+
        {3, 117, 9}, {9, 117, 4},                             // changer_equipe: the [tenues] of the other side
    };
    for (const Case& c : cases) {
        e.profile->outfit = c.from;
        hotkeys({});
        hotkeys({c.key});
        EXPECT_EQ(e.profile->outfit, c.to) << c.from << " key " << c.key;
    }
    // A team change of a living player counts as a death, an outfit change does not.
    EXPECT_EQ(std::count(e.calls.begin(), e.calls.end(), "killed 1"), 2);
    EXPECT_EQ(e.messagePanel->snapshot().back().text, "Agent GIPN");

    // An outfit the game refuses is stepped over; a game that allows none leaves the outfit as it is.
    e.allowedSkins = {0, 1, 2, 5, 7};
    e.profile->outfit = 2;
    hotkeys({});
    hotkeys({114});
    EXPECT_EQ(e.profile->outfit, 5);
    e.allowedSkins.clear();
    hotkeys({});
    hotkeys({114});
    EXPECT_EQ(e.profile->outfit, 5);
    hotkeys({});
    hotkeys({117});
    EXPECT_EQ(e.profile->outfit, 5);
    // Operators keep their outfit with tenue+; a tournament locks both keys.
    e.allowedSkins = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    e.operatorMode = true;
    hotkeys({});
    hotkeys({114});
    EXPECT_EQ(e.profile->outfit, 5);
    e.operatorMode = false;
    e.tournamentRound = 1;
    hotkeys({});
    hotkeys({117});
    EXPECT_EQ(e.profile->outfit, 5);
}

TEST_F(Controls, CrosshairKeysWrapAndAreKeptInTheSettings)
{
    std::filesystem::create_directories("data");
    e.crosshairs = std::make_unique<CrosshairSet>("", "", "", "");
    e.crosshairs->cell = 16;
    frame({36}); // viseur+
    EXPECT_EQ(e.crosshairs->cell, 1);
    EXPECT_EQ(e.config.crosshair, 1);
    EXPECT_EQ(e.messagePanel->snapshot().back().text, "Sauvegarde config");
    frame({35}); // viseur-, while viseur+ is released
    EXPECT_EQ(e.crosshairs->cell, 16);
    EXPECT_EQ(e.config.crosshair, 16);
    frame({35});
    EXPECT_EQ(e.crosshairs->cell, 16);
}

TEST_F(Controls, ASettingsSaveThatFailsSaysSoAndLeavesTheFile)
{
    // The save goes through data/.config.ini.tmp: a folder or a pipe in its place makes it fail as a full disk
    // does (a read-only folder would not stop root). Each key that saves the settings says so, in French.
    namespace fs = std::filesystem;
    struct RemoveData {
        ~RemoveData() { fs::remove_all("data"); } // however the test ends, the next test finds no folder in the way
    } removeData;
    e.crosshairs = std::make_unique<CrosshairSet>("", "", "", "");
    e.crosshairs->cell = 4;
    e.music = std::make_unique<Cmp3>();
    const int musicKey = e.config.keys[KeyMusicOnOff];
    struct Key {
        const char* what;
        std::function<void(bool down)> press;
        const char* doneLine;
    } keys[] = {
        {"viseur+", [&](bool down) { down ? frame({36}) : frame({}); }, "Sauvegarde config"},
        {"musique", [&](bool down) { down ? hotkeys({musicKey}) : hotkeys({}); }, "Config sauvegardee"},
    };
    const struct {
        const char* what;
        std::function<void()> block;
    } blockers[] = {
        {"a folder", [] { fs::create_directories("data/.config.ini.tmp"); }},
        {"a pipe", [] {
             fs::create_directories("data");
             ::mkfifo("data/.config.ini.tmp", 0600);
         }},
    };
    for (const auto& b : blockers) {
        for (const Key& k : keys) {
            SCOPED_TRACE(std::string(k.what) + ", " + b.what + " in the way");
            fs::remove_all("data");
            b.block();
            { std::ofstream("data/config.ini") << "[gamma]\n3\n"; }
            e.messagePanel->clear();
            k.press(true);
            auto lines = e.messagePanel->snapshot();
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines[lines.size() - 2].text, "Impossible d'enregistrer data/config.ini (nom du fichier temporaire deja pris)");
            EXPECT_EQ(lines.back().text, "Le fichier n'a pas ete modifie.");
            for (const auto& l : lines)
                EXPECT_NE(l.text, k.doneLine);
            std::ifstream in("data/config.ini");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[gamma]\n3\n");

            // Once the way is clear again, the save is done and said so.
            fs::remove("data/.config.ini.tmp");
            k.press(false);
            k.press(true);
            EXPECT_EQ(e.messagePanel->snapshot().back().text, k.doneLine);
            k.press(false);
        }
    }
}

TEST_F(Controls, TypedTextReachesTheChatLineOnlyWhileItIsOpen)
{
    auto frameWithHotkeys = [&](std::initializer_list<int> down) {
        hotkeys(down);
        e.handleGameControls(0.1f);
    };
    e.state = MenuState::Joined;
    frameWithHotkeys({72}); // 'H' with the line closed: not typed
    EXPECT_TRUE(e.inputBoxes[menuwidget::kChatBox]->text.text.empty());
    frameWithHotkeys({13}); // tchat_local opens the line
    ASSERT_TRUE(e.chatOpen);
    frameWithHotkeys({});
    frameWithHotkeys({72});
    frameWithHotkeys({});
    frameWithHotkeys({73});
    EXPECT_EQ(e.inputBoxes[menuwidget::kChatBox]->text.text, "hi");
    frameWithHotkeys({});
    frameWithHotkeys({13}); // sends and closes; the box is emptied
    EXPECT_FALSE(e.chatOpen);
    EXPECT_TRUE(e.inputBoxes[menuwidget::kChatBox]->text.text.empty());
    // The chat-server switch prints its state.
    hotkeys({115});
    EXPECT_FALSE(e.chatEnabled);
    EXPECT_EQ(e.messagePanel->snapshot().back().text, "ZephChat Desactive");
}

TEST_F(Controls, TheHudRegainsEnergyBeforeShowingIt)
{
    // The game's clock stands still but where the test moves it: 25 ms are two whole 10 ms steps.
    struct StoppedClock {
        std::atomic<uint64_t> now{1000000};
        StoppedClock() { platform::setFakeClock([this] { return now.load(); }); }
        ~StoppedClock() { platform::clearFakeClock(); }
    } clock;
    e.energy = std::make_unique<EnergyMeter>();
    e.energy->setValue(50);
    clock.now += 25;
    e.drawHud(0.f);
    EXPECT_DOUBLE_EQ(e.energy->value(), 50.3);
}

TEST_F(Controls, PingAndNextTrackKeys)
{
    e.scoreBoard = std::make_unique<ScoreBoard>(nullptr, nullptr);
    hotkeys({113}); // ping: the board for a while, a second press hides it
    EXPECT_FLOAT_EQ(e.scoreBoard->showTimer, 30.f);
    hotkeys({});
    hotkeys({113});
    EXPECT_FLOAT_EQ(e.scoreBoard->showTimer, 0.f);

    // music+: the next track, the last wrapping to the first; a track not on disk is downloaded.
    e.musicList = std::make_shared<DownloadList>();
    e.musicList->count = 2;
    std::strcpy(e.musicList->entries[0].name, "piste_a");
    std::strcpy(e.musicList->entries[1].name, "piste_b");
    std::strcpy(e.musicList->entries[0].host, "127.0.0.1");
    std::strcpy(e.musicList->entries[1].host, "127.0.0.1");
    e.currentTrack = 1;
    hotkeys({122});
    EXPECT_EQ(e.currentTrack, 0);
    EXPECT_EQ(e.downloadState, DownloadState::Connect);
    EXPECT_STREQ(e.downloadLocalPath, "data/mp3/piste_a.mp3");
    // The downloader busy: the key waits. A track number out of the list (changed elsewhere) restarts at 0.
    hotkeys({});
    hotkeys({122});
    EXPECT_EQ(e.currentTrack, 0);
    e.downloadState = DownloadState::Idle;
    e.currentTrack = 500;
    hotkeys({});
    hotkeys({122});
    EXPECT_EQ(e.currentTrack, 0);
    // A count larger than the list's capacity never reads past it.
    e.musicList->count = 100000;
    e.currentTrack = DownloadList::kCapacity - 1;
    e.downloadState = DownloadState::Idle;
    hotkeys({});
    hotkeys({122});
    EXPECT_EQ(e.currentTrack, 0);
}

TEST_F(Controls, ScopeZoomsAndRestoresTheMouseFactor)
{
    e.config.permanentZoom = false;
    e.mouseSensitivity = 0.2f;
    me->weaponModel.maxZoom = 4;
    me->weaponModel.zoomLevel = 9; // clamped to the weapon's 4
    e.mouseRight = true;
    frame({});
    EXPECT_TRUE(e.scopeActive);
    EXPECT_EQ(me->weaponModel.zoomLevel, 4);
    EXPECT_DOUBLE_EQ(world::zoom(), 4.0);
    EXPECT_FLOAT_EQ(e.mouseSensitivity, 0.05f);
    e.mouseRight = false;
    frame({});
    EXPECT_FALSE(e.scopeActive);
    EXPECT_DOUBLE_EQ(world::zoom(), 1.0);
    EXPECT_FLOAT_EQ(e.mouseSensitivity, 0.2f);
    EXPECT_EQ(e.savedSensitivity, 0.f);
    // Progressive: the factor grows by the target factor per second; out is immediate.
    e.config.progressiveZoom = true;
    e.mouseRight = true;
    frame({}, 0.1f);
    EXPECT_NEAR(world::zoom(), 1.4, 1e-6);
    frame({}, 0.5f);
    EXPECT_NEAR(world::zoom(), 3.4, 1e-6);
    frame({}, 0.5f); // past the target: the target
    EXPECT_DOUBLE_EQ(world::zoom(), 4.0);
    // Dead or in third person: no scope.
    e.thirdPerson = true;
    frame({});
    EXPECT_FALSE(e.scopeActive);
    EXPECT_DOUBLE_EQ(world::zoom(), 1.0);
}

TEST_F(Controls, FSwitchesTheWireframeInDebugOnly)
{
    const bool before = world::wireframe();
    frame({});
    frame({70});
    EXPECT_EQ(world::wireframe(), before);
    e.config.debug = true;
    frame({});
    frame({70});
    EXPECT_EQ(world::wireframe(), !before);
    frame({70}); // held: one switch per press
    EXPECT_EQ(world::wireframe(), !before);
    frame({});
    frame({70});
    EXPECT_EQ(world::wireframe(), before);
}

TEST_F(Controls, VehicleKeysNeedDebugOrOperatorMode)
{
    me->body = std::make_unique<CPhysEnv>();
    me->body->makeBox(me->position);
    frame({119}); // F8 without debug: nothing
    EXPECT_FALSE(me->inVehicle);
    e.config.debug = true;
    frame({});
    frame({119});
    EXPECT_TRUE(me->inVehicle);
    EXPECT_TRUE(e.physicsObjects.empty());
    frame({});
    frame({119}); // out: the body stays in the world as a free object
    EXPECT_FALSE(me->inVehicle);
    ASSERT_EQ(e.physicsObjects.size(), 1u);
    EXPECT_EQ(e.physicsObjects[0]->world, &world::testing::currentMap());
    frame({118}); // F7 removes every free body
    EXPECT_TRUE(e.physicsObjects.empty());
}

TEST(Outfits, NamesAndAllowedList)
{
    RecordingEngine e;
    EXPECT_EQ(e.skinName(0), "Agent X");
    EXPECT_EQ(e.skinName(21), "BIG BOSS");
    EXPECT_EQ(e.skinName(22), "inconnu");
    EXPECT_EQ(e.skinName(-1), "inconnu");
    EXPECT_TRUE(e.isSkinAllowed(13));
    EXPECT_FALSE(e.isSkinAllowed(14));
}

} // namespace
