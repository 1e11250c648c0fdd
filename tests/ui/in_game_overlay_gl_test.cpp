// The game's own window in a game, frame by frame, with the 2D drawing recorded: each team's score stands in
// its own column of the scoreboard, the status line follows the score key with debug off, key presses
// released before a frame looked (text typed quickly, a toggle key tapped) each reach the game once, the
// login form's password is drawn as stars, and the keys typed right after a click on a box go to that box.
#include "core/engine.h"
#include "core/main_loop.h"
#include "core/menu_widgets.h"
#include "combat/aplayer.h"
#include "combat/key_bindings.h"
#include "online/player_profile.h"
#include "support/ui/recording_renderer.h"
#include "tests/support/glut_once.h"
#include "tests/support/in_data_folder.h"
#include "ui/input_box.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int kW = 800, kH = 600;

class InGameOverlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        initGlutOnce();
        engine = std::make_unique<Engine>();
        g_engine = engine.get();
        engine->create(kW, kH, 32, 0, false);
        recorder = std::make_unique<RecordingRenderer>(); // after the window's own, so the overlay draws here
        e().lanMode = false;
        e().config.debug = false;
        e().profile->level = 4;
        e().profile->weaponLevel = 2;
        std::strcpy(e().profile->gradeName, "Sergent");
        e().localPlayerId = 1;
        add(1, "moi", 0);
        add(2, "rouge", 1);
        add(3, "bleu", 0);
        e().localPlayer = 0;
        e().playerCount = 3;
        e().menuMode = false;
        e().setState(MenuState::Joined);
    }
    void TearDown() override
    {
        recorder.reset();
        engine.reset();
        g_engine = nullptr;
    }
    Engine& e() { return *engine; }
    void add(uint32_t id, const char* name, int team)
    {
        auto p = std::make_unique<Aplayer>();
        p->id = id;
        p->isLocal = id == 1;
        p->present = true;
        p->dead = false;
        p->team = team;
        std::snprintf(p->name, sizeof p->name, "%s", name);
        e().players->items.push_back(std::move(p));
    }
    const RecordingRenderer::TextCall* textAt(int x, int y) const
    {
        for (const auto& t : rec().texts)
            if (t.x == x && t.y == y)
                return &t;
        return nullptr;
    }
    const RecordingRenderer::TextCall* textStarting(const std::string& prefix) const
    {
        for (const auto& t : rec().texts)
            if (t.text.rfind(prefix, 0) == 0)
                return &t;
        return nullptr;
    }

    InDataFolder here;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<RecordingRenderer> recorder;
    RecordingRenderer& rec() const { return *recorder; }
};

// The window's input as the message pump hands it over, each event one message; the frames run only when
// none waits, so everything queued here arrives before the next frame.
struct ScriptedInput {
    Engine& e;
    std::deque<std::function<void()>> events;
    void tap(int vk)
    {
        events.push_back([this, vk] { e.onKeyDown(vk); });
        events.push_back([this, vk] { e.onKeyUp(vk); });
    }
    void type(const std::string& text)
    {
        for (char c : text)
            tap(c == ' ' ? 32 : c - 'a' + 'A');
    }
    // A left click in the middle of the box's focus button, the pointer brought there first.
    void clickBox(size_t box)
    {
        const bouton& b = e.inputBoxAt(box)->clickButton;
        const int x = int((float(b.x) + 0.75f * float(b.imageWidth)) * float(kW) / 1000.f);
        const int y = int((float(b.y) - 0.75f * float(b.imageHeight)) * float(kH) / 1000.f);
        events.push_back([this, x, y] { e.onMouseMove(x, y); });
        events.push_back([this] { e.onMouseButton(0, true); });
        events.push_back([this] { e.onMouseButton(0, false); });
    }
    // Pumps every queued event before the first frame, then runs `frames` frames.
    void run(int frames)
    {
        MenuState loop = MenuState::Joined;
        int left = frames;
        runMainLoop(
            &loop,
            [&] {
                if (events.empty())
                    return false;
                auto ev = events.front();
                events.pop_front();
                ev();
                return true;
            },
            [&] {
                e.frame();
                if (--left == 0)
                    loop = MenuState::Quit;
            });
    }
};

} // namespace

TEST_F(InGameOverlay, EachTeamsScoreStandsInItsOwnColumn)
{
    e().ctfMode = true;
    e().scoreGign = 3;  // team 0
    e().scoreTerro = 7; // team 1
    e().overlayPass(0.016f);
    const int T = 2 * kH / 3;
    // Column 0 (x 50) lists team 0 and shows its score, column 1 (x 450) team 1 with its score.
    ASSERT_NE(textAt(98, T), nullptr);
    EXPECT_EQ(textAt(98, T)->text, "3 pts");
    ASSERT_NE(textAt(498, T), nullptr);
    EXPECT_EQ(textAt(498, T)->text, "7 pts");
    ASSERT_NE(textAt(50, T - 16), nullptr);
    EXPECT_EQ(textAt(50, T - 16)->text, "1-moi");
    ASSERT_NE(textAt(50, T - 32), nullptr);
    EXPECT_EQ(textAt(50, T - 32)->text, "3-bleu");
    ASSERT_NE(textAt(450, T - 16), nullptr);
    EXPECT_EQ(textAt(450, T - 16)->text, "2-rouge");
}

TEST_F(InGameOverlay, TheScoreKeyTogglesTheStatusLineWithDebugOff)
{
    const std::string line = "Niveau: 4 | Grade: Sergent | N.Armes: 2 | FPS: ";
    ScriptedInput input{e(), {}};
    ASSERT_TRUE(e().showScores); // shown from the start
    input.run(1);
    const RecordingRenderer::TextCall* shown = textStarting(line);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->x, 0);
    EXPECT_EQ(shown->y, 0);
    EXPECT_EQ(shown->text.back(), ' ');

    // O, the shipped binding of "Score & fps", hides it and shows it again.
    const int scoreKey = e().config.keys[KeyScores];
    ASSERT_EQ(scoreKey, 'O');
    input.tap(scoreKey);
    input.run(1);
    rec().clear();
    input.run(1);
    EXPECT_FALSE(e().showScores);
    EXPECT_EQ(textStarting(line), nullptr);
    EXPECT_EQ(textStarting("FPS"), nullptr);
    input.tap(scoreKey);
    input.run(2);
    rec().clear();
    input.run(1);
    EXPECT_TRUE(e().showScores);
    EXPECT_NE(textStarting(line), nullptr);

    // In LAN mode the line counts the world's faces instead.
    e().lanMode = true;
    rec().clear();
    input.run(1);
    EXPECT_EQ(textStarting(line), nullptr);
    EXPECT_NE(textStarting("FPS: "), nullptr);
}

TEST_F(InGameOverlay, PressesReleasedBeforeAFrameReachTheGameOnceEach)
{
    ScriptedInput input{e(), {}};
    // A toggle key tapped between two frames: the frame after sees it once.
    const bool before = e().showScores;
    input.tap(e().config.keys[KeyScores]);
    input.run(1);
    EXPECT_NE(e().showScores, before);
    input.run(3);
    EXPECT_NE(e().showScores, before);
    EXPECT_FALSE(e().keys[e().config.keys[KeyScores]]);

    // Enter opens the chat line; then a whole sentence arrives before one frame: every press is typed,
    // in order, the doubled letters twice, each key up again afterwards.
    input.tap(e().config.keys[KeyChatLocal]);
    input.run(2);
    ASSERT_TRUE(e().chatOpen);
    input.type("salut bobby");
    input.run(30);
    EXPECT_EQ(e().inputBoxAt(menuwidget::kChatBox)->text.text, "salut bobby");
    for (int vk = 0; vk < 256; ++vk)
        EXPECT_FALSE(e().keys[vk]) << vk;
}

TEST_F(InGameOverlay, TheLoginFormDrawsThePasswordAsOneStarACharacter)
{
    e().menuMode = true;
    e().setState(MenuState::LoginForm);
    e().focusedInputBox = int32_t(menuwidget::kLoginPseudoBox);
    ScriptedInput in{e(), {}};
    in.type("lucie");
    in.tap(9); // Tab: on to the password
    in.type("secret");
    in.tap('2'); // the French "2" key types e acute: one character, one byte in CP1252
    in.run(40);
    ASSERT_EQ(e().state, MenuState::LoginForm);
    EXPECT_EQ(e().inputBoxText(menuwidget::kLoginPasswordBox), "secret\xE9"); // kept as typed, for the login
    rec().clear();
    in.run(1);
    bool pseudoShown = false, starsShown = false;
    for (const auto& t : rec().texts) {
        pseudoShown = pseudoShown || t.text == "lucie";
        starsShown = starsShown || t.text == "*******";
        EXPECT_EQ(t.text.find("secret"), std::string::npos) << t.text;
    }
    EXPECT_TRUE(pseudoShown);
    EXPECT_TRUE(starsShown);
}

// A quick typist on a slow machine: the click on a box and the keys after it reach the window before one
// frame. The keys go to the box clicked, in the order they were typed, whichever box had the focus.
TEST_F(InGameOverlay, KeysTypedRightAfterAClickOnABoxGoToThatBox)
{
    using namespace menuwidget;
    e().menuMode = true;
    e().setState(MenuState::LoginForm);
    e().focusedInputBox = int32_t(kLoginPseudoBox);
    ASSERT_GT(e().inputBoxAt(kLoginPasswordBox)->clickButton.imageWidth, 0);
    ScriptedInput in{e(), {}};
    in.run(2); // the form's boxes are drawn where the pointer will find them

    struct Burst {
        const char* before; // typed into the box that has the focus
        size_t clicked;
        const char* after;
    } bursts[] = {{"hote", kLoginPasswordBox, "secr"}, {"et", kLoginPseudoBox, "l"}, {"", kLoginPasswordBox, "x"}};
    for (const Burst& b : bursts) {
        in.type(b.before);
        in.clickBox(b.clicked);
        in.type(b.after);
        in.run(40);
        EXPECT_EQ(e().focusedInputBox, int32_t(b.clicked));
    }
    ASSERT_EQ(e().state, MenuState::LoginForm);
    EXPECT_EQ(e().inputBoxText(kLoginPseudoBox), "hotel");
    EXPECT_EQ(e().inputBoxText(kLoginPasswordBox), "secretx");
}
