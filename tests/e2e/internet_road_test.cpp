// The internet road between two real game processes and the three outside services (account service,
// chat server, download server) as local doubles: log in, pick music, create a game that the server list
// shows, download the missing map, join from the list, chat both ways through the chat server, leave.
#include "core/md5.h"
#include "core/menu_state.h"
#include "core/menu_widgets.h"
#include "support/package_archive.h"
#include "support/road/game_player.h"
#include "support/road/player_view.h"
#include "support/scratch_dir.h"
#include "tests/e2e/internet_services.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace menuwidget;
using internetroad::readWhole;
using testsupport::waitUntil;

namespace {

int state(MenuState s) { return int(s); }

// Replaces the value line of one [section] of a config.ini text.
void setSection(std::string& ini, const std::string& section, const std::string& value)
{
    const std::string head = "[" + section + "]\n";
    const size_t at = ini.find(head);
    if (at == std::string::npos) {
        ini += head + value + "\n";
        return;
    }
    const size_t start = at + head.size();
    const size_t end = ini.find('\n', start);
    ini.replace(start, end == std::string::npos ? std::string::npos : end - start, value);
}

std::string md5Of(const fs::path& file)
{
    char out[33] = {};
    return MD5Hasher::fileDigest(file.c_str(), out) ? std::string(out) : std::string();
}

bool anyContains(const std::vector<std::string>& lines, const std::string& part)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// The window pixel of the middle of the server list's first row (the list has no widget of its own: the
// rows are hit-tested by the screen, from the window's size).
std::pair<int, int> firstServerRow(int width, int height)
{
    const float qW = float(width) / 4.f, qH = float(height) / 4.f;
    const float rh = (3.f * qH - qH) / 18.f, top = 2.6f * qH;
    const float fromBottom = top - 1.5f * rh;
    return {int(2.f * qW), int(float(height) - fromBottom)};
}

// How long one program may take to see what another does (a game, a service double): on a busy machine a
// frame or a request's answer can take seconds, so only a fault takes this long.
constexpr double kSeenSeconds = road::kInputSeconds;
constexpr int kSeenMs = int(1000 * kSeenSeconds);

bool chatIs(const road::TraceLine& l, const char* how) { return l.kind == "chat" && l.text == how; }

// Opens the chat line, types `text` and sends it, each key pressed once and its effect seen in the trace.
::testing::AssertionResult chatLine(road::GamePlayer& p, const std::string& text)
{
    if (!p.keyFor(XK_Tab, [](const road::TraceLine& l) { return chatIs(l, "open"); }))
        return ::testing::AssertionFailure() << p.name() << ": the chat line never opened";
    if (!p.typeText(kChatBox, text))
        return ::testing::AssertionFailure() << p.name() << ": " << p.error();
    if (!p.keyFor(XK_Return, [](const road::TraceLine& l) { return chatIs(l, "closed"); }))
        return ::testing::AssertionFailure() << p.name() << ": the chat line never closed";
    return ::testing::AssertionSuccess();
}

// The id of the game's own player, from its arrival line ("<id> local <name>"); 0 when not seen in time.
unsigned localId(road::GamePlayer& p, double seconds)
{
    const long at = p.waitFor(
        [](const road::TraceLine& l) { return l.kind == "player_joined" && l.text.find(" local ") != std::string::npos; },
        seconds);
    return at < 0 ? 0u : unsigned(std::stoul(p.log().lines()[size_t(at)].text));
}

// A shoots B until B's own machine says B is dead, aiming before each shot (a shot's kick moves the view)
// at where A's machine sees B, around its middle; false, with the reason in `why`, when B still lives after
// `most` shots, or when a hit A's machine judged never shows on B's. Each press's outcome is read from A's
// trace: a miss, or a press that fired nothing (the weapon busy or reloading), aims and presses again.
bool shootUntilDead(road::GamePlayer& a, unsigned idA, road::GamePlayer& b, unsigned idB, int most, int& shots,
                    std::string& why)
{
    const size_t from = b.mark();
    auto deadOnB = [&](const road::TraceLine& l) {
        const auto s = road::parsePlayer(l);
        return s && s->id == idB && s->local && s->dead;
    };
    static constexpr std::pair<float, float> kAims[] = {{0.f, 0.f}, {3.f, 0.f}, {0.f, -2.f}, {0.f, 2.f}, {6.f, 0.f}};
    // A press a frame answers with "none": each costs a frame or two, and a reload lasts a few seconds of the
    // game's clock, so only a weapon that never fires again comes to this many.
    constexpr int kMostIdlePresses = 1000;
    for (int idle = 0; shots < most;) {
        const auto me = road::lastSeen(a, idA), target = road::lastSeen(a, idB), before = road::lastSeen(b, idB);
        if (!me || !target || !before) {
            why = "A no longer sees itself or B, or B itself";
            return false;
        }
        // Two hits' damage can show a frame apart: B's death may be traced after the drop the last hit waited
        // for, and a dead B's health drops no further.
        if (before->dead)
            return true;
        const auto [dPitch, dYaw] = kAims[(size_t(shots) / 3) % std::size(kAims)];
        if (!road::turnTo(a, idA, dPitch, road::headingTo(*me, *target) + dYaw, why))
            return false;
        const size_t mark = b.mark();
        const auto shot = road::fireOnce(a, why);
        if (!shot)
            return false;
        if (!shot->fired) {
            if (++idle == kMostIdlePresses) {
                why = std::to_string(idle) + " presses fired nothing, the last: " + shot->text;
                return false;
            }
            continue;
        }
        ++shots;
        if (!shot->hits(idB))
            continue;
        if (b.waitFor([&](const road::TraceLine& l) {
                const auto s = road::parsePlayer(l);
                return s && s->id == idB && s->local && s->health < before->health;
            }, kSeenSeconds, mark) < 0) {
            why = "A's shot " + std::to_string(shots) + " hit B (" + shot->text + ") but B's health never dropped from " +
                  std::to_string(before->health) + " on B's machine (waited " + std::to_string(int(kSeenSeconds)) + " s)";
            return false;
        }
        if (b.waitFor(deadOnB, 0, from) >= 0)
            return true;
    }
    // The last hit's damage has shown; a death the game traces a frame later still counts.
    if (b.waitFor(deadOnB, kSeenSeconds, from) >= 0)
        return true;
    why = "B still lives after " + std::to_string(shots) + " shots";
    return false;
}

} // namespace

TEST(InternetRoad, LoginMusicCreateDownloadJoinChatLeave)
{
    const bool privateNetwork = internetroad::enterPrivateLoopback();
    if (!privateNetwork)
        std::printf("no network namespace here: the road shares the machine's loopback\n");
    const char* dataEnv = std::getenv("VT_DATA_DIR");
    ASSERT_NE(dataEnv, nullptr);
    const fs::path data = dataEnv;
    testsupport::ScratchDir scratch("vt_internet_road");
    const fs::path root = scratch.path();
    const auto start = std::chrono::steady_clock::now();
    // The screenshots go where VT_ROAD_SHOTS says (kept for a reader), else with the rest of the run.
    const fs::path shots = std::getenv("VT_ROAD_SHOTS") ? fs::path(std::getenv("VT_ROAD_SHOTS")) : root;
    fs::create_directories(shots);

    // What the download server holds: the duel map's package and a track the host lacks.
    const fs::path mapDir = data / "map";
    std::vector<std::pair<std::string, std::string>> mapFiles;
    for (const char* ext : {".bsp", ".wad", ".bmp"})
        mapFiles.emplace_back(std::string("duel") + ext, readWhole(mapDir / (std::string("duel") + ext)));
    ASSERT_FALSE(mapFiles[0].second.empty()) << "the data set has no duel map";
    const std::vector<uint8_t> package = testpkg::archiveOf(mapFiles);
    std::ofstream(root / "duel.exe", std::ios::binary).write(reinterpret_cast<const char*>(package.data()),
                                                               std::streamsize(package.size()));
    fs::copy_file(data / "mp3" / "pexo_2.mp3", root / "fanfare.mp3");
    const std::string bspMd5 = md5Of(mapDir / "duel.bsp"), wadMd5 = md5Of(mapDir / "duel.wad");

    fs::create_directories(root / "services");
    internetroad::InternetServices services(
        root / "services", {VT_ACCOUNT_DOUBLE, VT_CHAT_DOUBLE, VT_DOWNLOAD_DOUBLE},
        {{7, "alice", "pwa", "alice", 1, "pexo_1"}, {8, "bob", "pwb", "bob", 1, "pexo_1"}},
        {{"duel", "mkdata", bspMd5, wadMd5}}, {{"pexo_1", "la premiere", 1}, {"fanfare", "la fanfare", 7}},
        {{"vantorelle/map150/duel.exe", root / "duel.exe"}, {"vantorelle/mp3/fanfare.mp3", root / "fanfare.mp3"}},
        "2048:25", "vantorelle/map150/duel.exe");

    // Both players are pointed at the services; the host keeps its music in a folder of its own, which
    // the music download writes to; the joiner has a stored login and no duel map.
    auto online = [&](const std::string& playerIni, bool ownMusic) {
        return [&, playerIni, ownMusic](const fs::path& folder) {
            std::string ini = readWhole(folder / "data" / "config.ini");
            setSection(ini, "debug", "false");
            setSection(ini, "server_xml", services.accountHost());
            setSection(ini, "server_tchat", services.chatHost());
            std::ofstream(folder / "data" / "config.ini") << ini;
            if (!playerIni.empty())
                std::ofstream(folder / "data" / "player.ini") << playerIni;
            if (ownMusic) {
                fs::remove(folder / "data" / "mp3");
                fs::copy(data / "mp3", folder / "data" / "mp3");
            }
        };
    };
    road::GamePlayer a(VT_GAME_PROGRAM, data, root), b(VT_GAME_PROGRAM, data, root);
    // On a failure, what each side last saw says where the road broke.
    struct Witness {
        road::GamePlayer &a, &b;
        const internetroad::InternetServices& services;
        ~Witness()
        {
            if (!::testing::Test::HasFailure())
                return;
            for (road::GamePlayer* p : {&a, &b}) {
                if (!p->running() && p->folder().empty())
                    continue;
                const auto lines = internetroad::readLines(p->folder() / "trace.txt");
                std::printf("---- %s: last trace lines\n", p->name().c_str());
                for (size_t i = lines.size() > 40 ? lines.size() - 40 : 0; i < lines.size(); ++i)
                    std::printf("%s\n", lines[i].c_str());
                std::printf("---- %s: output\n%s\n", p->name().c_str(), p->gameOutput().c_str());
            }
            std::printf("---- chat server\n%s---- account service\n%s", readWhole(services.chatLog()).c_str(),
                        readWhole(services.accountLog()).c_str());
        }
    } witness{a, b, services};
    road::PlayerSetup setupA;
    setupA.name = "alice";
    setupA.prepare = online("", true);
    road::PlayerSetup setupB;
    setupB.name = "bob";
    setupB.maps = {};
    setupB.outfit = 7; // the other side: the duel map's two spawn points face each other
    setupB.prepare = online("[playerid]\n8\n[playerpwd]\npwb\n", false);

    // ---- A logs in through the form, then picks the next track, which it lacks: it is downloaded.
    ASSERT_TRUE(a.start(setupA)) << a.error();
    ASSERT_TRUE(a.waitForFirstScreen(state(MenuState::Start))) << a.gameOutput();
    ASSERT_TRUE(a.clickButtonForState(kLoginButton, state(MenuState::LoginForm))) << a.error() << a.gameOutput();
    // The form shows its boxes and gives the name box the keys.
    road::PixelRect r;
    ASSERT_TRUE(a.waitUntil([&] { return a.log().widgetPlace("box", kLoginPseudoBox, r) && a.log().focus() == long(kLoginPseudoBox); },
                            kSeenSeconds)) << "the name box never took the keys";
    ASSERT_TRUE(a.typeText(kLoginPseudoBox, "alice")) << a.error();
    // Tab moves the focus to the password; held, it moves it no further: the password is typed with Tab still
    // down, and a focus that moved on would take its letters elsewhere.
    const size_t beforeTab = a.mark();
    a.keyDown(XK_Tab, true);
    ASSERT_GE(a.waitFor([](const road::TraceLine& l) { return l.kind == "focus" && l.text == std::to_string(kLoginPasswordBox); },
                        kSeenSeconds, beforeTab), 0) << "Tab never moved the focus to the password";
    ASSERT_TRUE(a.typeSecret(kLoginPasswordBox, "pwa")) << a.error();
    a.keyDown(XK_Tab, false);
    EXPECT_EQ(a.log().focus(), long(kLoginPasswordBox));
    ASSERT_TRUE(a.clickButtonForState(kValidateButton, state(MenuState::MainMenu))) << a.error() << a.gameOutput();
    EXPECT_GE(a.waitForPanel("Connexion au serveur ZephChat", kSeenSeconds), 0)
        << "no chat connection panel (waited " << kSeenSeconds << " s)";
    ASSERT_TRUE(anyContains(services.requests("get_id"), "LELOGIN=alice&LEPASS=pwa"));
    a.key(XK_F11);
    ASSERT_TRUE(waitUntil([&] { return !services.requests("set_mp3").empty(); }, kSeenMs))
        << "F11 never chose the next track (waited " << kSeenSeconds << " s)";
    const fs::path track = a.folder() / "data" / "mp3" / "fanfare.mp3";
    EXPECT_TRUE(waitUntil([&] { return readWhole(track) == readWhole(root / "fanfare.mp3"); }, kSeenMs))
        << "the track never arrived whole (waited " << kSeenSeconds << " s)";
    EXPECT_TRUE(anyContains(services.requests("set_mp3"), "LENUM=7&LEPASS=pwa&IDMP3=7"));

    // ---- A creates a game on the duel map: it is registered and listed.
    ASSERT_TRUE(a.clickButtonForState(kPlayButton, state(MenuState::ServerList))) << a.error();
    ASSERT_TRUE(a.clickButtonForState(kCreateButton, state(MenuState::CreateGame))) << a.error();
    // The screen shows the rules box and gives it the keys.
    ASSERT_TRUE(a.waitUntil([&] { return a.log().widgetPlace("box", kRulesBox, r) && a.log().focus() == long(kRulesBox); },
                            kSeenSeconds)) << "the rules box never took the keys";
    ASSERT_TRUE(a.typeText(kRulesBox, "pas de camping")) << a.error();
    // Every hit counts, team-mates' too: the damage mode goes from the screen's first one (team-mates spared)
    // through the self-fire one to the normal one, a click each.
    ASSERT_TRUE(a.clickButtonForButton(kFriendlyFireButton, kSelfFireButton)) << a.error();
    ASSERT_TRUE(a.clickButtonForButton(kSelfFireButton, kNormalDamageButton)) << a.error();
    ASSERT_TRUE(a.clickButtonForState(kLaunchButton, state(MenuState::Hosting))) << a.error() << a.gameOutput();
    ASSERT_TRUE(waitUntil([&] { return services.games().size() == 1; }, kSeenMs))
        << "A's game never registered (waited " << kSeenSeconds << " s)";
    const std::vector<std::string> sets = services.requests("set_server");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_NE(sets[0].find("LECOMMENT=duel&"), std::string::npos) << sets[0];
    EXPECT_NE(sets[0].find("MD5=" + wadMd5 + "&DESC=pas de camping&"), std::string::npos) << sets[0];
    // Where the session listens, as the list tells joiners (the address the registration came from).
    const long portLine = a.waitFor([](const road::TraceLine& l) { return l.kind == "host_port"; }, kSeenSeconds);
    ASSERT_GE(portLine, 0) << "A's host port never traced (waited " << kSeenSeconds << " s)";
    const std::string port = a.log().lines()[size_t(portLine)].text;
    if (port != "2302") {
        ASSERT_TRUE(services.setGameAddress(7, "127.0.0.1:" + port));
    }

    // ---- B logs in with its stored login and finds the game on the list.
    ASSERT_TRUE(b.start(setupB)) << b.error();
    ASSERT_TRUE(b.waitForFirstScreen(state(MenuState::Start))) << b.gameOutput();
    ASSERT_TRUE(b.clickButtonForState(kInternetButton, state(MenuState::MainMenu))) << b.error() << b.gameOutput();
    ASSERT_TRUE(b.clickButtonForState(kPlayButton, state(MenuState::ServerList))) << b.error();
    const std::vector<std::string> lists = services.requests("get_server");
    ASSERT_FALSE(lists.empty());
    EXPECT_NE(lists.back().find("<NOM>alice</NOM>"), std::string::npos) << lists.back();
    EXPECT_NE(lists.back().find("<MAP>duel</MAP>"), std::string::npos) << lists.back();
    // The pauses before screenshots give a frame the time to draw what the trace already said; they judge
    // nothing, as the pictures are kept for a reader, not compared.
    b.pause(300);
    EXPECT_TRUE(b.screenshot(shots / "internet_server_list.png"));

    // ---- B joins from the list: the session search finds A, the map is missing and downloaded.
    const auto [rowX, rowY] = firstServerRow(setupB.width, setupB.height);
    // The list is the screen's from its first frame: its rows take a click at once.
    ASSERT_TRUE(b.clickForState(rowX, rowY, state(MenuState::SessionSearch))) << "B's session search never began: " << b.error();
    size_t from = b.mark();
    ASSERT_TRUE(b.clickButtonForState(kSessionLink, state(MenuState::JoinConnecting))) << b.error();
    ASSERT_GE(b.waitForState(state(MenuState::JoinDownloadMap), kSeenSeconds, from), 0) << b.gameOutput();
    // The progress panel shows while the package arrives (written to a temporary beside its name): the
    // server holds the package a quarter of the way through until the test has seen it there, however long
    // the game takes to get there and write it (a byte a second trickles on meanwhile, so the game never
    // gives the held transfer up).
    const fs::path packageFile = b.folder() / "data" / ".duel.exe";
    const fs::path partial = b.folder() / "data" / "..duel.exe.tmp";
    bool shot = waitUntil(
        [&] {
            std::error_code ec;
            const auto size = fs::file_size(partial, ec);
            return !ec && size >= 4096 && size < package.size();
        },
        kSeenMs, 10);
    EXPECT_TRUE(shot) << "the package was never seen arriving";
    if (shot) {
        EXPECT_TRUE(b.screenshot(shots / "internet_download_panel.png"));
    }
    services.releaseDownload();
    ASSERT_GE(b.waitForState(state(MenuState::Joined), road::kScreenSeconds, from), 0) << b.gameOutput();
    for (const auto& [name, bytes] : mapFiles)
        EXPECT_EQ(readWhole(b.folder() / "data" / "map" / name), bytes) << name;
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_FALSE(fs::exists(packageFile)) << "the package stays after its install";
    EXPECT_TRUE(anyContains(internetroad::readLines(services.downloadLog()), "/vantorelle/map150/duel.exe"));
    EXPECT_TRUE(waitUntil([&] { return anyContains(services.requests("joinserver"), "LENUM=8&LEPASS=pwb"); }, kSeenMs))
        << "B's join never reported (waited " << kSeenSeconds << " s)";

    // ---- Both enter the game and chat through the chat server, each line reaching the other.
    ASSERT_TRUE(b.clickButtonIntoGame(kJoinEnterButton)) << b.error();
    ASSERT_TRUE(a.clickButtonIntoGame(kHostEnterButton)) << a.error();
    // The click that entered the game is not read as a look: A's view is its spawn point's, level, along the
    // arena (+x) through the aim point 30 beside the head at 285 ahead (the first place traced may come
    // before the aim point is set, so the view is waited for).
    {
        const unsigned idA = localId(a, kSeenSeconds);
        ASSERT_NE(idA, 0u) << "A's own player never traced (waited " << kSeenSeconds << " s)";
        std::string why;
        EXPECT_TRUE(road::waitForView(a, idA, road::kEnteredPitch, road::enteredYaw(), kSeenSeconds, why)) << why;
    }
    from = b.mark();
    ASSERT_TRUE(chatLine(a, "salut bob"));
    ASSERT_GE(b.waitForPanel("alice:salut bob", kSeenSeconds, from), 0)
        << "the line never reached bob (waited " << kSeenSeconds << " s)";
    b.pause(300); // the line is traced when added; the picture shows it once a frame has drawn it
    EXPECT_TRUE(b.screenshot(shots / "internet_chat_at_bob.png"));
    from = a.mark();
    ASSERT_TRUE(chatLine(b, "salut alice"));
    ASSERT_GE(a.waitForPanel("bob:salut alice", kSeenSeconds, from), 0)
        << "the line never reached alice (waited " << kSeenSeconds << " s)";
    a.pause(300);
    EXPECT_TRUE(a.screenshot(shots / "internet_chat_at_alice.png"));
    const std::vector<std::string> chat = internetroad::readLines(services.chatLog());
    EXPECT_TRUE(anyContains(chat, "<racine><pseudo>alice</pseudo><msg>salut bob</msg></racine>"));
    EXPECT_TRUE(anyContains(chat, "<racine><pseudo>bob</pseudo><msg>salut alice</msg></racine>"));

    // ---- A kills B (they are on opposite sides): B's machine reports its death to the account service, A's
    // asks for its grade after the kill.
    {
        const unsigned idA = localId(a, kSeenSeconds), idB = localId(b, kSeenSeconds);
        ASSERT_NE(idA, 0u);
        ASSERT_NE(idB, 0u);
        ASSERT_TRUE(a.waitUntil([&] { return road::lastSeen(a, idB).has_value(); }, kSeenSeconds))
            << "A never saw B (waited " << kSeenSeconds << " s)";
        // Both enter on the spawn point facing along the arena: B walks ahead, into A's view.
        {
            const auto from = road::lastSeen(b, idB);
            ASSERT_TRUE(from);
            const size_t mark = b.mark();
            b.keyDown(XK_z, true);
            const long ahead = b.waitFor([&](const road::TraceLine& l) {
                const auto s = road::parsePlayer(l);
                return s && s->id == idB && s->local && std::hypot(s->x - from->x, s->y - from->y) > 150;
            }, kSeenSeconds, mark);
            b.keyDown(XK_z, false);
            ASSERT_GE(ahead, 0) << "B did not walk 150 units ahead (key held up to " << kSeenSeconds << " s)";
            ASSERT_TRUE(a.waitUntil([&] {
                const auto me = road::lastSeen(a, idA), other = road::lastSeen(a, idB);
                return me && other && std::hypot(other->x - me->x, other->y - me->y) > 120;
            }, kSeenSeconds)) << "A did not see B walk ahead (waited " << kSeenSeconds << " s)";
        }
        int fired = 0;
        std::string why;
        const auto killStart = std::chrono::steady_clock::now();
        ASSERT_TRUE(shootUntilDead(a, idA, b, idB, 40, fired, why)) << why;
        std::printf("kill_s %.1f (%d shots)\n", road::secondsSince(killStart), fired);
        EXPECT_TRUE(a.screenshot(shots / "internet_kill_at_alice.png"));
        ASSERT_TRUE(waitUntil([&] { return !services.requests("se_faire_tuer").empty(); }, kSeenMs))
            << "B's death never reported to the account service (waited " << kSeenSeconds << " s)";
        const std::string death = services.requests("se_faire_tuer").back();
        EXPECT_NE(death.find("V=8&P=pwb&T=7&PV="), std::string::npos) << death;
        EXPECT_NE(death.find("&PT="), std::string::npos) << death;
        EXPECT_TRUE(death.find("&HS=0") != std::string::npos || death.find("&HS=1") != std::string::npos) << death;
        EXPECT_TRUE(waitUntil([&] { return anyContains(services.requests("get_niveau_grade"), "J=7"); }, kSeenMs))
            << "A never asked for its grade (waited " << kSeenSeconds << " s)";
    }

    // ---- B leaves: its departure is reported and A's game stays listed.
    // Escape brings the waiting room's menu back.
    auto shown = [](size_t button) {
        const std::string prefix = "button " + std::to_string(button) + " shown";
        return [prefix](const road::TraceLine& l) { return l.kind == "widget" && l.text.rfind(prefix, 0) == 0; };
    };
    ASSERT_TRUE(b.keyFor(XK_Escape, shown(kJoinLeaveButton))) << "Escape never brought B's waiting room back";
    ASSERT_TRUE(b.clickButtonForState(kJoinLeaveButton, state(MenuState::ServerList))) << b.error();
    EXPECT_TRUE(waitUntil([&] { return anyContains(services.requests("quitter_server"), "LENUM=8&LEPASS=pwb"); }, kSeenMs))
        << "B's departure never reported (waited " << kSeenSeconds << " s)";
    EXPECT_EQ(services.games().size(), 1u);

    // ---- A leaves: its departure is reported and its game deleted from the list.
    ASSERT_TRUE(a.keyFor(XK_Escape, shown(kHostLeaveButton))) << "Escape never brought A's waiting room back";
    ASSERT_TRUE(a.clickButtonForState(kHostLeaveButton, state(MenuState::ServerList))) << a.error();
    EXPECT_TRUE(waitUntil([&] { return services.games().empty(); }, kSeenMs))
        << "A's game still listed (waited " << kSeenSeconds << " s)";
    EXPECT_TRUE(anyContains(services.requests("quitter_server"), "LENUM=7&LEPASS=pwa"));
    EXPECT_TRUE(anyContains(services.requests("delete_server"), "LENUM=7&LEPASS=pwa&CLE_SERVEUR="));

    std::printf("internet_road_s %.1f\n", road::secondsSince(start));
}
