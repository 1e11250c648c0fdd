// The menus on a real window: the start and main menu screens drawn by the frame (labels, buttons, the red
// pointer), the storm's clear colour, the pointer gone in game, the start screen's quit button ending the
// main loop, and the host's map load, hosting and leaving. With VT_SCREENSHOT_DIR set, each screen is saved
// there as a PNG to look at.
#include "combat/aplayer.h"
#include "core/engine.h"
#include "core/main_loop.h"
#include "core/menu_widgets.h"
#include "core/text_renderer.h"
#include "online/player_profile.h"
#include "online/web_client.h"
#include "platform/core/cp1252.h"
#include "platform/core/error_sink.h"
#include "platform/session/peer_session.h"
#include "ui/bouton.h"
#include "ui/error_lines.h"
#include "support/account_service/account_service_double.h"
#include "support/ui/menu_walk.h"
#include "ui/text_label.h"
#include "world/phys_env.h"
#include "world/current_map_for_tests.h"
#include "world/world.h"

#include <SFML/Graphics/Image.hpp>
#include <SFML/OpenGL.hpp>
#include "tests/support/in_data_folder.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace menuwidget;

namespace {


struct Pixels {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    const unsigned char* at(int x, int y) const { return &rgba[size_t(y * w + x) * 4]; } // y from the bottom
};

// The menu's part of a frame (menu machine, then overlay) drawn again into the back buffer and read before
// it is presented.
Pixels grab(Engine& e)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (e.menuMode)
        e.updateMenu(0.016f);
    e.overlayPass(0.016f);
    Pixels p;
    p.w = e.width;
    p.h = e.height;
    p.rgba.resize(size_t(p.w * p.h) * 4);
    glReadPixels(0, 0, p.w, p.h, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    return p;
}

void save(const Pixels& p, const char* name)
{
    const char* dir = std::getenv("VT_SCREENSHOT_DIR");
    if (!dir)
        return;
    std::vector<unsigned char> flipped(p.rgba.size());
    for (int y = 0; y < p.h; ++y)
        std::memcpy(&flipped[size_t(y * p.w) * 4], &p.rgba[size_t((p.h - 1 - y) * p.w) * 4], size_t(p.w) * 4);
    sf::Image image;
    image.create(unsigned(p.w), unsigned(p.h), flipped.data());
    image.saveToFile(std::string(dir) + "/" + name + ".png");
}

bool isRed(const unsigned char* c) { return c[0] > 200 && c[1] < 60 && c[2] < 60; }

// Lit pixels (not near black) in a window rectangle, y from the bottom.
int litPixels(const Pixels& p, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char* c = p.at(x, y);
            n += c[0] + c[1] + c[2] > 150;
        }
    return n;
}

} // namespace

TEST(MenuScreensOnDisplay, StartAndMainMenuDrawTheirWidgetsAndThePointer)
{
    InDataFolder here;
    auto engine = std::make_unique<Engine>();
    g_engine = engine.get();
    engine->create(800, 600, 32, 0, false);
    Engine& e = *engine;
    ASSERT_EQ(e.state, MenuState::Start);
    ASSERT_EQ(e.buttons.size(), kButtonCount);

    e.mouseX = 400;
    e.mouseY = 300;
    for (int i = 0; i < 3; ++i)
        e.frame();
    Pixels start = grab(e);
    save(start, "menu_start");
    // The pointer: its body just below and right of the mouse, in red.
    EXPECT_TRUE(isRed(start.at(406, 600 - 300 - 8)));
    // The start screen's buttons and its title and heading are drawn.
    for (size_t b : {kInternetButton, kLoginButton, kLanButton, kStartQuitButton})
        EXPECT_TRUE(e.buttons[b]->visible) << b;
    EXPECT_GT(litPixels(start, 0, 0, 800, 600), 2000);

    // An error (a machine without sound) lies whole along the window's top edge, where the screen draws
    // nothing, in the face whose advance the lines are cut by; a key takes it away.
    const float advance = e.fonts[2]->font.getGlyph(L'W', TextRenderer::kRasterSize, true).advance *
                          float(e.fonts[2]->size) / float(TextRenderer::kRasterSize);
    EXPECT_LE(advance, float(kErrorCharPixels));
    platform::messageBox("VANTORELLE", "aucun périphérique audio : le son est coupé");
    for (int i = 0; i < 3; ++i)
        e.frame();
    ASSERT_TRUE(e.errorLines);
    std::string shownError;
    for (const std::string& line : e.errorLines->lines())
        shownError += (shownError.empty() ? "" : " ") + line;
    EXPECT_EQ(shownError, platform::utf8ToCp1252("VANTORELLE : aucun périphérique audio : le son est coupé"));
    Pixels withError = grab(e);
    save(withError, "menu_start_error");
    int red = 0, overWidgets = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if (isRed(withError.at(x, y)) && !isRed(start.at(x, y))) {
                ++red;
                const unsigned char* under = start.at(x, y);
                overWidgets += under[0] + under[1] + under[2] > 150;
            }
    EXPECT_GT(red, 100) << "the error is not drawn";
    EXPECT_EQ(overWidgets, 0) << "the error lies over what the screen draws";
    e.onKeyDown(0x20);
    e.onKeyUp(0x20);
    e.frame();
    EXPECT_TRUE(e.errorLines->lines().empty());

    // The main menu of a validated account: "jouer" shows, the statistics label is drawn.
    e.profile->validated = true;
    e.profile->id = 5;
    e.labels[kHeadingLabel]->setText("Bienvenue*Lucie");
    e.labels[kStatsLabel]->setText("Parties: 12*Tues: 40");
    e.setState(MenuState::MainMenu);
    e.mouseX = 100;
    e.mouseY = 100;
    for (int i = 0; i < 3; ++i)
        e.frame();
    Pixels main = grab(e);
    save(main, "menu_main");
    EXPECT_TRUE(e.buttons[kPlayButton]->visible);
    EXPECT_FALSE(e.buttons[kInternetButton]->visible);
    EXPECT_TRUE(e.labels[kStatsLabel]->visible);
    EXPECT_TRUE(isRed(main.at(106, 600 - 100 - 8)));
    // The statistics label sits at (50, 600) in the virtual screen: text lies above its baseline.
    EXPECT_GT(litPixels(main, 40, 600 - 360, 400, 600 - 300), 20);

    // The storm's thunder flash: the next frame clears to pink only while the darkness is lifted.
    struct Case {
        bool on, dark;
        float r, g, b;
    };
    for (const Case c : {Case{true, false, 0.6f, 0.5f, 0.5f}, Case{true, true, 0.f, 0.f, 0.f}, Case{false, false, 0.f, 0.f, 0.f}}) {
        e.stormOn = c.on;
        e.stormDark = c.dark;
        e.overlayPass(0.016f);
        float clear[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        EXPECT_NEAR(clear[0], c.r, 1e-3) << c.on << c.dark;
        EXPECT_NEAR(clear[1], c.g, 1e-3);
        EXPECT_NEAR(clear[2], c.b, 1e-3);
        EXPECT_FLOAT_EQ(clear[3], 1.f);
    }
    e.stormOn = false;

    // In game the pointer is not drawn.
    e.menuMode = false;
    e.frame();
    e.frame();
    Pixels game = grab(e);
    EXPECT_FALSE(isRed(game.at(106, 600 - 100 - 8)));
    e.menuMode = true;

    // Back on the start screen, its quit button ends the main loop.
    e.setState(MenuState::Start);
    e.frame();
    const bouton& quit = *e.buttons[kStartQuitButton];
    ASSERT_GT(quit.imageWidth, 0);
    e.mouseX = int((quit.x + 0.75f * quit.imageWidth) * 800 / 1000);
    e.mouseY = int((quit.y - 0.75f * quit.imageHeight) * 600 / 1000);
    int frames = 0;
    runMainLoop(
        &e.state, [] { return false; },
        [&] {
            e.mouseLeft = frames == 0;
            e.frame();
            ++frames;
            if (frames > 20)
                e.setState(MenuState::Quit); // a broken click must not hang the test
        });
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(e.state, MenuState::Quit);

    engine->release();
    engine.reset();
    g_engine = nullptr;
}

// The host's path on a real window with a map of the data set, on a LAN and online: the map is found, loaded
// and hosted (online after the map's objects have come from their request thread while the screen kept
// drawing), the waiting room shows it, and its leave button closes the session and unloads the map.
TEST(MenuScreensOnDisplay, AHostLoadsAndHostsAMapThenLeavesIt)
{
    for (const bool lan : {true, false}) {
        SCOPED_TRACE(lan ? "lan" : "online");
        InDataFolder here;
        test::AccountServiceDouble service{0x1234abcdu};
        // The map's objects are held in the service until the screen has drawn frames with the request waiting.
        service.hold("get_objet");
        auto engine = std::make_unique<Engine>();
        g_engine = engine.get();
        engine->create(800, 600, 32, 0, false);
        Engine& e = *engine;
        e.web = std::make_shared<WebClient>(0x1234abcdu);
        e.web->setAccountHost(service.host());
        e.web->setOffline(lan);
        e.web->httpOptions = {testsupport::kGenerousWaitMs, testsupport::kGenerousWaitMs, testsupport::kGenerousWaitMs};
        e.profile->id = 5;
        session::Options options;
        options.port = 0;
        session::PeerSession peer(options);
        e.dpPeer = &peer;
        if (!e.applicationGuid)
            e.applicationGuid =
                std::make_unique<session::Guid>(*session::Guid::parse("{69FB063E-7655-220B-0115-276C968EA977}"));
        e.initializeSession();
        e.prepareSessionSearch();
        e.lanMode = lan;
        std::snprintf(e.mapName, sizeof e.mapName, "entrepot");
        e.setState(MenuState::MapCheck);
        e.frame();
        ASSERT_EQ(e.state, MenuState::HostLoadMap);
        int waitingFrames = 0;
        if (!lan) {
            // A frame that waited for the answer would never come back while the service holds it.
            ASSERT_TRUE(testsupport::waitUntil([&] {
                e.frame();
                waitingFrames += e.state == MenuState::HostLoadMap;
                return e.state != MenuState::HostLoadMap || (waitingFrames >= 2 && !service.requests("get_objet").empty());
            })) << "the map's objects were never asked for";
            ASSERT_EQ(e.state, MenuState::HostLoadMap);
            service.letGo("get_objet", test::AccountServiceDouble::Answer{
                                           200, "<R><OBJ><TYPE>1</TYPE><X>10</X><Y>20</Y><Z>30</Z><DY>1</DY><HZ>1</HZ></OBJ></R>"});
        }
        ASSERT_TRUE(testsupport::waitUntil([&] {
            e.frame();
            waitingFrames += e.state == MenuState::HostLoadMap;
            return e.state != MenuState::HostLoadMap;
        }, testsupport::kGenerousWaitMs, 2));
        ASSERT_EQ(e.state, MenuState::Hosting);
        EXPECT_TRUE(world::mapLoaded());
        // host() hands the session to the network thread: the peer is the host once that thread has run it.
        EXPECT_TRUE(testsupport::waitUntil([&] { return peer.isHost(); }));
        if (lan) {
            EXPECT_EQ(waitingFrames, 0); // nothing asked: loaded and hosted in the next frame
            EXPECT_TRUE(service.requests().empty());
            EXPECT_TRUE(e.physicsObjects.empty());
        } else {
            EXPECT_GE(waitingFrames, 2);
            ASSERT_EQ(service.requests("get_objet").size(), 1u);
            EXPECT_EQ(service.requests("get_objet")[0].param("LAMAP"), "entrepot");
            ASSERT_EQ(e.physicsObjects.size(), 1u);
            EXPECT_EQ(e.physicsObjects[0]->world, &world::testing::currentMap());
            EXPECT_EQ(e.physicsObjects[0]->body.texture, e.vehicleTexture);
        }
        e.frame();
        EXPECT_EQ(e.labels[kFeedbackLabel]->text.rfind("MAP : entrepot*attente joueurs ...*joueurs : ", 0), 0u)
            << e.labels[kFeedbackLabel]->text;
        // The host's own player enters (at a frame once the session told it) with its vehicle, shell and four
        // wheels, in the vehicle picture.
        const Aplayer* me = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            e.frame();
            me = e.localPlayer >= 0 ? e.players->at(size_t(e.localPlayer)) : nullptr;
            return me && me->isLocal;
        }));
        ASSERT_TRUE(me->body);
        ASSERT_TRUE(glIsTexture(e.vehicleTexture));
        EXPECT_EQ(me->body->body.texture, e.vehicleTexture);
        for (const auto& wheel : me->body->wheels)
            EXPECT_EQ(wheel.texture, e.vehicleTexture);

        const bouton& leave = *e.buttons[kHostLeaveButton];
        ASSERT_TRUE(leave.visible);
        ASSERT_GT(leave.imageWidth, 0);
        e.mouseX = int((leave.x + 0.75f * leave.imageWidth) * 800 / 1000);
        e.mouseY = int((leave.y - 0.75f * leave.imageHeight) * 600 / 1000);
        e.mouseLeft = true;
        e.frame();
        e.mouseLeft = false;
        e.frame();
        EXPECT_EQ(e.state, lan ? MenuState::LanMenu : MenuState::FetchServerList);
        EXPECT_FALSE(world::mapLoaded());
        EXPECT_FALSE(peer.isHost());
        EXPECT_TRUE(e.physicsObjects.empty());

        peer.close();
        e.dpPeer = nullptr;
        engine->release();
        engine.reset();
        g_engine = nullptr;
    }
}

namespace {

// The share of a button's picture that is drawn lit, in the window's pixels.
double litShare(const Pixels& p, const bouton& b)
{
    const float sx = float(p.w) / 1000.f, sy = float(p.h) / 1000.f;
    const int px = int(float(b.x) * sx), py = int(float(b.y) * sy);
    const int w = int(float(int(float(b.imageWidth) * sx)) * 1.5f), h = int(float(int(float(b.imageHeight) * sy)) * 1.5f);
    const int x0 = std::max(0, px), x1 = std::min(p.w, px + w), y0 = std::max(0, p.h - py), y1 = std::min(p.h, p.h - py + h);
    if (x1 <= x0 || y1 <= y0)
        return 0;
    return double(litPixels(p, x0, y0, x1, y1)) / double((x1 - x0) * (y1 - y0));
}

} // namespace

// Every screen of the menus in turn, as the machine enters it: a screen that stays shows each of its image
// buttons drawn, a one-frame screen moves on to the state it leads to; then the screens that wait for the
// account service while it is silent. With VT_SCREENSHOT_DIR set, each is saved as screen_<name>.png.
TEST(MenuScreensOnDisplay, EveryScreenDrawsItsButtonsAndLeadsWhereItShould)
{
    InDataFolder here;
    const std::string ini = (std::filesystem::current_path() / "menu_walk_player.ini").string();
    {
        auto engine = std::make_unique<Engine>();
        g_engine = engine.get();
        engine->create(800, 600, 32, 0, false);
        Engine& e = *engine;
        menuwalk::prepareEngine(e, ini);
        for (const menuwalk::Step& step : menuwalk::steps()) {
            SCOPED_TRACE(step.name);
            if (step.prepare)
                step.prepare(e);
            e.setState(step.state);
            Pixels shot = grab(e);
            if (step.after == step.state) {
                grab(e);
                shot = grab(e); // its buttons show from its second frame
                for (size_t n = 0; n < e.buttons.size(); ++n) {
                    const bouton& b = *e.buttons[n];
                    if (b.visible && b.imageWidth > 0 && n != kMapThumbnail) {
                        EXPECT_GT(litShare(shot, b), 0.5) << "button " << n;
                    }
                }
            }
            EXPECT_EQ(e.state, step.after);
            save(shot, (std::string("screen_") + step.name).c_str());
        }
        e.downloadState = DownloadState::Idle;

        // A silent service: each screen draws its waiting line and its labels, and stays. The service holds
        // every request unanswered; the client's shutdown ends them.
        test::AccountServiceDouble service{0x1234abcdu};
        e.web = std::make_shared<WebClient>(0x1234abcdu);
        e.web->setAccountHost(service.host());
        e.web->httpOptions = {testsupport::kGenerousWaitMs, testsupport::kGenerousWaitMs, testsupport::kGenerousWaitMs};
        e.web->setOffline(false);
        e.lanMode = false;
        for (const char* method : {"get_server", "get_map", "info_joueur", "get_id", "get_mp3"})
            service.hold(method);
        e.inputBoxAt(kLoginPseudoBox)->setText("lucie");
        e.inputBoxAt(kLoginPasswordBox)->setText("secret");
        struct Waiting {
            const char* name;
            MenuState state;
            const char* text; // drawn at (W/4 + 4, 3H/4 - 18), pixels from the bottom
            std::vector<size_t> labels;
        };
        const Waiting waits[] = {
            {"fetch_server_list_waiting", MenuState::FetchServerList, "Connecting", {}},
            {"create_game_load_waiting", MenuState::CreateGameLoad, "LOADING MAP ...", {}},
            {"login_waiting", MenuState::Login, "Connecting", {kTitleLabel, kHeadingLabel}},
            {"login_check_waiting", MenuState::LoginCheck, "Connecting", {kTitleLabel, kHeadingLabel}},
            {"music_select_waiting", MenuState::MusicSelect, "Connecting", {kTitleLabel, kHeadingLabel, kStatsLabel}},
        };
        for (const Waiting& w : waits) {
            SCOPED_TRACE(w.name);
            e.setState(w.state);
            grab(e);
            const Pixels shot = grab(e);
            EXPECT_EQ(e.state, w.state);
            EXPECT_GT(litPixels(shot, 204, 432, 400, 452), 30);
            for (size_t n : w.labels)
                EXPECT_TRUE(e.labels[n]->visible) << "label " << n;
            if (!w.labels.empty()) { // the title, at (350, 100) of the virtual screen
                EXPECT_GT(litPixels(shot, 280, 540, 700, 580), 30);
            }
            save(shot, (std::string("screen_") + w.name).c_str());
        }
        e.web->shutdown();
        engine->release();
        engine.reset();
        g_engine = nullptr;
    }
    std::filesystem::remove(ini);
}
