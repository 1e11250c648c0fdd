// The menu machine over a headless Engine: the transitions of the start, login and main menu screens by
// button and Enter, the login result table, the one-frame lag of a screen's buttons, the widget set and
// the visibility tables over every state.
#include "combat/key_bindings.h"
#include "core/cmp3.h"
#include "core/engine.h"
#include "core/md5.h"
#include "core/menu_widgets.h"
#include "online/account_replies.h"
#include "online/chat_client.h"
#include "online/engine_session_fixture.h"
#include "online/download_list.h"
#include "online/player_profile.h"
#include "online/server_list.h"
#include "online/web_client.h"
#include "support/account_service/account_service_double.h"
#include "support/download_server/download_server_double.h"
#include "support/silent_tcp_server.h"
#include "support/udp_socket.h"
#include "support/wait_until.h"
#include "support/ui/recording_renderer.h"
#include "platform/core/replace_file.h"
#include "platform/session/peer_session.h"
#include "ui/bouton.h"
#include "ui/cchat.h"
#include "ui/input_box.h"
#include "ui/map_box.h"
#include "ui/menu/menu_machine.h"
#include "ui/menu/menu_requests.h"
#include "ui/menu/menu_visibility.h"
#include "ui/text_label.h"
#include "world/phys_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace menuwidget;
namespace fs = std::filesystem;

namespace {

// Every button image loads as 100 x 40, so each image button has a hit box to click.
class SizedRenderer : public RecordingRenderer {
public:
    std::unique_ptr<UiTexture> loadTexture(const std::string& path, UiTexFormat f, int w, int h) override
    {
        auto t = RecordingRenderer::loadTexture(path, f, w, h);
        if (t->width == 0) {
            t->width = 100;
            t->height = 40;
        }
        return t;
    }
};

const std::vector<MenuState> kAllStates = {
    MenuState::Quit, MenuState::MainMenu, MenuState::FetchServerList, MenuState::ServerList, MenuState::NoProfile,
    MenuState::Connecting, MenuState::Login, MenuState::Loading, MenuState::LaunchGame, MenuState::Hosting,
    MenuState::JoinConnecting, MenuState::JoinMapCheck, MenuState::Joined, MenuState::SessionSearch,
    MenuState::CreateGameLoad, MenuState::CreateGame, MenuState::JoinLoadMap, MenuState::LoginForm,
    MenuState::LoginCheck, MenuState::AccountForm, MenuState::LanMenu, MenuState::Start, MenuState::MusicSelect,
    MenuState::MapCheck, MenuState::HostLoadMap, MenuState::HostDownloadMap, MenuState::JoinDownloadMap,
    MenuState::DisconnectConfirm,
};

// A headless Engine with the menu's widget set, an offline account client and a profile file in a
// temporary folder; frames are run with injected mouse and Enter.
struct MenuRig {
    static constexpr uint32_t kKey = 0x1234abcdu;
    SizedRenderer renderer;
    test::AccountServiceDouble service{kKey};
    fs::path dir;
    Engine e;

    MenuRig()
    {
        dir = fs::temp_directory_path() /
              ("vt_menu_" + std::to_string(std::random_device{}()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "mp3");
        e.width = 1000;
        e.height = 1000;
        e.web = std::make_shared<WebClient>(kKey);
        e.web->setOffline(true); // the login request then asks nothing; the identifier request still does
        // The game's 5 s bounds are reached by a loaded machine's answers too; a test that wants a request
        // unanswered holds it in the service.
        e.web->httpOptions = {testsupport::kGenerousWaitMs, testsupport::kGenerousWaitMs, testsupport::kGenerousWaitMs};
        e.web->setAccountHost(service.host());
        e.web->dataDir = dir.string();
        e.profile = std::make_shared<PlayerProfile>();
        e.profile->iniPath = (dir / "player.ini").string();
        e.messagePanel = std::make_unique<Cchat>(0.f, 0.f, 100.f, nullptr);
        e.config.chatServer[0] = '\0';
        createMenuWidgets(e);
        e.menuMode = true;
        e.setState(MenuState::Start);
    }
    ~MenuRig()
    {
        e.web->shutdown();
        fs::remove_all(dir);
    }

    void frame()
    {
        MenuFrame f;
        f.dt = 0.016f;
        f.enterHeld = e.keys[13];
        f.width = e.width;
        f.height = e.height;
        runMenuFrame(e, f);
    }
    // Enters a state as the machine would and lets its buttons appear.
    void enter(MenuState s)
    {
        e.setState(s);
        frame();
    }
    // Pointer on the button, pressed for one frame, released the next: the screen sees the click in the
    // second frame.
    void click(size_t n)
    {
        const bouton& b = *e.buttonAt(n);
        e.mouseX = b.x + 75;
        e.mouseY = b.y - 30;
        e.mouseLeft = true;
        frame();
        e.mouseLeft = false;
        frame();
        e.mouseX = e.mouseY = 0;
    }
    // Frames until the account-service request the screen waits for has been answered and taken.
    void untilAnswered()
    {
        EXPECT_TRUE(testsupport::waitUntil([&] {
            if (e.menuRequest)
                frame();
            return !e.menuRequest;
        }, testsupport::kGenerousWaitMs, 2)) << "the screen's request was never answered";
    }
    void holdEnter()
    {
        e.keys[13] = true;
        frame();
        e.keys[13] = false;
    }
    std::string label(size_t n) const { return e.labels[n]->text; }
    std::string lastMessage() const
    {
        auto lines = e.messagePanel->snapshot();
        return lines.empty() ? std::string() : lines.back().text;
    }
    // The message panel's lines with their colours, oldest first.
    std::vector<std::pair<std::string, int>> told() const
    {
        std::vector<std::pair<std::string, int>> lines;
        for (const CchatLine& l : e.messagePanel->snapshot())
            lines.emplace_back(l.text, l.colour);
        return lines;
    }
    // The service had one login request, and it carried this account.
    void expectOneLoginAs(const char* id, const char* password) const
    {
        const auto asked = service.requests("info_joueur");
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].param("LENUM"), id);
        EXPECT_EQ(asked[0].param("LEPASS"), password);
    }
    void storeLogin(int32_t id)
    {
        std::ofstream(e.profile->iniPath) << formatPlayerIni(id, "secret");
    }
};

} // namespace

TEST(MenuWidgetSet, HasEveryWidgetInItsPlaceWithItsText)
{
    MenuRig rig;
    Engine& e = rig.e;
    ASSERT_EQ(e.buttons.size(), kButtonCount);
    ASSERT_EQ(e.labels.size(), kLabelCount);
    ASSERT_EQ(e.inputBoxes.size(), kInputBoxCount);
    for (size_t i = 0; i < kButtonCount; ++i) {
        ASSERT_TRUE(e.buttons[i]) << i;
        EXPECT_FALSE(e.buttons[i]->visible) << i;
    }
    EXPECT_EQ(e.buttons[kPlayButton]->imageName, "jouer.png");
    EXPECT_EQ(e.buttons[kPlayButton]->y, 840);
    EXPECT_EQ(e.buttons[kSelfFireButton]->imageName, "fire_self.png");
    EXPECT_EQ(e.buttons[kDisconnectButton]->x, 800);
    EXPECT_FALSE(e.buttons[kMapThumbnail]->enabled);
    EXPECT_EQ(e.buttons[kSessionLink]->name, "attente");
    EXPECT_TRUE(e.buttons[kSessionLink]->captionColour == (Rgba{255, 255, 0, 255}));
    EXPECT_NE(dynamic_cast<MapBox*>(e.buttons[kMapList].get()), nullptr);
    // The option boxes: which one is ticked is what hosting reads.
    EXPECT_FALSE(e.optionTicked(kPrivateGameOption));
    EXPECT_TRUE(e.optionTicked(kThirdPersonOption));
    EXPECT_FALSE(e.optionTicked(kFallingDamageOption));
    EXPECT_TRUE(e.optionTicked(kAntiLagOption));
    EXPECT_EQ(dynamic_cast<option_bouton&>(*e.buttons[kPrivateGameOption]).caption.text,
              std::string("Partie priv") + char(0xE9) + "e"); // CP1252

    EXPECT_EQ(rig.label(kTitleLabel), "VANTORELLE v151*" + std::string(e.config.accountServer));
    EXPECT_EQ(rig.label(kSpareChoiceLabel), "Choisissez*un mode de connection");
    EXPECT_EQ(rig.label(kHeadingLabel), "Choisissez*un mode de connexion");
    EXPECT_EQ(rig.label(kSearchHeading), "Recherche de session*Veuillez patienter...**Un lien jaune devrait "
                                         "apparaitre*Si rien n'apparait, consultez le wiki");
    EXPECT_EQ(rig.label(kFeedbackLabel), "FEEDBACK");
    EXPECT_EQ(e.labels[kStatsLabel]->y, 600);

    EXPECT_EQ(e.inputBoxes[kHostPasswordBox]->caption.text, "Mot de passe (laissez vide pour une partie publique):");
    EXPECT_EQ(e.inputBoxText(kLanPseudoBox), "PLAYER 1");
    EXPECT_EQ(e.inputBoxes[kLanPseudoBox]->maxLength, 20);
    EXPECT_EQ(e.inputBoxes[kAccountEmailBox]->maxLength, 40);
    EXPECT_EQ(e.inputBoxes[kChatBox]->caption.text, "MESSAGE : ");
    EXPECT_FALSE(e.inputBoxes[kChatBox]->shown);
    EXPECT_TRUE(e.inputBoxes[kJoinPasswordBox]->shown);
}

// One row of a transition table: from a state, one action (a button, Enter, or none), the state after it
// and what else must hold.
constexpr size_t kEnter = 1000, kNothing = 1001;
template <class Rig>
struct TransitionRow {
    const char* name;
    MenuState from;
    size_t action;
    MenuState to;
    std::function<void(Rig&)> prepare = nullptr;
    std::function<void(Rig&)> check = nullptr;
};

// Each row on a fresh rig: the state is entered and its buttons get their visibility; a click happens once
// they show. With `waitAnswers`, the account requests a row starts are answered before its state is read.
template <class Rig>
void runTransitions(const std::vector<TransitionRow<Rig>>& rows, bool waitAnswers)
{
    for (const TransitionRow<Rig>& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        if (row.prepare)
            row.prepare(rig);
        rig.e.setState(row.from);
        if (waitAnswers)
            rig.e.keys[13] = false;
        if (row.action == kEnter) {
            rig.holdEnter();
        } else if (row.action == kNothing) {
            rig.frame();
        } else {
            rig.frame();
            ASSERT_EQ(rig.e.state, row.from);
            rig.click(row.action);
        }
        if (waitAnswers)
            rig.untilAnswered();
        EXPECT_EQ(rig.e.state, row.to);
        if (row.check)
            row.check(rig);
    }
}

TEST(MenuMachine, StartLoginAndMainMenuTransitions)
{
    using Row = TransitionRow<MenuRig>;
    auto validated = [](MenuRig& r) {
        r.e.profile->validated = true;
        r.e.profile->id = 42;
    };
    const std::vector<Row> rows = {
        {"start quit", MenuState::Start, kStartQuitButton, MenuState::Quit},
        {"start enter", MenuState::Start, kEnter, MenuState::Loading},
        {"start internet", MenuState::Start, kInternetButton, MenuState::Loading},
        {"start login form", MenuState::Start, kLoginButton, MenuState::LoginForm, nullptr,
         [](MenuRig& r) {
             EXPECT_EQ(r.label(kHeadingLabel), "Vous etes deja inscris*identifiez vous");
             EXPECT_EQ(r.e.focusedInputBox, int32_t(kLoginPseudoBox));
         }},
        {"start lan", MenuState::Start, kLanButton, MenuState::LanMenu, nullptr,
         [](MenuRig& r) {
             EXPECT_EQ(r.label(kHeadingLabel), "Jeu reseau TCP IP");
             EXPECT_TRUE(r.e.lanMode);
             EXPECT_EQ(r.e.focusedInputBox, int32_t(kLanPseudoBox));
         }},
        {"login form back", MenuState::LoginForm, kStartQuitButton, MenuState::Start, nullptr,
         [](MenuRig& r) { EXPECT_EQ(r.label(kHeadingLabel), "Choisissez*un mode de connection"); }},
        {"login form enter", MenuState::LoginForm, kEnter, MenuState::LoginCheck},
        {"login form validate", MenuState::LoginForm, kValidateButton, MenuState::LoginCheck},
        // The service gives no id.
        {"login check unknown", MenuState::LoginCheck, kNothing, MenuState::LoginForm, nullptr,
         [](MenuRig& r) { EXPECT_EQ(r.lastMessage(), "COMPTE JOUEUR INCONNU"); }},
        // Connecting runs in the same frame (second chain) and moves on to the server list.
        {"main menu play", MenuState::MainMenu, kPlayButton, MenuState::FetchServerList, validated},
        {"main menu enter", MenuState::MainMenu, kEnter, MenuState::FetchServerList, validated},
        {"main menu play unvalidated", MenuState::MainMenu, kPlayButton, MenuState::MainMenu},
        {"main menu enter unvalidated", MenuState::MainMenu, kEnter, MenuState::MainMenu},
        {"main menu quit", MenuState::MainMenu, kQuitButton, MenuState::Quit, validated},
        {"main menu disconnect", MenuState::MainMenu, kDisconnectButton, MenuState::DisconnectConfirm, nullptr,
         [](MenuRig& r) { EXPECT_EQ(r.label(kHeadingLabel), "Deconnexion ?"); }},
        {"main menu operator on", MenuState::MainMenu, kOperatorOnButton, MenuState::MainMenu,
         [](MenuRig& r) { r.e.isOperatorAccount = true; }, [](MenuRig& r) { EXPECT_TRUE(r.e.operatorMode); }},
        {"main menu operator off", MenuState::MainMenu, kOperatorOffButton, MenuState::MainMenu,
         [](MenuRig& r) {
             r.e.isOperatorAccount = true;
             r.e.operatorMode = true;
         },
         [](MenuRig& r) { EXPECT_FALSE(r.e.operatorMode); }},
        {"disconnect cancel logs in again", MenuState::DisconnectConfirm, kQuitButton, MenuState::Loading},
        {"disconnect", MenuState::DisconnectConfirm, kValidateButton, MenuState::Start,
         [](MenuRig& r) {
             r.storeLogin(42);
             r.e.profile->id = 42;
         },
         [](MenuRig& r) {
             EXPECT_FALSE(fs::exists(r.e.profile->iniPath));
             EXPECT_EQ(r.e.profile->id, 0);
             EXPECT_EQ(r.lastMessage(), "Deconnecte");
             EXPECT_EQ(r.label(kHeadingLabel), "Choisissez*un mode de connection");
         }},
        {"loading", MenuState::Loading, kNothing, MenuState::Login, nullptr,
         [](MenuRig& r) { EXPECT_EQ(r.label(kFeedbackLabel), "Vantorelle -chargement-"); }},
        {"login without stored id", MenuState::Login, kNothing, MenuState::LoginForm, nullptr,
         [](MenuRig& r) {
             EXPECT_EQ(r.label(kHeadingLabel), "Vous etes deja inscris*Saisissez votre pseudo*et votre mot de "
                                               "passe.*Sinon allez vous inscrire sur*" +
                                                   r.e.web->baseUrl());
             EXPECT_EQ(r.e.web->loginThreadState.load(), 0); // no request without a login
         }},
        {"music without a player", MenuState::MusicSelect, kNothing, MenuState::MainMenu},
        {"connecting without id", MenuState::Connecting, kNothing, MenuState::NoProfile},
        {"no profile stays", MenuState::NoProfile, kEnter, MenuState::NoProfile},
    };
    runTransitions(rows, true);
}

TEST(MenuMachine, LoginAppliesTheRequestResultAndReplaysItLater)
{
    struct Row {
        int32_t result;
        MenuState to;
        const char* message;
    };
    const Row rows[] = {
        {2, MenuState::Start, "Cliquez sur LOGIN pour vous connecter"},
        {25, MenuState::Start, "Echec de la connexion avec le serveur (verifiez l'adresse dans vtconfig)"},
        {26, MenuState::Start, "Erreur de connexion ou de script"},
        {0, MenuState::Start, "Erreur inconnue n\xb0" "0"},
        {7, MenuState::Start, "Erreur inconnue n\xb0" "7"},
        {1, MenuState::MusicSelect, "Identifiants Corrects"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.result);
        MenuRig rig;
        rig.storeLogin(42);
        // The request has already run in this process: its result is applied at once.
        rig.e.loginResult = row.result;
        rig.e.web->loginThreadState = 2;
        std::snprintf(rig.e.profile->panelText, sizeof rig.e.profile->panelText, "Bienvenue*Lucie");
        std::snprintf(rig.e.profile->statsText, sizeof rig.e.profile->statsText, "Tues: 3");
        rig.e.profile->isOperator = true;
        rig.enter(MenuState::Login);
        EXPECT_EQ(rig.e.state, row.to);
        EXPECT_EQ(rig.lastMessage(), row.message);
        EXPECT_EQ(rig.e.profile->id, 42); // read back from player.ini
        if (row.result == 1) {
            EXPECT_EQ(rig.label(kHeadingLabel), "Bienvenue*Lucie");
            EXPECT_EQ(rig.label(kStatsLabel), "Tues: 3");
            EXPECT_TRUE(rig.e.isOperatorAccount);
        }
    }
}

// Login reads player.ini once each time it is entered, not in every frame that waits for the login request: a
// player who edits nothing logs in with the stored account as before, and a file changed while the request
// runs counts from the next entry.
TEST(MenuMachine, LoginReadsTheStoredAccountOnceEachTimeItIsEntered)
{
    MenuRig rig;
    rig.storeLogin(42);
    rig.e.web->setOffline(false);
    rig.service.hold("info_joueur");
    rig.enter(MenuState::Login);
    ASSERT_EQ(rig.e.state, MenuState::Login);
    EXPECT_EQ(rig.e.profile->id, 42);
    // Another window of the game logs in as someone else while this one waits: the frames that wait for the
    // held request, until it has reached the service and some more, keep the account read on entry.
    std::ofstream(rig.e.profile->iniPath) << formatPlayerIni(43, "autre");
    int frames = 0;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        rig.frame();
        ++frames;
        return rig.e.profile->id != 42 || (frames >= 20 && !rig.service.requests("info_joueur").empty());
    })) << "the login never reached the service";
    ASSERT_EQ(rig.e.profile->id, 42) << "frame " << frames;
    EXPECT_STREQ(rig.e.profile->password, "secret");
    ASSERT_EQ(rig.e.state, MenuState::Login);
    rig.service.letGo("info_joueur", test::AccountServiceDouble::Answer{200, "<r><ERROR>1</ERROR></r>"});
    EXPECT_TRUE(testsupport::waitUntil([&] {
        rig.frame();
        return rig.e.profile->id != 42 || rig.e.state != MenuState::Login;
    }));
    EXPECT_EQ(rig.e.profile->id, 42);
    EXPECT_STREQ(rig.e.profile->password, "secret");
    EXPECT_EQ(rig.e.state, MenuState::Start);
    rig.expectOneLoginAs("42", "secret");
    // The next entry reads the file as it is now.
    rig.enter(MenuState::Login);
    EXPECT_EQ(rig.e.profile->id, 43);
    EXPECT_STREQ(rig.e.profile->password, "autre");
}

// Grade and death reports still on their way when the player goes back to the login screen: they send the
// account as it was when they started, and share nothing with the screen that reads player.ini into the
// profile meanwhile (ThreadSanitizer checks the threaded run).
TEST(MenuMachine, ReportsStillRunningShareNothingWithTheLoginThatReadsTheFile)
{
    MenuRig rig;
    rig.storeLogin(42);
    rig.e.profile->id = 42;
    std::snprintf(rig.e.profile->password, sizeof rig.e.profile->password, "secret");
    rig.e.web->setOffline(false);
    rig.e.web->loginThreadState = 2; // this run's login is done: each entry applies its result at once
    rig.e.loginResult = int32_t(LoginResult::Refused);
    // The grade's reply is held until half the entries are made, so its thread writes the profile among them.
    rig.service.hold("get_niveau_grade");
    rig.service.answer("se_faire_tuer", "<r><IDGRADE>4</IDGRADE></r>");
    rig.e.web->startGetNiveauGrade(rig.e.profile.get());
    rig.e.web->startSeFaireTuer(rig.e.profile.get(), 3, 11, 12, 1);
    for (int i = 0; i < 20; ++i) {
        if (i == 10)
            rig.service.letGo("get_niveau_grade", test::AccountServiceDouble::Answer{200, "<r><IDGRADE>5</IDGRADE></r>"});
        rig.enter(MenuState::Login);
        ASSERT_EQ(rig.e.state, MenuState::Start);
        EXPECT_EQ(rig.e.profile->id, 42);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return rig.e.web->runningThreads() == 0; }));
    const auto grade = rig.service.requests("get_niveau_grade");
    ASSERT_EQ(grade.size(), 1u);
    EXPECT_EQ(grade[0].param("J"), "42");
    const auto death = rig.service.requests("se_faire_tuer");
    ASSERT_EQ(death.size(), 1u);
    EXPECT_EQ(death[0].param("V"), "42");
    EXPECT_EQ(death[0].param("P"), "secret");
    EXPECT_TRUE(rig.e.profile->takeGradeState().gradeUpdated);
}

// The server that accepts once the test lets it shows the frames going on while the connect waits (a
// time-out only a fault reaches); the one that never accepts, the connect given up at its time-out, no sooner.
TEST(MenuMachine, TheChatServersConnectNeverHoldsAFrameAndItsLineComesWhenItIsDone)
{
    constexpr int kGiveUpMs = 500;
    const struct Row {
        const char* name;
        bool acceptsLater;
        const char* line;
    } rows[] = {
        {"accepts slowly", true, "Connexion au serveur ZephChat "},
        {"never accepts", false, "Connexion au serveur ZephChat impossible"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::SilentTcpServer chat;
        MenuRig rig;
        rig.storeLogin(42);
        rig.e.loginResult = int32_t(LoginResult::Accepted);
        rig.e.web->loginThreadState = 2;
        std::snprintf(rig.e.config.chatServer, sizeof rig.e.config.chatServer, "127.0.0.1:%u", unsigned(chat.port));
        rig.e.chatConnectTimeoutMs = row.acceptsLater ? testsupport::kGenerousWaitMs : kGiveUpMs;
        // The frame's order: the chat's per-frame work, then the menu.
        auto frame = [&] {
            rig.e.applyChatPushes();
            rig.frame();
        };
        const auto loginStart = std::chrono::steady_clock::now();
        rig.enter(MenuState::Login);
        // The frame that applied the login has ended with the connect still going on.
        EXPECT_EQ(rig.e.state, MenuState::MusicSelect);
        EXPECT_EQ(rig.e.chatSocket, nullptr);
        EXPECT_EQ(rig.lastMessage(), "Identifiants Corrects");
        if (row.acceptsLater) {
            // Its call goes out and is dropped by the full queue; the frames go on meanwhile.
            frame();
            frame();
            EXPECT_EQ(rig.e.chatSocket, nullptr);
            chat.acceptOne(); // the call's next try gets through
        }
        EXPECT_TRUE(testsupport::waitUntil([&] {
            frame();
            return rig.e.chatSocket != nullptr;
        }));
        if (!row.acceptsLater) {
            EXPECT_GE(std::chrono::steady_clock::now() - loginStart, std::chrono::milliseconds(kGiveUpMs))
                << "the connect gave up before its time-out";
        }
        EXPECT_EQ(rig.lastMessage(), row.line);
        ASSERT_NE(rig.e.chatSocket, nullptr);
        EXPECT_EQ(rig.e.chatSocket->connected(), row.acceptsLater);
        // Said once, and a later login does not connect again.
        frame();
        rig.enter(MenuState::Login);
        frame();
        EXPECT_EQ(rig.e.chatConnect, nullptr);
        const auto lines = rig.e.messagePanel->snapshot();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.text == row.line; }), 1);
    }
}

TEST(MenuMachine, EnterHeldFromStartRunsTheLoginRequestOnceAndEndsOnItsError)
{
    MenuRig rig;
    rig.storeLogin(42);
    rig.e.keys[13] = true;
    rig.frame();
    EXPECT_EQ(rig.e.state, MenuState::Loading);
    rig.frame();
    EXPECT_EQ(rig.e.state, MenuState::Login);
    // Offline, the request thread answers "offline" (0), which the menu reports as an unknown error.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        if (rig.e.state == MenuState::Login)
            rig.frame();
        return rig.e.state != MenuState::Login;
    }, testsupport::kGenerousWaitMs, 2));
    EXPECT_EQ(rig.e.state, MenuState::Start);
    EXPECT_EQ(rig.lastMessage(), "Erreur inconnue n\xb0" "0");
    // Enter still held: the start screen goes round again, and the second login replays the first result
    // without a second request.
    rig.frame();
    rig.frame();
    rig.frame();
    EXPECT_EQ(rig.e.state, MenuState::Start);
    EXPECT_EQ(rig.e.web->loginThreadState.load(), 2);
}

TEST(MenuMachine, AScreensButtonsAppearOneFrameLate)
{
    MenuRig rig;
    bouton& internet = *rig.e.buttonAt(kInternetButton);
    EXPECT_FALSE(internet.visible);
    // First frame of the start screen: the pointer presses on B1, which is still hidden, so the press is
    // not seen; releasing in the next frame clicks nothing.
    rig.e.mouseX = internet.x + 75;
    rig.e.mouseY = internet.y - 30;
    rig.e.mouseLeft = true;
    rig.frame();
    EXPECT_TRUE(internet.visible);
    EXPECT_EQ(internet.clickState, 0);
    rig.e.mouseLeft = false;
    rig.frame();
    EXPECT_EQ(rig.e.state, MenuState::Start);
    // A press once it shows is a click.
    rig.click(kInternetButton);
    EXPECT_EQ(rig.e.state, MenuState::Loading);
    // The state changed in that frame after the buttons were set: B1 is still marked visible, and hidden
    // only by the next frame.
    EXPECT_TRUE(internet.visible);
    rig.frame();
    EXPECT_FALSE(internet.visible);
}

// A button its screen hides in its click's frame, as the session search hides its link once the click joins,
// comes back idle: a press and release quick enough to fall in its first frame on screen and the next is a
// click. (It used to come back in the machine's after-click state, whose first frame swallowed the press: a
// second join's session link, clicked as it appeared, did nothing.)
TEST(MenuMachine, AButtonHiddenInItsClicksFrameTakesThePressOfItsFirstFrameBack)
{
    MenuRig rig;
    rig.frame();
    bouton& internet = *rig.e.buttonAt(kInternetButton);
    rig.click(kInternetButton);
    ASSERT_EQ(rig.e.state, MenuState::Loading);
    internet.visible = false; // hidden by its screen in the click's frame
    rig.enter(MenuState::Start);
    ASSERT_TRUE(internet.visible);
    rig.click(kInternetButton);
    EXPECT_EQ(rig.e.state, MenuState::Loading);
}

TEST(MenuMachine, LoginCheckStoresTheAccountAndCutsALongPassword)
{
    MenuRig rig;
    rig.service.answer("get_id", "<r><ID_PLAYER>77</ID_PLAYER></r>");
    rig.e.inputBoxAt(kLoginPseudoBox)->setText("lucie");
    rig.e.inputBoxAt(kLoginPasswordBox)->setText(std::string(60, 'p'));
    rig.enter(MenuState::LoginCheck);
    rig.untilAnswered();
    EXPECT_EQ(rig.e.state, MenuState::Login);
    auto asked = rig.service.requests("get_id");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].param("LELOGIN"), "lucie");
    EXPECT_EQ(rig.e.profile->id, 77);
    EXPECT_EQ(std::string(rig.e.profile->password), std::string(sizeof rig.e.profile->password - 1, 'p'));
    std::ifstream in(rig.e.profile->iniPath);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const PlayerIniValues stored = parsePlayerIni(text.data(), text.size());
    EXPECT_EQ(stored.id, 77);
    EXPECT_EQ(stored.password, rig.e.profile->password);
}

// An account that cannot be stored is said in the panel in the settings save's colour, with the path the
// profile is written to and why; the login goes on with the account in memory. One stored says nothing of it.
TEST(MenuMachine, LoginCheckTellsThePlayerWhenTheAccountCannotBeStored)
{
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "the temporary's name taken" : "stored");
        MenuRig rig;
        rig.service.answer("get_id", "<r><ID_PLAYER>77</ID_PLAYER></r>");
        if (blocked)
            fs::create_directories(replacementPathFor(rig.e.profile->iniPath));
        rig.e.inputBoxAt(kLoginPseudoBox)->setText("lucie");
        rig.e.inputBoxAt(kLoginPasswordBox)->setText("pw");
        rig.enter(MenuState::LoginCheck);
        rig.untilAnswered();
        EXPECT_EQ(rig.e.state, MenuState::Login);
        EXPECT_EQ(rig.e.profile->id, 77);
        EXPECT_EQ(fs::exists(rig.e.profile->iniPath), !blocked);
        using Told = std::vector<std::pair<std::string, int>>;
        const Told expected = blocked ? Told{{"Impossible d'enregistrer " + rig.e.profile->iniPath +
                                                  " (nom du fichier temporaire deja pris)", 1}}
                                      : Told{};
        EXPECT_EQ(rig.told(), expected);
    }
}

// The account the form has just checked is the one logged in when player.ini cannot take it: the file still
// holds the account stored before, which neither the login that follows nor a later entry into Login (the game
// list's back button) brings back.
TEST(MenuMachine, TheFormsAccountIsTheOneLoggedInWhenItCannotReplaceTheStoredOne)
{
    MenuRig rig;
    rig.storeLogin(8);
    rig.e.web->setOffline(false);
    rig.service.answer("get_id", "<r><ID_PLAYER>77</ID_PLAYER></r>");
    rig.service.answer("info_joueur", "<r><ERROR>0</ERROR><NAME>alice</NAME></r>");
    fs::create_directories(replacementPathFor(rig.e.profile->iniPath));
    rig.e.inputBoxAt(kLoginPseudoBox)->setText("alice");
    rig.e.inputBoxAt(kLoginPasswordBox)->setText("pw");
    rig.enter(MenuState::LoginCheck);
    rig.untilAnswered();
    ASSERT_EQ(rig.e.state, MenuState::Login);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        if (rig.e.state == MenuState::Login)
            rig.frame();
        return rig.e.state != MenuState::Login;
    })) << "the login request never ended";
    EXPECT_EQ(rig.lastMessage(), "Identifiants Corrects");
    rig.expectOneLoginAs("77", "pw");
    rig.enter(MenuState::Login);
    EXPECT_EQ(rig.e.profile->id, 77);
    EXPECT_STREQ(rig.e.profile->password, "pw");
    std::ifstream in(rig.e.profile->iniPath);
    const std::string stored{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(stored, formatPlayerIni(8, "secret"));
}

// A DECONNEXION that cannot delete player.ini says so in red as a failed save does, and the account is
// forgotten for the run all the same: the next INTERNET asks for the login instead of reading the file back.
TEST(MenuMachine, ADisconnectionThatCannotDeleteTheStoredAccountSaysSoAndForgetsItForTheRun)
{
    MenuRig rig;
    rig.e.profile->id = 8;
    // A folder with something in it holds the file's name: no user, root included, can delete it.
    fs::create_directories(fs::path(rig.e.profile->iniPath) / "kept");
    rig.enter(MenuState::DisconnectConfirm);
    rig.click(kValidateButton);
    EXPECT_EQ(rig.e.state, MenuState::Start);
    EXPECT_EQ(rig.e.profile->id, 0);
    EXPECT_EQ(rig.told(), (std::vector<std::pair<std::string, int>>{
                              {"Impossible de supprimer " + rig.e.profile->iniPath + " (un dossier porte ce nom)", 1},
                              {"Deconnecte", 2}}));
    // On a read-only disk what stays is the file with the account: it takes the folder's place from here on.
    fs::remove_all(rig.e.profile->iniPath);
    rig.storeLogin(8);
    rig.frame(); // the start screen's buttons appear
    rig.click(kInternetButton);
    ASSERT_EQ(rig.e.state, MenuState::Loading);
    rig.frame();
    rig.frame();
    EXPECT_EQ(rig.e.state, MenuState::LoginForm);
    EXPECT_EQ(rig.e.profile->id, 0);
    EXPECT_EQ(rig.e.web->loginThreadState.load(), 0); // no login asked with the file's account
}

TEST(MenuMachine, MusicSelectFetchesTheLastTrackOfTheProfileOrNoneFromAnEmptyList)
{
    MenuRig rig;
    rig.e.web->setOffline(false);
    rig.e.music = std::make_unique<Cmp3>();
    rig.e.profile->trackId = 5;
    rig.service.answer("get_mp3", "<r><t><NAME>t0</NAME><ID>3</ID><HOST>127.0.0.1</HOST></t>"
                                  "<t><NAME>t1</NAME><ID>5</ID><HOST>127.0.0.1</HOST></t>"
                                  "<t><NAME>t2</NAME><ID>5</ID><HOST>127.0.0.2</HOST></t><t><NAME>t3</NAME><ID>6</ID></t></r>");
    rig.enter(MenuState::MusicSelect);
    rig.untilAnswered();
    EXPECT_EQ(rig.e.state, MenuState::MainMenu);
    EXPECT_EQ(rig.e.currentTrack, 2);
    // Not on disk here: it is downloaded, and the feedback line names the profile's track.
    EXPECT_EQ(rig.e.downloadState, DownloadState::Connect);
    EXPECT_EQ(rig.e.downloadKind, DownloadKind::Music);
    EXPECT_STREQ(rig.e.downloadHost, "127.0.0.2");
    EXPECT_STREQ(rig.e.downloadRemotePath, "vantorelle/mp3/t2.mp3");
    EXPECT_STREQ(rig.e.downloadLocalPath, "data/mp3/t2.mp3");
    EXPECT_EQ(rig.label(kFeedbackLabel), "Downloading pexo_1");

    // An empty catalogue: no track is played or fetched.
    MenuRig empty;
    empty.e.web->setOffline(false);
    empty.e.music = std::make_unique<Cmp3>();
    empty.service.answer("get_mp3", "<r></r>");
    empty.enter(MenuState::MusicSelect);
    empty.untilAnswered();
    EXPECT_EQ(empty.e.state, MenuState::MainMenu);
    EXPECT_EQ(empty.e.downloadState, DownloadState::Idle);
    EXPECT_EQ(empty.label(kFeedbackLabel), "FEEDBACK");
}

TEST(MenuMachine, EveryStateFindsItsScreenThroughItsRecord)
{
    std::set<MenuState> seen, typed;
    for (const MenuScreen* screen : menuScreens()) {
        EXPECT_TRUE(seen.insert(screen->state).second) << int(screen->state);
        EXPECT_EQ(menuScreenOf(screen->state), screen);
        // A record with a function names the chain that runs it; one without is in neither.
        EXPECT_EQ(screen->update != nullptr, screen->chain != MenuChain::None) << int(screen->state);
        if (screen->takesText())
            typed.insert(screen->state);
    }
    for (MenuState s : kAllStates) {
        const bool noScreen = s == MenuState::Quit || s == MenuState::NoProfile;
        EXPECT_EQ(menuScreenOf(s) == nullptr, noScreen) << int(s);
    }
    EXPECT_EQ(menuScreenOf(MenuState::AccountForm)->chain, MenuChain::None);
    // The forms with input boxes take typed text; no other screen does.
    const std::set<MenuState> forms = {MenuState::LoginForm, MenuState::AccountForm, MenuState::CreateGame,
                                       MenuState::SessionSearch, MenuState::LanMenu};
    EXPECT_EQ(typed, forms);
}

// A key pressed on each state's screen: the focused box takes it on the forms alone.
TEST(MenuMachine, TypedTextReachesTheFocusedBoxOnFormsOnly)
{
    MenuRig rig;
    Engine& e = rig.e;
    e.focusedInputBox = int32_t(kLanPseudoBox);
    std::set<MenuState> typedOn;
    for (MenuState s : kAllStates) {
        e.inputBoxAt(kLanPseudoBox)->text.text.clear();
        e.state = s;
        std::fill(std::begin(e.previousKeys), std::end(e.previousKeys), false);
        e.keys['X'] = true;
        e.handleHotkeys(0.016f);
        e.keys['X'] = false;
        if (!e.inputBoxAt(kLanPseudoBox)->text.text.empty())
            typedOn.insert(s);
    }
    EXPECT_EQ(typedOn, (std::set<MenuState>{MenuState::LoginForm, MenuState::AccountForm, MenuState::CreateGame,
                                            MenuState::SessionSearch, MenuState::LanMenu}));
}

namespace {

std::set<size_t> visibleButtons(MenuState s, const ButtonConditions& c)
{
    std::set<size_t> out;
    for (size_t i = 0; i < kButtonCount; ++i)
        if (menuButtonVisible(i, s, c))
            out.insert(i);
    return out;
}
std::set<size_t> visibleLabels(MenuState s, bool menuMode)
{
    std::set<size_t> out;
    for (size_t i = 0; i < kLabelCount; ++i)
        if (menuLabelVisible(i, s, menuMode))
            out.insert(i);
    return out;
}
std::set<size_t> shownBoxes(MenuState s, bool menuMode, bool privateGame)
{
    std::set<size_t> out;
    for (size_t i = 0; i < kInputBoxCount; ++i)
        if (menuInputBoxShown(i, s, menuMode, privateGame))
            out.insert(i);
    return out;
}

} // namespace

TEST(MenuVisibility, ButtonsByStateAndCondition)
{
    ButtonConditions plain;
    plain.damageMode = 1;
    const std::map<MenuState, std::set<size_t>> expected = {
        {MenuState::Start, {kInternetButton, kLoginButton, kLanButton, kStartQuitButton}},
        {MenuState::LoginForm, {kValidateButton, kStartQuitButton}},
        {MenuState::MainMenu, {kDisconnectButton, kQuitButton}},
        {MenuState::DisconnectConfirm, {kQuitButton, kValidateButton}},
        {MenuState::ServerList, {5, 6, 18, 19, 46, 40}},
        {MenuState::LanMenu, {44, 45, 25}},
        {MenuState::SessionSearch, {15}},
        {MenuState::CreateGame, {7, 8, 9, 10, 11, 40, 49, 50, 51, 22, 36}},
        {MenuState::Hosting, {13, 14}},
        {MenuState::Joined, {16, 17}},
        {MenuState::HostLoadMap, {25}},
    };
    for (MenuState s : kAllStates) {
        auto it = expected.find(s);
        EXPECT_EQ(visibleButtons(s, plain), it == expected.end() ? std::set<size_t>{} : it->second) << int(s);
    }
    ButtonConditions c;
    c.accountValidated = true;
    EXPECT_EQ(visibleButtons(MenuState::MainMenu, c), (std::set<size_t>{kPlayButton, kQuitButton, kDisconnectButton}));
    c.isOperator = true;
    EXPECT_TRUE(menuButtonVisible(kOperatorOnButton, MenuState::MainMenu, c));
    EXPECT_FALSE(menuButtonVisible(kOperatorOffButton, MenuState::MainMenu, c));
    c.operatorMode = true;
    EXPECT_FALSE(menuButtonVisible(kOperatorOnButton, MenuState::MainMenu, c));
    EXPECT_TRUE(menuButtonVisible(kOperatorOffButton, MenuState::MainMenu, c));
    // The mode button follows the mode, capture the flag first; the damage button its mode.
    c.teamMode = true;
    c.ctfMode = true;
    c.damageMode = 2;
    auto creating = visibleButtons(MenuState::CreateGame, c);
    EXPECT_TRUE(creating.count(kCtfModeButton) && creating.count(kTeamModeButton));
    EXPECT_FALSE(creating.count(kNormalModeButton));
    EXPECT_TRUE(creating.count(kSelfFireButton) && !creating.count(kFriendlyFireButton));
    c.damageMode = 0;
    EXPECT_TRUE(menuButtonVisible(kNormalDamageButton, MenuState::CreateGame, c));
}

TEST(MenuVisibility, WidgetsNoScreenShowsStayHiddenInEveryStateAndCondition)
{
    const std::set<size_t> neverButtons = {0, 12, 23, 24, 26, 27, 28, 29, 30, 31, 32, 33, 34, 42, 48, 52};
    for (MenuState s : kAllStates)
        for (int bits = 0; bits < 64; ++bits) {
            ButtonConditions c{bool(bits & 1), bool(bits & 2), bool(bits & 4), bool(bits & 8), bool(bits & 16),
                               (bits & 32) ? 2 : 0};
            for (size_t b : neverButtons)
                EXPECT_FALSE(menuButtonVisible(b, s, c)) << int(s) << " B" << b;
        }
    for (MenuState s : kAllStates) {
        for (size_t l : {kSpareChoiceLabel, kSparePasswordLabel, kSpareLabel11, kSpareLabel13, kSpareDescription})
            EXPECT_FALSE(menuLabelVisible(l, s, true)) << int(s) << " L" << l;
        EXPECT_TRUE(visibleLabels(s, false).empty()) << int(s);
        EXPECT_TRUE(shownBoxes(s, false, true).empty()) << int(s);
        EXPECT_FALSE(menuInputBoxShown(kChatBox, s, true, true)) << int(s);
    }
}

TEST(MenuVisibility, LabelsAndInputBoxesByState)
{
    const std::map<MenuState, std::set<size_t>> labels = {
        {MenuState::Start, {0, 2}},          {MenuState::MainMenu, {0, 2, 16}},     {MenuState::LoginForm, {0, 2}},
        {MenuState::Login, {0, 2}},          {MenuState::LoginCheck, {0, 2}},       {MenuState::MusicSelect, {0, 2, 16}},
        {MenuState::AccountForm, {0, 2}},    {MenuState::LanMenu, {0, 2}},          {MenuState::DisconnectConfirm, {0, 2}},
        {MenuState::Hosting, {0, 2, 12}},    {MenuState::Joined, {0, 2, 12}},       {MenuState::ServerList, {0, 3, 15}},
        {MenuState::SessionSearch, {0, 4}},  {MenuState::CreateGame, {0, 5, 6, 7, 8, 9, 17}},
        {MenuState::JoinConnecting, {2, 12}}, {MenuState::HostLoadMap, {12}},      {MenuState::JoinMapCheck, {12}},
    };
    const std::map<MenuState, std::set<size_t>> boxes = {
        {MenuState::LoginForm, {0, 1}}, {MenuState::AccountForm, {2, 3, 4}}, {MenuState::CreateGame, {5, 6}},
        {MenuState::LanMenu, {7, 8}},   {MenuState::SessionSearch, {10}},
    };
    for (MenuState s : kAllStates) {
        auto l = labels.find(s);
        EXPECT_EQ(visibleLabels(s, true), l == labels.end() ? std::set<size_t>{} : l->second) << int(s);
        auto b = boxes.find(s);
        EXPECT_EQ(shownBoxes(s, true, true), b == boxes.end() ? std::set<size_t>{} : b->second) << int(s);
    }
    // The join password box only for a private game.
    EXPECT_TRUE(shownBoxes(MenuState::SessionSearch, true, false).empty());
}

TEST(MenuCursor, TipAtThePointerBodyBelowRight)
{
    RecordingRenderer rec;
    drawMenuCursor(rec, 100, 50, 600);
    ASSERT_EQ(rec.triangles.size(), 1u);
    const auto& t = rec.triangles[0];
    EXPECT_TRUE(t.colour == (Rgba{255, 0, 0, 255}));
    EXPECT_FLOAT_EQ(t.x[1], 100.f);
    EXPECT_FLOAT_EQ(t.y[1], 550.f);
    EXPECT_FLOAT_EQ(t.x[0], 102.f);
    EXPECT_FLOAT_EQ(t.y[0], 534.f);
    EXPECT_FLOAT_EQ(t.x[2], 115.f);
    EXPECT_FLOAT_EQ(t.y[2], 535.f);
}

// ---- the game lists, game creation, map check and load, hosting and joining

namespace {

// The rig run from its own folder, so the map files the screens look for under data/map are its own; the
// offline map catalogue lists the same folder.
struct GameRig : MenuRig {
    fs::path previous = fs::current_path();
    GameRig()
    {
        fs::create_directories(dir / "data" / "map");
        fs::current_path(dir);
        e.web->dataDir = (dir / "data").string();
        e.config.debug = false; // whatever configuration the working folder held when the Engine was made
        e.profile->id = 42;
        std::snprintf(e.profile->password, sizeof e.profile->password, "secret");
    }
    ~GameRig() { fs::current_path(previous); }
    void writeMapFile(const std::string& file, const std::string& bytes)
    {
        std::ofstream(dir / "data" / "map" / file, std::ios::binary) << bytes;
    }
    void setMapEntry(int n, const char* name, const char* host, const char* wadMd5 = "", const char* bspMd5 = "")
    {
        DownloadEntry& m = e.mapList->entries[n];
        std::snprintf(m.name, sizeof m.name, "%s", name);
        std::snprintf(m.host, sizeof m.host, "%s", host);
        std::snprintf(m.wadMd5, sizeof m.wadMd5, "%s", wadMd5);
        std::snprintf(m.bspMd5, sizeof m.bspMd5, "%s", bspMd5);
        e.mapList->count = std::max(e.mapList->count, n + 1);
    }
    // A click after one idle frame, as a player's clicks come: the buttons the last click showed are live.
    void clickAgain(size_t n)
    {
        frame();
        click(n);
    }
    // Frames with the downloader stepping, as the game's frame does, until the state is left or the generous
    // deadline passed.
    void runUntilLeft(MenuState s)
    {
        EXPECT_TRUE(testsupport::waitUntil([&] {
            if (e.state == s) {
                e.downloadStep();
                frame();
            }
            return e.state != s;
        }, testsupport::kGenerousWaitMs, 2));
    }
};

} // namespace

TEST(MenuMachine, GameListCreationAndGameTransitions)
{
    using Row = TransitionRow<GameRig>;
    auto lan = [](GameRig& r) { r.e.lanMode = true; };
    const std::vector<Row> rows = {
        // Offline, the list request gives its three local entries.
        {"fetch list", MenuState::FetchServerList, kNothing, MenuState::ServerList,
         [](GameRig& r) { r.e.serverScroll = 4; },
         [](GameRig& r) {
             EXPECT_EQ(r.e.serverList->count, 3);
             EXPECT_EQ(r.e.serverScroll, 0);
         }},
        {"server list refresh", MenuState::ServerList, kRefreshListButton, MenuState::FetchServerList, nullptr,
         [](GameRig& r) { EXPECT_EQ(r.lastMessage(), "Refresh list"); }},
        {"server list back", MenuState::ServerList, kServerListBackButton, MenuState::Login},
        // CreateGameLoad runs in the same frame and opens the creation screen.
        {"server list create", MenuState::ServerList, kCreateButton, MenuState::CreateGame, nullptr,
         [](GameRig& r) {
             EXPECT_EQ(r.label(kFeedbackLabel), "LOADING MAP ...");
             EXPECT_EQ(r.e.focusedInputBox, int32_t(kRulesBox));
         }},
        {"server list enter", MenuState::ServerList, kEnter, MenuState::CreateGame},
        // Without a peer the search cannot start: the player stays on the LAN menu with both errors.
        {"lan join without a peer", MenuState::LanMenu, kLanJoinButton, MenuState::LanMenu,
         [](GameRig& r) {
             r.e.lanMode = true;
             r.e.inputBoxAt(kLanPseudoBox)->setText("Zoe");
             r.e.inputBoxAt(kServerAddressBox)->setText("127.0.0.1");
         },
         [](GameRig& r) {
             auto lines = r.e.messagePanel->snapshot();
             ASSERT_GE(lines.size(), 2u);
             EXPECT_EQ(lines[lines.size() - 2].text, "dplay Initialize error");
             EXPECT_EQ(lines.back().text, "SessionsDlgEnumHosts error");
             EXPECT_EQ(r.e.searchHost, "127.0.0.1");
             EXPECT_STREQ(r.e.profile->name, "Zoe");
         }},
        // The local map files make the list in LAN mode; the client is back online afterwards.
        {"lan create", MenuState::LanMenu, kLanCreateButton, MenuState::CreateGame,
         [](GameRig& r) {
             r.e.lanMode = true;
             r.e.web->setOffline(false);
             r.writeMapFile("dust.wad", "w");
             r.e.inputBoxAt(kLanPseudoBox)->setText("Zoe");
         },
         [](GameRig& r) {
             EXPECT_EQ(r.lastMessage(), "creation partie");
             EXPECT_EQ(r.e.mapList->count, 1);
             EXPECT_STREQ(r.e.mapList->entries[0].name, "dust");
             EXPECT_FALSE(r.e.web->offline.load());
             EXPECT_EQ(r.e.selectedMap, 0);
             EXPECT_STREQ(r.e.profile->name, "Zoe");
         }},
        {"lan back", MenuState::LanMenu, kStartQuitButton, MenuState::Start, lan,
         [](GameRig& r) { EXPECT_FALSE(r.e.lanMode); }},
        // The way back works even when no search is running.
        {"search back online", MenuState::SessionSearch, kSearchBackButton, MenuState::FetchServerList},
        {"search back lan", MenuState::SessionSearch, kSearchBackButton, MenuState::LanMenu, lan},
        {"create launch", MenuState::CreateGame, kLaunchButton, MenuState::LaunchGame,
         [](GameRig& r) { r.e.inputBoxAt(kRulesBox)->setText("pas de camping"); },
         [](GameRig& r) { EXPECT_EQ(r.label(kHeadingLabel), "Regles :*pas de camping"); }},
        {"create enter", MenuState::CreateGame, kEnter, MenuState::LaunchGame},
        {"create back online", MenuState::CreateGame, kCreateGameBackButton, MenuState::FetchServerList},
        {"create back lan", MenuState::CreateGame, kCreateGameBackButton, MenuState::LanMenu, lan},
        {"launch", MenuState::LaunchGame, kNothing, MenuState::MapCheck,
         [](GameRig& r) {
             r.setMapEntry(0, "dust", "maps.example");
             r.setMapEntry(1, "ruins", "dl.example");
             r.e.selectedMap = 1;
         },
         [](GameRig& r) {
             EXPECT_STREQ(r.e.mapName, "ruins");
             EXPECT_STREQ(r.e.downloadHost, "dl.example");
         }},
        {"launch lan takes the service host", MenuState::LaunchGame, kNothing, MenuState::MapCheck,
         [](GameRig& r) {
             r.e.lanMode = true;
             r.setMapEntry(0, "dust", "maps.example");
             std::snprintf(r.e.config.accountServer, sizeof r.e.config.accountServer, "lan.box");
         },
         [](GameRig& r) { EXPECT_STREQ(r.e.downloadHost, "lan.box"); }},
        {"map check present", MenuState::MapCheck, kNothing, MenuState::HostLoadMap,
         [](GameRig& r) {
             std::snprintf(r.e.mapName, sizeof r.e.mapName, "dust");
             r.writeMapFile("dust.wad", "w");
         },
         [](GameRig& r) { EXPECT_EQ(r.label(kFeedbackLabel), "Loading MAP ..."); }},
        {"map check missing", MenuState::MapCheck, kNothing, MenuState::HostDownloadMap,
         [](GameRig& r) { std::snprintf(r.e.mapName, sizeof r.e.mapName, "dust"); },
         [](GameRig& r) { EXPECT_EQ(r.label(kFeedbackLabel), "Downloading MAP ..."); }},
        {"host download", MenuState::HostDownloadMap, kNothing, MenuState::HostLoadMap,
         [](GameRig& r) {
             std::snprintf(r.e.mapName, sizeof r.e.mapName, "dust");
             std::snprintf(r.e.downloadHost, sizeof r.e.downloadHost, "dl.example");
         },
         [](GameRig& r) {
             EXPECT_EQ(r.label(kFeedbackLabel), "Connexion serveur");
             EXPECT_EQ(r.e.downloadState, DownloadState::Connect);
             EXPECT_EQ(r.e.downloadKind, DownloadKind::MapInstaller);
             EXPECT_STREQ(r.e.downloadRemotePath, "vantorelle/map150/dust.exe");
         }},
        // A download under way holds the load.
        {"host load waits", MenuState::HostLoadMap, kNothing, MenuState::HostLoadMap,
         [](GameRig& r) { r.e.downloadState = DownloadState::Receive; }},
        {"host load without the map", MenuState::HostLoadMap, kNothing, MenuState::CreateGame,
         [](GameRig& r) { std::snprintf(r.e.mapName, sizeof r.e.mapName, "dust"); },
         [](GameRig& r) {
             EXPECT_EQ(r.e.focusedInputBox, int32_t(kRulesBox));
             EXPECT_EQ(r.lastMessage(), "");
         }},
        // Still missing after its download, a map with published digests fails their check.
        {"host load without a published map", MenuState::HostLoadMap, kNothing, MenuState::CreateGame,
         [](GameRig& r) {
             std::snprintf(r.e.mapName, sizeof r.e.mapName, "dust");
             r.setMapEntry(0, "dust", "h", "0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef");
         },
         [](GameRig& r) { EXPECT_EQ(r.lastMessage(), "ERREUR MAP dust INVALIDE"); }},
        {"host load refuses a map unlike the published one", MenuState::HostLoadMap, kNothing, MenuState::CreateGame,
         [](GameRig& r) {
             std::snprintf(r.e.mapName, sizeof r.e.mapName, "dust");
             r.writeMapFile("dust.wad", "w");
             r.writeMapFile("dust.bsp", "b");
             r.setMapEntry(0, "dust", "h", "0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef");
         },
         [](GameRig& r) {
             EXPECT_EQ(r.lastMessage(), "ERREUR MAP dust INVALIDE");
             EXPECT_EQ(std::string(r.e.mapWadMd5), MD5Hasher::hexDigest("w", 1));
         }},
        // No published digest: the damaged files are read, refused, and the host is back on the form.
        {"host load of a damaged map", MenuState::HostLoadMap, kNothing, MenuState::CreateGame,
         [](GameRig& r) {
             std::snprintf(r.e.mapName, sizeof r.e.mapName, "dust");
             r.writeMapFile("dust.wad", "not a wad");
             r.writeMapFile("dust.bsp", "not a bsp");
             r.setMapEntry(0, "dust", "h");
         },
         [](GameRig& r) { EXPECT_EQ(r.lastMessage(), "probleme lecture du fichier map "); }},
        {"hosting enter", MenuState::Hosting, kHostEnterButton, MenuState::Hosting, nullptr,
         [](GameRig& r) { EXPECT_FALSE(r.e.menuMode); }},
        {"hosting leave lan", MenuState::Hosting, kHostLeaveButton, MenuState::LanMenu,
         [](GameRig& r) {
             r.e.lanMode = true;
             r.e.web->setOffline(false);
             r.e.inputBoxAt(kHostPasswordBox)->setText("pw");
         },
         [](GameRig& r) {
             EXPECT_TRUE(r.service.requests().empty());
             EXPECT_EQ(r.e.inputBoxText(kHostPasswordBox), "");
         }},
        // The hand-drawn way back reacts to the held button over its area, and leads to the internet list even
        // from a LAN game.
        {"join connecting", MenuState::JoinConnecting, kNothing, MenuState::JoinConnecting,
         [](GameRig& r) {
             r.e.mouseX = 500;
             r.e.mouseY = 700;
         },
         [](GameRig& r) { EXPECT_EQ(r.label(kFeedbackLabel), "ouverture de session*MAP   0 joueurs "); }},
        {"join connecting back", MenuState::JoinConnecting, kNothing, MenuState::FetchServerList,
         [](GameRig& r) {
             r.e.lanMode = true;
             r.e.mouseX = 500;
             r.e.mouseY = 700;
             r.e.mouseLeft = true;
         }},
        {"join connecting held outside", MenuState::JoinConnecting, kNothing, MenuState::JoinConnecting,
         [](GameRig& r) {
             r.e.mouseX = 500;
             r.e.mouseY = 760;
             r.e.mouseLeft = true;
         }},
        {"join map present", MenuState::JoinMapCheck, kNothing, MenuState::JoinLoadMap,
         [](GameRig& r) {
             std::snprintf(r.e.mapName, sizeof r.e.mapName, "dust");
             r.writeMapFile("dust.wad", "w");
         },
         [](GameRig& r) { EXPECT_EQ(r.label(kFeedbackLabel), "CHARGEMENT MAP ..."); }},
        {"join map missing", MenuState::JoinMapCheck, kNothing, MenuState::JoinDownloadMap,
         [](GameRig& r) { std::snprintf(r.e.mapName, sizeof r.e.mapName, "dust"); },
         [](GameRig& r) { EXPECT_EQ(r.label(kFeedbackLabel), "TELECHARGEMENT MAP ..."); }},
        {"joined enter", MenuState::Joined, kJoinEnterButton, MenuState::Joined, nullptr,
         [](GameRig& r) { EXPECT_FALSE(r.e.menuMode); }},
        {"joined leave", MenuState::Joined, kJoinLeaveButton, MenuState::FetchServerList, nullptr,
         [](GameRig& r) { EXPECT_EQ(r.lastMessage(), "map cleanup"); }},
        // Kicked from an internet game: the departure is reported, the lists come back.
        {"kicked leaves online", MenuState::Joined, kNothing, MenuState::FetchServerList,
         [](GameRig& r) {
             r.e.web->setOffline(false);
             r.e.gameId = 9;
             r.e.kicked = 1;
         },
         [](GameRig& r) {
             EXPECT_EQ(r.lastMessage(), "map cleanup");
             ASSERT_TRUE(enginetest::waitUntil([&] { return !r.service.requests("quitter_server").empty(); }));
             EXPECT_EQ(r.service.requests("quitter_server")[0].param("LAPARTIE"), "9");
             EXPECT_TRUE(r.service.requests("delete_server").empty());
         }},
        {"kicked leaves", MenuState::Joined, kNothing, MenuState::LanMenu,
         [](GameRig& r) {
             r.e.lanMode = true;
             r.e.kicked = 1;
         },
         [](GameRig& r) { EXPECT_EQ(r.e.kicked, 1); }},
    };
    runTransitions(rows, false);
}

TEST(MenuMachine, CreateGameCyclesPlayersModesAndDamageAndShowsItsOptions)
{
    GameRig rig;
    rig.enter(MenuState::CreateGame);
    rig.frame();
    EXPECT_EQ(rig.label(kMaxPlayersLabel), "illimite");
    for (size_t n : {kThirdPersonOption, kFallingDamageOption, kAntiLagOption})
        EXPECT_TRUE(dynamic_cast<option_bouton&>(*rig.e.buttonAt(n)).shown) << n;
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        rig.clickAgain(kMorePlayersButton);
        seen.push_back(rig.e.maxPlayers);
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 4, 6, 8, 10, 10}));
    rig.frame();
    EXPECT_EQ(rig.label(kMaxPlayersLabel), "10");
    for (int i = 0; i < 6; ++i)
        rig.clickAgain(kFewerPlayersButton);
    EXPECT_EQ(rig.e.maxPlayers, 0);

    // Normal, capture the flag, team, normal: each click is on the button the mode shows.
    rig.clickAgain(kNormalModeButton);
    EXPECT_TRUE(rig.e.ctfMode && !rig.e.teamMode);
    rig.clickAgain(kCtfModeButton);
    EXPECT_TRUE(!rig.e.ctfMode && rig.e.teamMode);
    rig.clickAgain(kTeamModeButton);
    EXPECT_TRUE(!rig.e.ctfMode && !rig.e.teamMode);
    rig.e.damageMode = 0;
    rig.frame();
    rig.clickAgain(kNormalDamageButton);
    EXPECT_EQ(rig.e.damageMode, 1);
    rig.clickAgain(kFriendlyFireButton);
    EXPECT_EQ(rig.e.damageMode, 2);
    rig.clickAgain(kSelfFireButton);
    EXPECT_EQ(rig.e.damageMode, 0);

    rig.e.inputBoxAt(kHostPasswordBox)->setText("x");
    rig.frame();
    EXPECT_TRUE(rig.e.privateGame.load());
    EXPECT_EQ(rig.e.state, MenuState::CreateGame);
}

TEST(MenuMachine, AClickWhereWidgetsOverlapActsOnlyOnTheOneDrawnOnTop)
{
    GameRig rig;
    // The game's own picture sizes: the Anti-LAG box then lies over the right end of the mode button.
    for (const char* image : {"normal.png", "ctf.png", "team.png"})
        rig.renderer.sizes[std::string("data/img/btn/") + image] = {128, 28};
    for (const char* image : {"case_vide.png", "case_pleine.png", "case_erreur.png"})
        rig.renderer.sizes[std::string("data/img/btn/") + image] = {32, 32};
    createMenuWidgets(rig.e);
    rig.enter(MenuState::CreateGame);
    rig.frame();
    auto clickAt = [&](int x, int y) {
        rig.e.mouseX = x;
        rig.e.mouseY = y;
        rig.e.mouseLeft = true;
        rig.frame();
        rig.e.mouseLeft = false;
        rig.frame();
        rig.frame();
    };
    struct Step {
        const char* where;
        int x, y;
        bool antiLag, ctf; // after the click
    } steps[] = {
        {"on the box's left part, over the mode button", 770, 315, false, false},
        {"there again", 760, 325, true, false},
        {"on the mode button alone", 650, 315, true, true},
        {"on the box alone", 790, 345, false, true},
    };
    for (const Step& s : steps) {
        clickAt(s.x, s.y);
        EXPECT_EQ(rig.e.optionTicked(kAntiLagOption), s.antiLag) << s.where;
        EXPECT_EQ(rig.e.ctfMode, s.ctf) << s.where;
    }
}

TEST(MenuMachine, ServerListScrollsWithinItsEntriesAndAHeldRowSearchesThatServer)
{
    GameRig rig;
    rig.enter(MenuState::FetchServerList);
    ASSERT_EQ(rig.e.state, MenuState::ServerList);
    rig.frame();
    // Three entries: nothing to scroll.
    rig.clickAgain(kLaterServersButton);
    EXPECT_EQ(rig.e.serverScroll, 0);
    ServerList& list = *rig.e.serverList;
    list.count = 20;
    for (int i = 0; i < 20; ++i) {
        std::snprintf(list.entries[i].ip, sizeof list.entries[i].ip, "127.0.0.%d", i + 1);
        list.entries[i].serverId = 100 + i;
        std::snprintf(list.entries[i].description, sizeof list.entries[i].description, "regle %d", i);
        std::snprintf(list.entries[i].md5, sizeof list.entries[i].md5, "md5-%d", i);
    }
    for (int i = 0; i < 20; ++i)
        rig.clickAgain(kLaterServersButton);
    EXPECT_EQ(rig.e.serverScroll, 15);
    rig.clickAgain(kEarlierServersButton);
    EXPECT_EQ(rig.e.serverScroll, 14);

    // Row 2 (from 1000 / 36 below 650 pixels from the bottom): hovering shows the rules, holding chooses.
    const int rowTopFromTop = 1000 - int(650.f - 2.f * 1000.f / 36.f);
    std::snprintf(list.entries[15].mapName, sizeof list.entries[15].mapName, "ruins");
    std::snprintf(list.entries[16].mapName, sizeof list.entries[16].mapName, "nopic");
    rig.writeMapFile("ruins.bmp", "BM");
    const bouton& thumb = *rig.e.buttonAt(kMapThumbnail);
    rig.e.mouseX = 500;
    // Row 3 first: its map has no picture, so the unknown-map picture shows.
    rig.e.mouseY = rowTopFromTop + 5 + 1000 / 36;
    rig.frame();
    EXPECT_EQ(rig.label(kServerRulesLabel), "Regles: regle 16");
    EXPECT_EQ(thumb.imageName, "");
    rig.e.mouseY = rowTopFromTop + 5;
    rig.frame();
    EXPECT_EQ(rig.label(kServerRulesLabel), "Regles: regle 15");
    EXPECT_EQ(thumb.imageName, "ruins.bmp");
    EXPECT_EQ(rig.e.state, MenuState::ServerList);
    rig.e.inputBoxAt(kJoinPasswordBox)->setText("old");
    rig.e.mouseLeft = true;
    rig.frame();
    EXPECT_EQ(rig.e.state, MenuState::SessionSearch);
    EXPECT_EQ(rig.e.searchHost, "127.0.0.16");
    EXPECT_EQ(rig.e.serverKey, 115);
    EXPECT_STREQ(rig.e.mapWadMd5, "md5-15");
    EXPECT_EQ(rig.e.focusedInputBox, int32_t(kHostPasswordBox));
    EXPECT_EQ(rig.e.inputBoxText(kJoinPasswordBox), "");
    EXPECT_EQ(rig.label(kHeadingLabel), "Regles de la partie:*regle 15");
    EXPECT_EQ(rig.label(kFeedbackLabel), "List of Sessions");
}

TEST(MenuMachine, LeavingAHostedGameReportsItThenRemovesItFromTheList)
{
    GameRig rig;
    rig.e.web->setOffline(false);
    rig.e.gameId = 7;
    rig.e.killCount = 3;
    rig.e.serverKey = 12;
    rig.e.physicsObjects.push_back(std::make_unique<CPhysEnv>());
    rig.e.playerCount = 2;
    std::snprintf(rig.e.mapName, sizeof rig.e.mapName, "dust");
    // A service that holds the departure: it is still being reported when the click's frame has ended.
    rig.service.hold("quitter_server");
    rig.enter(MenuState::Hosting);
    EXPECT_EQ(rig.label(kFeedbackLabel), "MAP : dust*attente joueurs ...*joueurs : 2");
    rig.click(kHostLeaveButton);
    EXPECT_EQ(rig.e.state, MenuState::FetchServerList);
    EXPECT_EQ(rig.e.web->runningThreads(), 1u);
    EXPECT_TRUE(rig.e.physicsObjects.empty());
    // The frame did not wait: the reports arrive from their thread.
    rig.service.letGo("quitter_server", test::AccountServiceDouble::Answer{});
    ASSERT_TRUE(enginetest::waitUntil([&] { return rig.service.requests().size() >= 2; }));
    const auto asked = rig.service.requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].method, "quitter_server");
    EXPECT_EQ(asked[0].param("LAPARTIE"), "7");
    EXPECT_EQ(asked[0].param("KILLER"), "3");
    EXPECT_EQ(asked[1].method, "delete_server");
    EXPECT_EQ(asked[1].param("CLE_SERVEUR"), "12");
}

// The lists come back after a hosted game is left: the list is asked for once the game has been removed
// from it, and the frames go on meanwhile.
TEST(MenuMachine, TheListAfterLeavingAHostedGameIsAskedOnceTheGameIsRemoved)
{
    GameRig rig;
    rig.e.web->setOffline(false);
    rig.e.serverKey = 12;
    std::mutex mu;
    std::vector<std::string> answered;
    rig.service.onRequest([&](const test::AccountServiceDouble::Request& r, const std::string&) {
        std::lock_guard lk(mu);
        answered.push_back(r.method);
    });
    // The service holds both reports until the test lets each go.
    rig.service.hold("quitter_server");
    rig.service.hold("delete_server");
    rig.enter(MenuState::Hosting);
    rig.click(kHostLeaveButton);
    ASSERT_EQ(rig.e.state, MenuState::FetchServerList);
    rig.frame();
    ASSERT_TRUE(rig.e.menuRequest) << "the list request has started";
    EXPECT_FALSE(menuRequestDone(*rig.e.menuRequest)) << "the list is not taken while the game is being reported";
    rig.service.letGo("quitter_server", test::AccountServiceDouble::Answer{});
    ASSERT_TRUE(enginetest::waitUntil([&] {
        rig.frame();
        return !rig.service.requests("delete_server").empty();
    })) << "the game's removal never reached the service";
    rig.frame();
    EXPECT_EQ(rig.e.state, MenuState::FetchServerList);
    EXPECT_FALSE(menuRequestDone(*rig.e.menuRequest)) << "the list is not taken while the game is being removed";
    rig.service.letGo("delete_server", test::AccountServiceDouble::Answer{});
    ASSERT_TRUE(enginetest::waitUntil([&] {
        rig.frame();
        return rig.e.state != MenuState::FetchServerList;
    })) << "the list never came";
    std::vector<std::string> asked;
    for (const auto& r : rig.service.requests())
        asked.push_back(r.method);
    EXPECT_EQ(asked, (std::vector<std::string>{"quitter_server", "delete_server", "get_server"}));
    std::lock_guard lk(mu);
    EXPECT_EQ(answered, (std::vector<std::string>{"quitter_server", "delete_server", "get_server"}))
        << "the list was asked for before the game's removal was answered";
}

// The next-track key while the service holds its report: the key's frame and the next ones are drawn before any
// answer (the client would wait far longer than the test does). Tracks chosen while one report is on its way
// go after it, only the last of them, so the service ends with the track the player chose last.
TEST(MenuMachine, TheNextTrackKeyNeverWaitsForTheServiceWhichKeepsTheLastTrack)
{
    GameRig rig;
    Engine& e = rig.e;
    e.web->setOffline(false);
    e.web->httpOptions = {testsupport::kHeavyWorkMs, testsupport::kHeavyWorkMs, testsupport::kHeavyWorkMs};
    fs::create_directories(rig.dir / "data" / "mp3");
    for (int i = 0; i < 4; ++i) {
        DownloadEntry& track = e.musicList->entries[i];
        std::snprintf(track.name, sizeof track.name, "t%d", i);
        track.id = 10 + i;
        std::ofstream(rig.dir / "data" / "mp3" / (std::string(track.name) + ".mp3")) << "mp3";
    }
    e.musicList->count = 4;
    e.currentTrack = 0;
    rig.enter(MenuState::MainMenu);
    const int key = e.config.keys[KeyMusicNext];
    auto pressNextTrack = [&] {
        e.keys[key] = true;
        e.handleHotkeys(0.016f);
        rig.frame();
        e.keys[key] = false;
        e.handleHotkeys(0.016f);
        rig.frame();
    };
    rig.service.hold("set_mp3");
    std::atomic<bool> drawn{false};
    std::thread frames([&] {
        pressNextTrack();
        for (int i = 0; i < 3; ++i)
            rig.frame();
        drawn = true;
    });
    const bool framesWentOn = testsupport::waitUntil([&] { return drawn.load(); });
    if (!framesWentOn)
        rig.service.letGo("set_mp3", test::AccountServiceDouble::Answer{});
    frames.join();
    ASSERT_TRUE(framesWentOn) << "the key's frame waited for the service";
    EXPECT_EQ(e.currentTrack, 1);

    ASSERT_TRUE(testsupport::waitUntil([&] { return !rig.service.requests("set_mp3").empty(); }))
        << "the track never reached the service";
    pressNextTrack();
    pressNextTrack();
    EXPECT_EQ(e.currentTrack, 3);
    // An answer for each track chosen, for whichever reports come.
    for (int i = 0; i < 3; ++i)
        rig.service.letGo("set_mp3", test::AccountServiceDouble::Answer{});
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto asked = rig.service.requests("set_mp3");
        return e.web->runningThreads() == 0 &&
               std::any_of(asked.begin(), asked.end(), [](const auto& r) { return r.param("IDMP3") == "13"; });
    })) << "the last track never reached the service";
    std::vector<std::string> told;
    for (const auto& r : rig.service.requests("set_mp3")) {
        EXPECT_EQ(r.param("LENUM"), "42");
        EXPECT_EQ(r.param("LEPASS"), "secret");
        told.push_back(r.param("IDMP3"));
    }
    EXPECT_EQ(told, (std::vector<std::string>{"11", "13"}));
}

// Every port the session may listen on is held by another program: the map is in, LANCER cannot host,
// and the panel says why the form comes back. Once the other program lets go, the next LANCER hosts there.
TEST(MenuMachine, AHostWhosePortsAreAllTakenIsToldWhyAndHostsOnceTheyAreFree)
{
    GameRig rig;
    auto holder = std::make_unique<testsupport::BoundUdpSocket>(testsupport::BoundUdpSocket::On::EveryAddress);
    ASSERT_TRUE(holder->bound());
    session::Options o = enginetest::fastOptions();
    o.port = holder->port();
    o.portRange = 1;
    session::PeerSession peer(o);
    rig.e.dpPeer = &peer;
    rig.e.applicationGuid = std::make_unique<session::Guid>(session::Guid::random());
    ASSERT_EQ(rig.e.initializeSession(), 0);
    rig.e.lanMode = true;
    std::snprintf(rig.e.mapName, sizeof rig.e.mapName, "dust");
    // The map has loaded and its objects are known: the next frame hosts.
    auto loadedAndHost = [&] {
        rig.e.setState(MenuState::HostLoadMap);
        auto objects = std::make_shared<MenuRequest>();
        objects->kind = MenuRequestKind::MapObjects;
        objects->screen = MenuState::HostLoadMap;
        objects->mapName = "dust";
        objects->done = true;
        rig.e.menuRequest = objects;
        rig.frame();
    };
    loadedAndHost();
    EXPECT_EQ(rig.e.state, MenuState::CreateGame);
    EXPECT_EQ(rig.lastMessage(), "creation de la partie impossible : ports reseau occupes par d'autres programmes");

    holder.reset();
    loadedAndHost();
    EXPECT_EQ(rig.e.state, MenuState::Hosting);
    EXPECT_EQ(peer.listenPort(), o.port);
    peer.close();
    rig.e.dpPeer = nullptr;
}

// The joiner's map is missing; the package the download server sends is no map package: the install refuses
// it, the map is still missing, and the player leaves the game with the map error instead of waiting.
TEST(MenuMachine, AJoinerWhoseMapCannotBeFetchedLeavesWithTheMapError)
{
    GameRig rig;
    DownloadServerDouble server;
    DownloadReply reply;
    reply.bytes = okReply("not a package");
    server.setReply(reply);
    std::snprintf(rig.e.mapName, sizeof rig.e.mapName, "dust");
    std::snprintf(rig.e.downloadHost, sizeof rig.e.downloadHost, "%s", server.host().c_str());
    rig.enter(MenuState::JoinMapCheck);
    EXPECT_EQ(rig.e.state, MenuState::JoinDownloadMap);
    rig.frame();
    EXPECT_EQ(rig.e.state, MenuState::JoinLoadMap);
    EXPECT_EQ(rig.e.downloadState, DownloadState::Connect);
    rig.runUntilLeft(MenuState::JoinLoadMap);
    ASSERT_EQ(rig.e.state, MenuState::Joined);
    auto fetched = server.requests();
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_NE(fetched[0].find("vantorelle/map150/dust.exe"), std::string::npos);
    EXPECT_EQ(rig.e.kicked, 1);
    EXPECT_EQ(rig.lastMessage(), "probleme lecture du fichier map ");
    rig.frame();
    EXPECT_EQ(rig.e.state, MenuState::FetchServerList);
    EXPECT_EQ(rig.lastMessage(), "map cleanup");
}

// A dead service (its port closed) or a silent one (it takes the request and never answers) never holds a
// frame: each screen that asks it keeps drawing while the request thread waits, then ends on the failure's
// screen and text. The list fetch goes back to the main menu through the music screen, the map list opens
// the creation screen empty, the login goes back to the start screen with its error, the account check to
// the form with its error, the music list to the main menu without a track. The silent service holds the
// request until the test has seen the screen wait, then lets the connection go unanswered, as the client's
// time-out would (the HTTP layer's tests time a silent server out; the rig's time-outs only a fault reaches).
TEST(MenuMachine, ADeadOrSilentAccountServiceNeverHoldsAFrameAndEndsOnItsError)
{
    EXPECT_LE(WebClient().httpOptions.totalTimeoutMs, 5000);
    struct Row {
        const char* name;
        const char* method;
        MenuState from, to;
        const char* message; // the panel's last line at the end, null for no check
    };
    const Row rows[] = {
        {"server list", "get_server", MenuState::FetchServerList, MenuState::MusicSelect, nullptr},
        {"map list", "get_map", MenuState::CreateGameLoad, MenuState::CreateGame, nullptr},
        {"login", "info_joueur", MenuState::Login, MenuState::Start,
         "Echec de la connexion avec le serveur (verifiez l'adresse dans vtconfig)"},
        {"account check", "get_id", MenuState::LoginCheck, MenuState::LoginForm, "COMPTE JOUEUR INCONNU"},
        {"music list", "get_mp3", MenuState::MusicSelect, MenuState::MainMenu, nullptr},
    };
    for (const Row& row : rows)
        for (const bool dead : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (dead ? " dead" : " silent"));
            GameRig rig;
            rig.storeLogin(42);
            rig.e.web->setOffline(false);
            rig.e.mapList->count = 5; // left from an earlier list
            rig.e.music = std::make_unique<Cmp3>();
            if (dead)
                rig.service.close();
            else
                rig.service.hold(row.method);
            rig.enter(row.from);
            if (!dead) {
                // The first frame has ended with the request still waiting for its answer, and the frames go
                // on while the service holds it.
                EXPECT_EQ(rig.e.state, row.from);
                EXPECT_EQ(rig.e.web->runningThreads(), 1u);
                EXPECT_TRUE(testsupport::waitUntil([&] {
                    rig.frame();
                    return !rig.service.requests(row.method).empty();
                })) << "the request never reached the service";
                rig.frame();
                EXPECT_EQ(rig.e.state, row.from);
                EXPECT_EQ(rig.e.web->runningThreads(), 1u);
                rig.service.letGo(row.method, test::AccountServiceDouble::Answer{0});
            }
            EXPECT_TRUE(testsupport::waitUntil([&] {
                if (rig.e.state == row.from)
                    rig.frame();
                return rig.e.state != row.from;
            }));
            EXPECT_EQ(rig.e.state, row.to);
            if (row.message) {
                EXPECT_EQ(rig.lastMessage(), row.message);
            }
            if (row.to == MenuState::CreateGame) {
                EXPECT_EQ(rig.e.mapList->count, 0);
            }
            EXPECT_EQ(rig.e.menuRequest, nullptr);
        }
}

// The lists arrive from their request threads and the screens move on with them; a screen left while its
// request runs never takes that answer.
TEST(MenuMachine, TheServerAndMapListsComeFromTheirRequestThreads)
{
    GameRig rig;
    rig.e.web->setOffline(false);
    rig.service.answer("get_server",
                       "<r><g IP=\"127.0.0.9\" SERVERID=\"31\" PLAYERID=\"4\"><NOM>lucie</NOM><VERSION>1</VERSION>"
                       "<COMMENT>ctf</COMMENT><MD5>abc</MD5><DESC>pas de camping</DESC><MAP>dust</MAP></g></r>");
    rig.service.answer("get_map", "<r><m><NAME>ruins</NAME><MAPPEUR>zed</MAPPEUR><HOST>127.0.0.1</HOST></m>"
                                  "<m><NAME>dust</NAME></m></r>");
    rig.e.serverScroll = 3;
    rig.enter(MenuState::FetchServerList);
    ASSERT_TRUE(enginetest::waitUntil([&] {
        rig.frame();
        return rig.e.state != MenuState::FetchServerList;
    }));
    EXPECT_EQ(rig.e.state, MenuState::ServerList);
    ASSERT_EQ(rig.e.serverList->count, 1);
    EXPECT_STREQ(rig.e.serverList->entries[0].ip, "127.0.0.9");
    EXPECT_EQ(rig.e.serverList->entries[0].serverId, 31);
    EXPECT_EQ(rig.e.serverScroll, 0);
    auto asked = rig.service.requests("get_server");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].param("LENUM"), "42");
    EXPECT_EQ(asked[0].param("LEPASS"), "secret");

    rig.frame();
    rig.click(kCreateButton);
    ASSERT_TRUE(enginetest::waitUntil([&] {
        rig.frame();
        return rig.e.state != MenuState::CreateGameLoad;
    }));
    EXPECT_EQ(rig.e.state, MenuState::CreateGame);
    ASSERT_EQ(rig.e.mapList->count, 2);
    EXPECT_STREQ(rig.e.mapList->entries[0].name, "ruins");
    EXPECT_EQ(rig.e.selectedMap, 0);
    EXPECT_EQ(rig.e.focusedInputBox, int32_t(kRulesBox));
    EXPECT_EQ(dynamic_cast<MapBox&>(*rig.e.buttonAt(kMapList)).selectedIndex(), 0);

    // Back to the list, then away from it before the service answers: the late answer is dropped. Its list of
    // two games comes after the screen was left, and frames after it has come leave the menu as it was.
    const test::AccountServiceDouble::Answer late{
        200, "<r><g IP=\"127.0.0.7\" SERVERID=\"7\" PLAYERID=\"4\"><NOM>tard</NOM><VERSION>1</VERSION>"
             "<COMMENT>ctf</COMMENT><MD5>abc</MD5><DESC>x</DESC><MAP>dust</MAP></g>"
             "<g IP=\"127.0.0.8\" SERVERID=\"8\" PLAYERID=\"4\"><NOM>tard</NOM><VERSION>1</VERSION>"
             "<COMMENT>ctf</COMMENT><MD5>abc</MD5><DESC>x</DESC><MAP>dust</MAP></g></r>"};
    rig.service.hold("get_server");
    rig.e.serverList->count = 7;
    rig.enter(MenuState::FetchServerList);
    const std::shared_ptr<MenuRequest> left = rig.e.menuRequest;
    ASSERT_NE(left, nullptr);
    rig.e.setState(MenuState::MainMenu);
    rig.frame();
    EXPECT_EQ(rig.e.menuRequest, nullptr);
    rig.service.letGo("get_server", late);
    ASSERT_TRUE(testsupport::waitUntil([&] { return menuRequestDone(*left); })) << "the late answer never came";
    EXPECT_EQ(left->servers->count, 2) << "the request thread read the late answer";
    rig.frame();
    rig.frame();
    EXPECT_EQ(rig.e.state, MenuState::MainMenu);
    EXPECT_EQ(rig.e.serverList->count, 7);
}

// "zoe" on the LAN menu, with a session of her own, looking for the games of the application given.
struct LanJoinerRig : GameRig {
    session::PeerSession peer{enginetest::fastOptions()};
    explicit LanJoinerRig(const session::Guid& application)
    {
        e.dpPeer = &peer;
        e.applicationGuid = std::make_unique<session::Guid>(application);
        e.lanMode = true;
        e.inputBoxAt(kLanPseudoBox)->setText("zoe");
    }
};

// The whole LAN join from the menu against a hosting Engine on loopback: the typed address is searched, the
// found session's link joins it, the connect reply names the map and its download server, the missing map
// is fetched there (a package the install refuses), and the player leaves with the map error; the host sees
// the joiner come and go.
TEST(MenuMachine, ALanJoinFromTheMenuSearchesConnectsFetchesTheMapAndLeaves)
{
    DownloadServerDouble server;
    DownloadReply reply;
    reply.bytes = okReply("not a package");
    server.setReply(reply);
    enginetest::Node host("hote");
    ASSERT_TRUE(enginetest::hostGame(host, "dust"));
    std::snprintf(host.e->downloadHost, sizeof host.e->downloadHost, "%s", server.host().c_str());
    host.frameStart();

    LanJoinerRig rig(*host.e->applicationGuid);
    Engine& e = rig.e;
    session::PeerSession& peer = rig.peer;
    e.inputBoxAt(kServerAddressBox)->setText(host.at());
    rig.enter(MenuState::LanMenu);
    rig.click(kLanJoinButton);
    ASSERT_EQ(e.state, MenuState::SessionSearch);
    EXPECT_EQ(rig.lastMessage(), "rejoindre un serveur");
    bouton& link = *e.buttonAt(kSessionLink);
    ASSERT_TRUE(enginetest::waitUntil([&] {
        rig.frame();
        return link.visible;
    }));
    EXPECT_EQ(link.name.rfind("hote", 0), 0u) << link.name;
    // The link is a caption: its hit box is the caption's, so the click is the one its update reports.
    link.clicked = true;
    e.joinSelectedSession();
    link.clicked = false;
    // The connect's result takes effect at the frame's start; the menu is not run meanwhile, so the state it
    // sets stays.
    ASSERT_TRUE(enginetest::waitUntil([&] {
        e.applySessionEvents();
        return e.state != MenuState::JoinConnecting;
    }));
    ASSERT_EQ(e.state, MenuState::JoinMapCheck);
    EXPECT_STREQ(e.mapName, "dust");
    ASSERT_TRUE(enginetest::waitUntil([&] { return host.e->playerCount == 2; }));

    rig.runUntilLeft(MenuState::JoinMapCheck);
    rig.runUntilLeft(MenuState::JoinDownloadMap);
    rig.runUntilLeft(MenuState::JoinLoadMap);
    ASSERT_EQ(e.state, MenuState::Joined);
    auto fetched = server.requests();
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_NE(fetched[0].find("vantorelle/map150/dust.exe"), std::string::npos);
    EXPECT_EQ(rig.lastMessage(), "probleme lecture du fichier map ");
    rig.frame();
    EXPECT_EQ(e.state, MenuState::LanMenu);
    EXPECT_EQ(rig.lastMessage(), "map cleanup");
    EXPECT_TRUE(enginetest::waitUntil([&] { return host.e->playerCount == 1; }));
    peer.close();
    e.dpPeer = nullptr;
}

// A LAN player is refused a game created online, then searches another address: nothing is joined or
// refused before the link is clicked again, the refused game is not what the new search offers, and the
// click enters the game it does offer.
TEST(MenuMachine, AfterARefusalTheNextSearchWaitsForAClickOnItsOwnSession)
{
    enginetest::Node online("enligne"), lan("reseau");
    online.e->lanMode = false;
    ASSERT_TRUE(enginetest::hostGame(online, "de_online"));
    ASSERT_TRUE(enginetest::hostGame(lan, "de_lan"));

    LanJoinerRig rig(*lan.e->applicationGuid);
    Engine& e = rig.e;
    session::PeerSession& peer = rig.peer;
    bouton& link = *e.buttonAt(kSessionLink);
    auto interdits = [&] {
        auto lines = e.messagePanel->snapshot();
        return std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.text == "Interdit"; });
    };
    // Searches `where` and runs the frames until the link offers the game named `name` (or the screen is left).
    auto searchUntilOffered = [&](const std::string& where, const std::string& name) {
        e.inputBoxAt(kServerAddressBox)->setText(where);
        rig.enter(MenuState::LanMenu);
        rig.click(kLanJoinButton);
        EXPECT_EQ(e.state, MenuState::SessionSearch);
        return enginetest::waitUntil([&] {
            rig.frame();
            return e.state != MenuState::SessionSearch || (link.visible && link.name.rfind(name + " (", 0) == 0);
        });
    };
    ASSERT_TRUE(searchUntilOffered(online.at(), "enligne"));
    // The link has no font here, so its update leaves a click set by hand for the screen to read.
    link.clicked = true;
    rig.frame();
    ASSERT_EQ(e.state, MenuState::LanMenu);
    ASSERT_EQ(interdits(), 1);

    ASSERT_TRUE(searchUntilOffered(lan.at(), "reseau"));
    rig.frame();  // the player reads the offer
    EXPECT_EQ(e.state, MenuState::SessionSearch) << "left the search without a click";
    EXPECT_EQ(interdits(), 1);
    EXPECT_EQ(link.name.rfind("reseau (", 0), 0u) << link.name;

    link.clicked = true;
    rig.frame();
    ASSERT_TRUE(enginetest::waitUntil([&] {
        e.applySessionEvents();
        return e.state != MenuState::JoinConnecting;
    }));
    EXPECT_EQ(e.state, MenuState::JoinMapCheck);
    EXPECT_STREQ(e.mapName, "de_lan");
    peer.close();
    e.dpPeer = nullptr;
}
