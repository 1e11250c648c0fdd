// The Engine's chat and download glue: pushes applied on the frame's thread, the senders' conditions,
// downloads stepped frame by frame into music and installed map packages, failures reported as chat.
#include "core/engine.h"
#include "online/chat_client.h"
#include "core/md5.h"
#include "online/download_list.h"
#include "online/downloader.h"
#include "online/map_install_job.h"
#include "online/player_profile.h"
#include "support/chat_server/chat_server_double.h"
#include "support/download_server/download_server_double.h"
#include "ui/cchat.h"
#include "ui/news_ticker.h"

#include "support/package_archive.h"
#include "support/small_map.h"
#include "support/wait_until.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string zipOf(const std::vector<std::pair<std::string, std::string>>& files)
{
    const std::vector<uint8_t> bytes = testpkg::archiveOf(files);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> panelTexts(const Cchat& c)
{
    std::vector<std::string> t;
    for (const CchatLine& l : c.snapshot())
        t.push_back(l.text);
    return t;
}

class EngineOnline : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("vt_engine_online_" + std::to_string(::getpid()));
    fs::path previous = fs::current_path();
    std::unique_ptr<Engine> engine;

    void SetUp() override
    {
        // Only files count in gameFolderFiles, so these two folders being present still leaves a
        // fresh folder "empty" to the tests that check for nothing installed.
        fs::create_directories(dir / "data" / "map");
        fs::create_directories(dir / "data" / "mp3");
        // The working directory moves before the Engine is built, so every relative path the tests
        // check, such as "data/mp3/t1.mp3", resolves inside this test's own folder.
        fs::current_path(dir);
        engine = std::make_unique<Engine>();
        // The name "bob" and the score 4 are what the tests later expect inside the frames sent to
        // the chat server.
        engine->profile = std::make_shared<PlayerProfile>();
        std::strcpy(engine->profile->name, "bob");
        engine->profile->score = 4;
        engine->messagePanel = std::make_unique<Cchat>(0.f, 0.f, 10.f, nullptr);
        engine->newsTicker = std::make_unique<NewsTicker>("missing.png", nullptr);
        DownloadOptions quick;
        // No server here stalls, and every reply ends: a busy machine that holds the server's thread
        // between writes must never meet the idle time-out (at 300 ms it did, and a download ended unfinished).
        quick.connectTimeoutMs = testsupport::kGenerousWaitMs;
        quick.idleTimeoutMs = testsupport::kGenerousWaitMs;
        engine->downloader = std::make_unique<Downloader>(quick);
    }
    void TearDown() override
    {
        // The Engine is released and destroyed before anything else, and the old working directory
        // comes back before remove_all, so the folder being deleted is no longer the current one.
        engine->release();
        engine.reset();
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    // Every file under the game's folder, relative to it, sorted.
    std::vector<std::string> gameFolderFiles()
    {
        std::vector<std::string> names;
        // Directories are skipped and the names sorted, so the result can be compared with a
        // fixed, ordered list of installed files.
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (!e.is_directory())
                names.push_back(fs::relative(e.path(), dir).string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Frames until the downloader is idle again.
    void stepDownload()
    {
        // The do-while steps at least once, so a download started just before this call is stepped
        // even if the state still reads Idle; the 500 µs sleep gives the downloader's own threads
        // time between frames.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kGenerousWaitMs);
        do {
            engine->downloadStep();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        } while (engine->downloadState != DownloadState::Idle && std::chrono::steady_clock::now() < end);
        // Because this is a gtest ASSERT inside a void helper, a time-out ends only the helper;
        // the calling test goes on to its own checks.
        ASSERT_EQ(engine->downloadState, DownloadState::Idle);
    }
};

} // namespace

TEST_F(EngineOnline, PushesTakeEffectWhenTheFrameAppliesThem)
{
    ChatServerDouble server;
    // connectChatServer returns 0 on success; waitForClient then makes sure the double has
    // accepted the socket before any frame is pushed.
    ASSERT_EQ(connectChatServer(engine->chatSocket, "127.0.0.1", server.port()), 0);
    ASSERT_TRUE(server.waitForClient());
    server.pushFrame("<racine><pseudo>bob</pseudo><msg>salut a tous</msg></racine>");
    // As PushRulesByFlag shows, a STORM value of 0 turns the storm on and 1 turns it off, while
    // NIGHT 1 turns night mode on.
    server.pushFrame("<STORM>0</STORM>");
    server.pushFrame("<NIGHT>1</NIGHT>");
    server.pushFrame("<ECOUTEON/>");
    server.pushFrame("<SCROLL><LINE>un</LINE><LINE>deux</LINE></SCROLL>");
    server.pushFrame("<KILL/>");
    // Nothing happens on the receive thread: the effects wait for the frame. The kick, pushed last, comes last.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        engine->applyChatPushes();
        return engine->kicked != 0;
    })) << "the kick pushed last never took effect";
    // Only the chat line and the kick add panel lines: the chat line becomes "pseudo:msg", and the
    // storm, night, listen and scroll pushes write nothing to the panel.
    EXPECT_EQ(panelTexts(*engine->messagePanel),
              (std::vector<std::string>{"bob:salut a tous", "tu a ete vire par un admin"}));
    EXPECT_EQ(engine->messagePanel->snapshot()[0].colour, 2);
    EXPECT_TRUE(engine->stormOn);
    EXPECT_NE(engine->stormFlash, 0.f);
    EXPECT_TRUE(engine->nightMode);
    EXPECT_TRUE(engine->listenMode);
    // The scroll's lines are joined with a trailing space each ("un deux ") and padded with 50
    // spaces in front and 51 behind.
    EXPECT_EQ(engine->newsTicker->newsText, std::string(50, ' ') + "un deux " + std::string(51, ' '));
    EXPECT_EQ(engine->kicked, 1);
    // Being kicked also sends the player back to the menu.
    EXPECT_TRUE(engine->menuMode);
}

// onChatServerMessage is called on the test's own thread here, so each push takes effect at once,
// without applyChatPushes.
TEST_F(EngineOnline, PushRulesByFlag)
{
    // With chat disabled, a chat line adds nothing to the panel; with operatorMode set, KILL
    // neither kicks nor writes a line.
    engine->chatEnabled = false;
    engine->onChatServerMessage("<racine><pseudo>a</pseudo><msg>b</msg></racine>");
    EXPECT_EQ(engine->messagePanel->lineCount(), 0u);
    engine->operatorMode = true;
    engine->onChatServerMessage("<KILL></KILL>");
    EXPECT_EQ(engine->kicked, 0);
    EXPECT_EQ(engine->messagePanel->lineCount(), 0u);
    engine->onChatServerMessage("<STORM>0</STORM>");
    EXPECT_TRUE(engine->stormOn);
    engine->onChatServerMessage("<STORM>1</STORM>");
    EXPECT_FALSE(engine->stormOn);
    // Turning the storm off also zeroes stormFlash, which the storm push in the previous test left
    // non-zero.
    EXPECT_EQ(engine->stormFlash, 0.f);
    engine->onChatServerMessage("<NIGHT>1</NIGHT>");
    engine->onChatServerMessage("<NIGHT>0</NIGHT>");
    EXPECT_FALSE(engine->nightMode);
    engine->onChatServerMessage("<ECOUTEON/>");
    engine->onChatServerMessage("<ECOUTEOFF/>");
    EXPECT_FALSE(engine->listenMode);
}

TEST_F(EngineOnline, SendersGoOutOnlyWithANameAndAConnection)
{
    EXPECT_EQ(engine->sendPublicChat("x"), 1); // no connection: nothing, no crash
    ChatServerDouble server;
    ASSERT_EQ(connectChatServer(engine->chatSocket, "127.0.0.1", server.port()), 0);
    ASSERT_TRUE(server.waitForClient());
    engine->setState(MenuState::ServerList);
    // The menu state chosen here decides the <site> text in the presence frame, which is "Liste
    // des parties" for the server list.
    engine->sendPresence();
    engine->sendPrivateChat("psst");
    // Of the sends that follow, only the presence and the private line go out: an empty public
    // line, a presence in LAN mode, and anything sent with an empty name produce no frame, which
    // is why exactly three frames arrive.
    engine->sendPublicChat("");
    engine->lanMode = true;
    engine->sendPresence();
    engine->lanMode = false;
    engine->profile->name[0] = '\0';
    engine->sendPresence();
    engine->sendPublicChat("nobody");
    std::strcpy(engine->profile->name, "bob");
    engine->sendPublicChat("end");
    // The connection keeps the frames' order: once the last one sent has come, so has all before it.
    const std::string last = "<racine><pseudo>bob</pseudo><msg>end</msg></racine>";
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto f = server.frames();
        return std::find(f.begin(), f.end(), last) != f.end();
    })) << "the last line never reached the chat server";
    EXPECT_EQ(server.frames(), (std::vector<std::string>{
                          "<who><pseudo>bob</pseudo><site>Liste des parties</site><score>4</score></who>",
                          "<racine><pseudo>bob</pseudo><msg>psst</msg><priv>oui</priv></racine>",
                          "<racine><pseudo>bob</pseudo><msg>end</msg></racine>"}));
}

TEST_F(EngineOnline, MusicAndMapDownloadsRunFrameByFrame)
{
    DownloadServerDouble files;
    // A track: the panel shows its name and comment when it is complete.
    std::strcpy(engine->musicList->entries[0].name, "t1");
    std::strcpy(engine->musicList->entries[0].comment, "par moi");
    engine->currentTrack = 0;
    files.setReply({okReply(std::string(100000, 'm')), {4096}, 0, SIZE_MAX, false});
    EXPECT_FALSE(engine->hasLocalTrack("t1"));
    ASSERT_TRUE(engine->startTrackDownload("t1", files.host().c_str(), false));
    // Only one download runs at a time, so a second start is refused while t1 is still in
    // progress.
    EXPECT_FALSE(engine->startTrackDownload("t2", files.host().c_str(), false)); // busy
    stepDownload();
    EXPECT_TRUE(engine->hasLocalTrack("t1"));
    EXPECT_EQ(fs::file_size("data/mp3/t1.mp3"), 100000u);
    EXPECT_EQ(panelTexts(*engine->messagePanel), std::vector<std::string>{"t1 par moi"});

    // A map package: unpacked into data/map, nothing else kept but the package itself.
    const testmap::MapFiles& map = testmap::boxRoom();
    files.setReply({okReply(zipOf({{"dm_7.bsp", map.bsp}, {"dm_7.wad", map.wad}, {"dm_7.bmp", "BMP"}})), {}, 0, SIZE_MAX, false});
    EXPECT_FALSE(engine->hasLocalMapWad("dm_7"));
    ASSERT_TRUE(engine->startMapDownload("dm_7", files.host().c_str()));
    stepDownload();
    EXPECT_TRUE(engine->hasLocalMapWad("dm_7"));
    EXPECT_TRUE(engine->hasLocalMapImage("dm_7"));
    // Only the first 60 characters of the last request are compared; the path expected for a map
    // is /vantorelle/map150/<name>.exe.
    EXPECT_EQ(files.requests().back().substr(0, 60),
              ("GET http://" + files.host() + "/vantorelle/map150/dm_7.exe HTTP/1.1\r\n").substr(0, 60));

    // The package itself stays nowhere: neither in the game's folder nor under data/.
    EXPECT_FALSE(fs::exists("dm_7.exe"));
    EXPECT_EQ(gameFolderFiles(), (std::vector<std::string>{"data/map/dm_7.bmp", "data/map/dm_7.bsp",
                                                           "data/map/dm_7.wad", "data/mp3/t1.mp3"}));

    // A package with a foreign file: refused, Error for one step, nothing installed.
    files.setReply({okReply(zipOf({{"dm_8.bsp", "BSP"}, {"run.sh", "x"}})), {}, 0, SIZE_MAX, false});
    ASSERT_TRUE(engine->startMapDownload("dm_8", files.host().c_str()));
    bool sawError = false;
    // Error lasts a single step before the state returns to Idle, so the loop steps once per poll
    // with a 1 ms spacing and records whether that step was ever seen.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        engine->downloadStep();
        sawError |= engine->downloadState == DownloadState::Error;
        return engine->downloadState == DownloadState::Idle;
    }, testsupport::kGenerousWaitMs, 1));
    EXPECT_TRUE(sawError);
    EXPECT_FALSE(fs::exists("data/map/dm_8.bsp"));
    // The four files counted here are the ones left by the track and by dm_7, so dm_8 added
    // nothing.
    EXPECT_EQ(gameFolderFiles().size(), 4u); // the refused package is gone too
    EXPECT_EQ(panelTexts(*engine->messagePanel).back(),
              "Map dm_8 refusee (l'archive contient d'autres fichiers) : rien n'a ete installe");

    // Names and hosts that may not become paths or URLs start nothing.
    EXPECT_FALSE(engine->startMapDownload("../../x", files.host().c_str()));
    EXPECT_FALSE(engine->startMapDownload("", files.host().c_str()));
    EXPECT_FALSE(engine->startTrackDownload("t", "host/evil", false));
    EXPECT_EQ(engine->downloadState, DownloadState::Idle);
    EXPECT_TRUE(engine->hasLocalTrack("")); // a missing name counts as present
}

TEST_F(EngineOnline, AFailedDownloadIsReportedOnTheChat)
{
    ChatServerDouble server;
    ASSERT_EQ(connectChatServer(engine->chatSocket, "127.0.0.1", server.port()), 0);
    ASSERT_TRUE(server.waitForClient());
    DownloadServerDouble files;
    files.setReply({"HTTP/1.1 404 Not Found\r\n\r\n", {}, 0, SIZE_MAX, false});
    // With true as the last argument, a failed download is reported to the chat server as a public
    // line from the profile's name; the line carries the text of the request that failed.
    ASSERT_TRUE(engine->startTrackDownload("t1", files.host().c_str(), true));
    stepDownload();
    std::vector<std::string> frames = server.waitForFrames(1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], "<racine><pseudo>bob</pseudo><msg>download : URL invalide GET http://" + files.host() +
                             "//vantorelle/mp3/t1.mp3 HTTP/1.1\r\nHost: " + files.host() + "\r\n\r\n </msg></racine>");
    // A 404 leaves no track file behind.
    EXPECT_FALSE(fs::exists("data/mp3/t1.mp3"));
}

TEST_F(EngineOnline, AMapInstallsOnlyWithTheCataloguesDigests)
{
    DownloadServerDouble files;
    const std::string bsp = testmap::boxRoom().bsp, wad = testmap::boxRoom().wad;
    const std::string package = zipOf({{"dm_9.bsp", bsp}, {"dm_9.wad", wad}, {"dm_9.bmp", "BMP"}});
    files.setReply({okReply(package), {}, 0, SIZE_MAX, false});
    // The catalogue holds a single entry, matched by the name dm_9; its BSP digest is right but
    // its WAD digest is that of the 8 bytes "tampered", so the WAD check fails.
    engine->mapList->count = 1;
    DownloadEntry& entry = engine->mapList->entries[0];
    std::strcpy(entry.name, "dm_9");
    std::strcpy(entry.bspMd5, MD5Hasher::hexDigest(bsp.data(), bsp.size()).c_str());
    std::strcpy(entry.wadMd5, MD5Hasher::hexDigest("tampered", 8).c_str());
    ASSERT_TRUE(engine->startMapDownload("dm_9", files.host().c_str()));
    stepDownload();
    EXPECT_FALSE(engine->hasLocalMapWad("dm_9"));
    EXPECT_FALSE(fs::exists("data/map/dm_9.bsp"));
    // A failed digest installs none of the package's files, not even the picture, and the package
    // itself is not kept.
    EXPECT_TRUE(gameFolderFiles().empty());

    // With the real WAD digest in place, the same package installs all three files.
    std::strcpy(entry.wadMd5, MD5Hasher::hexDigest(wad.data(), wad.size()).c_str());
    ASSERT_TRUE(engine->startMapDownload("dm_9", files.host().c_str()));
    stepDownload();
    EXPECT_TRUE(engine->hasLocalMapWad("dm_9"));
    EXPECT_EQ(gameFolderFiles(), (std::vector<std::string>{"data/map/dm_9.bmp", "data/map/dm_9.bsp", "data/map/dm_9.wad"}));
}

TEST_F(EngineOnline, APackageWhoseFilesAreNoMapInstallsNothingAndSaysSo)
{
    // A LAN host publishes no digest: what it sends must load as a map. Its picture alone never goes in.
    DownloadServerDouble files;
    const testmap::MapFiles& map = testmap::boxRoom();
    // The cut BSP keeps half of its bytes, and the cut WAD keeps its first 8 bytes; an empty wad
    // means the archive carries no WAD entry at all.
    const std::string cutBsp = map.bsp.substr(0, map.bsp.size() / 2), cutWad = map.wad.substr(0, 8);
    struct Case {
        const char* what;
        std::string bsp, wad;
    } cases[] = {
        {"bytes in place of a map", std::string(5000, 'b'), map.wad},
        {"a map cut in half", cutBsp, map.wad},
        {"a WAD cut inside its header", map.bsp, cutWad},
        {"no WAD", map.bsp, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> entries = {{"dm_5.bsp", c.bsp}, {"dm_5.bmp", "BMP"}};
        if (!c.wad.empty())
            entries.push_back({"dm_5.wad", c.wad});
        files.setReply({okReply(zipOf(entries)), {}, 0, SIZE_MAX, false});
        // Each case gets a fresh panel, so the single expected line belongs to that case alone.
        engine->messagePanel = std::make_unique<Cchat>(0.f, 0.f, 100.f, nullptr);
        ASSERT_TRUE(engine->startMapDownload("dm_5", files.host().c_str())) << c.what;
        stepDownload();
        EXPECT_TRUE(gameFolderFiles().empty()) << c.what;
        EXPECT_EQ(panelTexts(*engine->messagePanel),
                  std::vector<std::string>{"Map dm_5 refusee (ce n'est pas une map valide) : rien n'a ete installe"})
            << c.what;
    }
}

TEST_F(EngineOnline, TheFrameGoesOnWhileAMapInstalls)
{
    DownloadServerDouble files;
    files.setReply({okReply(zipOf({{"dm_7.bsp", testmap::boxRoom().bsp}, {"dm_7.wad", testmap::boxRoom().wad}})), {}, 0,
                    SIZE_MAX, false});
    // The install is held at its first file until the test lets it go.
    std::mutex m;
    std::condition_variable cv;
    bool held = false, go = false;
    // The install job is replaced before the download starts, so that its placeFile hook is the
    // one used when the package is installed.
    engine->mapInstall = std::make_shared<MapInstallJob>();
    // The hook takes over placing each file, which is why it performs the rename itself and
    // reports success with true.
    engine->mapInstall->options.placeFile = [&](const std::string& from, const std::string& to) {
        std::unique_lock lk(m);
        held = true;
        cv.notify_all();
        // Let go by the test; the deadline only frees the worker of a test that failed before.
        cv.wait_for(lk, std::chrono::milliseconds(testsupport::kGenerousWaitMs), [&] { return go; });
        fs::rename(from, to);
        return true;
    };
    ASSERT_TRUE(engine->startMapDownload("dm_7", files.host().c_str()));
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kGenerousWaitMs);
        std::unique_lock lk(m);
        // The lock is dropped around each step so that the worker's placeFile can take it, set
        // held and signal; stepping while holding it would keep the worker blocked.
        while (!held && std::chrono::steady_clock::now() < end) {
            lk.unlock();
            engine->downloadStep(); // returns although the install is held
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            lk.lock();
        }
        ASSERT_TRUE(held);
    }
    // Ten further steps while the install is held must all return, with the state staying at
    // Finish.
    for (int i = 0; i < 10; ++i)
        engine->downloadStep();
    EXPECT_EQ(engine->downloadState, DownloadState::Finish); // the menu keeps waiting for Idle
    EXPECT_FALSE(engine->hasLocalMapWad("dm_7"));
    {
        // go is set under the mutex and the notify comes after it, so the worker's wait predicate
        // sees the new value when it wakes.
        std::lock_guard lk(m);
        go = true;
    }
    cv.notify_all();
    // Once the held file is placed, the install finishes and the next steps bring the state back
    // to Idle.
    stepDownload();
    EXPECT_TRUE(engine->hasLocalMapWad("dm_7"));
}

TEST_F(EngineOnline, AFailedTrackDownloadLeavesNoTrackBehind)
{
    DownloadServerDouble files;
    const std::string body(50000, 'm');
    // The reply carries 50,000 bytes, and the server closes the connection part way through
    // sending it.
    files.setReply({okReply(body), {4096}, 1, 20000, false}); // the server closes part way
    ASSERT_TRUE(engine->startTrackDownload("t1", files.host().c_str(), false));
    stepDownload();
    EXPECT_FALSE(engine->hasLocalTrack("t1")); // so it is fetched again
    // The partial file is removed, so the folder is empty and a second start fetches the track
    // afresh, this time completely.
    EXPECT_TRUE(gameFolderFiles().empty());
    files.setReply({okReply(body), {4096}, 0, SIZE_MAX, false});
    ASSERT_TRUE(engine->startTrackDownload("t1", files.host().c_str(), false));
    stepDownload();
    EXPECT_TRUE(engine->hasLocalTrack("t1"));
    EXPECT_EQ(gameFolderFiles(), std::vector<std::string>{"data/mp3/t1.mp3"});
}
