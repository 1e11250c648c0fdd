// HTTP downloader: header reading, copyLeft, host checks, and whole downloads against the download
// double under random splits and every failure (each ending in Error with its chat line, never a hang).
#include "support/download_server/download_server_double.h"
#include "support/wait_until.h"
#include "online/downloader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct StepLog {
    std::vector<DownloadState> states; // the state after each step
    std::vector<std::string> chatLines;
    int completed = 0;
    bool timedOut = false;
};

// Steps like the frame does (a short sleep between steps) until the downloader is Idle again, for a generous
// time. `whenDelivered` runs once, after the first step that follows the server's reply being in the
// downloader's socket.
StepLog runToIdle(Downloader& d, const DownloadServerDouble* server = nullptr, const std::function<void()>& whenDelivered = {})
{
    StepLog run;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kGenerousWaitMs);
    const int deliveredBefore = server ? server->delivered() : 0;
    bool delivered = false;
    while (d.state != DownloadState::Idle) {
        if (std::chrono::steady_clock::now() > end) {
            run.timedOut = true;
            break;
        }
        const bool deliveredByNow = server && server->delivered() > deliveredBefore;
        Downloader::Events ev = d.step();
        if (deliveredByNow && !delivered) {
            delivered = true;
            whenDelivered();
        }
        run.states.push_back(d.state);
        if (!ev.chatLine.empty())
            run.chatLines.push_back(ev.chatLine);
        run.completed += ev.completed;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return run;
}

std::string randomBody(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(rng() & 0xFF);
    return s;
}

class DownloaderTest : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("vt_dl_" + std::to_string(::getpid()));
    DownloadServerDouble server;
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    // A reply that ends must end its download by its end, never by the idle time-out: an hour here, so that
    // a download waiting for it runs into runToIdle's deadline.
    static constexpr int kNeverMs = 3600 * 1000;
    // connectMs: a connect that succeeds gets the generous deadline; one that fails ends the same whether it
    // fails at once or at its time-out.
    Downloader quick(int connectMs = testsupport::kGenerousWaitMs)
    {
        DownloadOptions o;
        o.connectTimeoutMs = connectMs;
        o.idleTimeoutMs = kNeverMs;
        return Downloader(o);
    }
    // A reply that stalls meets a short idle time-out, but only once all of it is in the downloader's socket:
    // from there nothing more comes whatever the load, where a short time-out from the start measured how
    // long a busy machine held the server's thread (its absence was read as a bad status line).
    static constexpr int kStallMs = 1000;
    StepLog runStalled(Downloader& d)
    {
        d.options.idleTimeoutMs = testsupport::kGenerousWaitMs;
        return runToIdle(d, &server, [&d] { d.options.idleTimeoutMs = kStallMs; });
    }
};

} // namespace

TEST(DownloadHeader, ReadsStatusLengthAndBlankLine)
{
    using O = DownloadHeader::Outcome;
    struct Case {
        std::string block;
        O outcome;
        int32_t length;
        std::size_t bodyStart;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", O::Ok, 5, 38},
        {"HTTP/1.1 200 OK\r\nServer: x\r\nContent-Length: 0\r\n\r\n", O::Ok, 0, 49},
        {"HTTP/1.0 200 OK\r\nContent-Length: 2147483647\r\n\r\n", O::Ok, 2147483647, 47},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\n", O::BadStatus, 0, 0},
        {"HTTP/1.1 20", O::BadStatus, 0, 0},
        {"", O::BadStatus, 0, 0},
        {"HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\nhello", O::NoLength, 0, 0},
        {"HTTP/1.1 200 OK\r\nContent-length: 5\r\n\r\n", O::NoLength, 0, 0},
        // The body is not the header: a length text in it does not count.
        {"HTTP/1.1 200 OK\r\n\r\nContent-Length: 5\r\n", O::NoLength, 0, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5", O::BadReply, 0, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nServer: x", O::BadReply, 0, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", O::BadReply, 0, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 12ab\r\n\r\n", O::BadReply, 0, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n", O::BadReply, 0, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: \r\n\r\n", O::BadReply, 0, 0},
    };
    for (const Case& c : cases) {
        DownloadHeader h = readDownloadHeader(c.block);
        EXPECT_EQ(h.outcome, c.outcome) << c.block;
        if (c.outcome == O::Ok) {
            EXPECT_EQ(h.length, c.length) << c.block;
            EXPECT_EQ(h.bodyStart, c.bodyStart) << c.block;
        }
    }
}

TEST(DownloadHeader, CopyLeftAndHosts)
{
    EXPECT_STREQ(copyLeft("123\r\n", 3), "123");
    EXPECT_STREQ(copyLeft("abc", -1), "123"); // unchanged buffer
    EXPECT_STREQ(copyLeft("ab", 3), "123");
    EXPECT_STREQ(copyLeft("ab", 0), "");

    for (const char* ok : {"dl.example.org", "127.0.0.1:18080", "a-b", "x:1", "h:65535"})
        EXPECT_TRUE(isSafeDownloadHost(ok)) << ok;
    for (const char* bad : {"", "a b", "evil/x", "h\r\nX: y", "h:0", "h:65536", "h:", ":80", "h:8a", "a@b",
                            "0123456789012345678901234567890123456789012345678901"})
        EXPECT_FALSE(isSafeDownloadHost(bad)) << bad;
}

TEST_F(DownloaderTest, BodiesArriveExactlyUnderRandomSplits)
{
    std::mt19937 rng(1234);
    const std::size_t sizes[] = {0, 1, 700, 1024, 5000, 300000};
    for (std::size_t size : sizes) {
        for (int round = 0; round < 3; ++round) {
            std::string body = randomBody(size, unsigned(size * 7 + round));
            DownloadReply reply;
            reply.bytes = okReply(body);
            for (int i = 0; i < 40; ++i)
                reply.pieces.push_back(1 + rng() % (round == 0 ? 7 : 9000));
            reply.pauseMs = size < 10000 ? 1 : 0;
            server.setReply(reply);
            Downloader d = quick();
            fs::path local = dir / "out.bin";
            ASSERT_TRUE(d.start(DownloadKind::Music, server.host(), "vantorelle/mp3/t.mp3", local.string()));
            EXPECT_FALSE(d.start(DownloadKind::Music, server.host(), "x", "y")); // busy
            StepLog run = runToIdle(d);
            ASSERT_FALSE(run.timedOut) << size;
            EXPECT_TRUE(run.chatLines.empty()) << size << " " << (run.chatLines.empty() ? "" : run.chatLines[0]);
            EXPECT_EQ(run.completed, 1);
            EXPECT_EQ(readFile(local), body) << size;
            EXPECT_EQ(d.received, int32_t(size));
            // Finish comes on the step after the one that completed the body, then Idle.
            ASSERT_GE(run.states.size(), 3u);
            EXPECT_EQ(run.states[run.states.size() - 2], DownloadState::Finish);
            EXPECT_EQ(run.states[run.states.size() - 3], DownloadState::Receive);
        }
    }
    std::string req = server.requests().back();
    EXPECT_EQ(req, "GET http://" + server.host() + "/vantorelle/mp3/t.mp3 HTTP/1.1\r\nHost: " + server.host() + "\r\n\r\n");
}

TEST_F(DownloaderTest, BodyInTheFirstBlockFinishesWithoutAnotherReceive)
{
    DownloadReply reply;
    reply.bytes = okReply("tiny");
    reply.stall = true; // the server says nothing more: a further receive would wait for the stall
    server.setReply(reply);
    Downloader d = quick();
    fs::path local = dir / "a.mp3";
    d.start(DownloadKind::Music, server.host(), "/vantorelle/mp3/a.mp3", local.string());
    StepLog run = runStalled(d);
    EXPECT_TRUE(run.chatLines.empty());
    EXPECT_EQ(run.completed, 1);
    EXPECT_EQ(readFile(local), "tiny");
    // Two slashes after the host for the hot key's path.
    EXPECT_EQ(server.requests().back().rfind("GET http://" + server.host() + "//vantorelle/mp3/a.mp3 HTTP/1.1\r\n", 0), 0u);
}

// The double serves files by the path the game asks for, whatever form the request line takes (the hot
// key's leading slash gives "host//path"); other paths keep the script's reply.
TEST_F(DownloaderTest, FilesAreServedByTheirPath)
{
    server.setFile("vantorelle/mp3/a.mp3", "piste a");
    server.setFile("vantorelle/map150/m.exe", randomBody(5000, 3), DownloadReply{{}, {700}, 1});
    server.setReply(DownloadReply{"HTTP/1.1 404 Not Found\r\n\r\n"});
    struct Case {
        const char* remote;
        std::string body; // empty: refused
    } cases[] = {{"/vantorelle/mp3/a.mp3", "piste a"},
                 {"vantorelle/mp3/a.mp3", "piste a"},
                 {"vantorelle/map150/m.exe", randomBody(5000, 3)},
                 {"vantorelle/mp3/b.mp3", ""}};
    for (const Case& c : cases) {
        Downloader d = quick();
        fs::path local = dir / "got";
        fs::remove(local);
        ASSERT_TRUE(d.start(DownloadKind::Music, server.host(), c.remote, local.string()));
        StepLog run = runToIdle(d);
        EXPECT_EQ(run.completed, c.body.empty() ? 0 : 1) << c.remote;
        if (!c.body.empty())
            EXPECT_EQ(readFile(local), c.body) << c.remote;
    }
    EXPECT_EQ(requestedPath("GET http://127.0.0.1:80//vantorelle/x HTTP/1.1\r\n"), "vantorelle/x");
    EXPECT_EQ(requestedPath("POST /x HTTP/1.1\r\n"), "");
}

TEST_F(DownloaderTest, EveryFailureEndsInErrorWithItsLine)
{
    const std::string body = randomBody(4000, 9);
    const std::string headerOnly = "HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n";
    struct Case {
        const char* what;
        DownloadReply reply;
        std::string line; // empty: the bad-status line with the request
        bool bodyStarted;  // the failure came while the body was being written
    };
    std::vector<Case> cases = {
        {"empty reply", {"", {}, 0, SIZE_MAX, false}, "", false},
        {"short reply", {"HTTP/1.1 2", {}, 0, SIZE_MAX, false}, "", false},
        {"404", {"HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnon", {}, 0, SIZE_MAX, false}, "", false},
        {"lower-case length", {"HTTP/1.1 200 OK\r\ncontent-length: 4\r\n\r\nabcd", {}, 0, SIZE_MAX, false},
         kDownloadNoLength, false},
        {"no blank line", {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\nX: y\r\n", {}, 0, SIZE_MAX, false},
         kDownloadBadReply, false},
        {"negative length", {"HTTP/1.1 200 OK\r\nContent-Length: -4\r\n\r\n", {}, 0, SIZE_MAX, false},
         kDownloadBadReply, false},
        {"early close", {headerOnly + body, {1000}, 1, 2500, false}, kDownloadBadReply, true},
        {"stall in header", {"HTTP/1.1 200 OK\r\nContent-", {}, 0, SIZE_MAX, true}, kDownloadNoLength, false},
        {"stall in body", {headerOnly + body, {}, 0, 3000, true}, kDownloadBadReply, true},
        // Its length comes past the cap: read whole, the header would be a good one.
        {"header past the cap", {"HTTP/1.1 200 OK\r\nX: " + std::string(40000, 'x') + "\r\nContent-Length: 4\r\n\r\nabcd",
                                 {}, 0, SIZE_MAX, false},
         kDownloadNoLength, false},
    };
    for (Case& c : cases) {
        server.setReply(c.reply);
        Downloader d = quick();
        fs::path local = dir / (std::string("f") + std::to_string(&c - &cases[0]));
        d.start(DownloadKind::MapInstaller, server.host(), "vantorelle/map150/m.exe", local.string());
        StepLog run = c.reply.stall ? runStalled(d) : runToIdle(d);
        EXPECT_FALSE(run.timedOut) << c.what;
        EXPECT_EQ(run.completed, 0) << c.what;
        ASSERT_EQ(run.chatLines.size(), 1u) << c.what;
        std::string expected = c.line.empty() ? "download : URL invalide " + d.requestText() + " " : c.line;
        EXPECT_EQ(run.chatLines[0], expected) << c.what;
        ASSERT_GE(run.states.size(), 2u);
        EXPECT_EQ(run.states[run.states.size() - 2], DownloadState::Error) << c.what;
        EXPECT_EQ(std::count(run.states.begin(), run.states.end(), DownloadState::Receive) > 0, c.bodyStarted) << c.what;
        // Nothing of a failed download stays: neither the file nor its temporary.
        EXPECT_TRUE(fs::is_empty(dir)) << c.what;
    }
}

TEST_F(DownloaderTest, AnnouncedLengthsPastTheCapAreRefusedBeforeAnythingIsWritten)
{
    struct Case {
        int64_t length;
        bool accepted;
    };
    for (Case c : {Case{INT32_MAX, false}, Case{int64_t(kDownloadMaxBodyBytes) + 1, false}, Case{kDownloadMaxBodyBytes, true}}) {
        server.setReply({"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(c.length) + "\r\n\r\nPK", {}, 0, SIZE_MAX, true});
        Downloader d = quick();
        fs::path local = dir / "big.exe";
        d.start(DownloadKind::MapInstaller, server.host(), "vantorelle/map150/big.exe", local.string());
        StepLog run = runStalled(d);
        EXPECT_EQ(std::count(run.states.begin(), run.states.end(), DownloadState::Receive) > 0, c.accepted) << c.length;
        ASSERT_EQ(run.chatLines.size(), 1u) << c.length; // the accepted one stalls and times out
        EXPECT_EQ(run.chatLines[0], kDownloadBadReply) << c.length;
        EXPECT_TRUE(fs::is_empty(dir)) << c.length;
    }
}

TEST_F(DownloaderTest, ConnectFailuresAndLocalFileFailure)
{
    platform::net::TcpListener l;
    ASSERT_TRUE(l.listenLoopback());
    std::string closed = "127.0.0.1:" + std::to_string(l.port());
    l.close();
    for (const std::string& host : {closed, std::string("evil host"), std::string("no-such-host.invalid:80")}) {
        Downloader d = quick(2000); // a name that does not resolve fails by then
        d.start(DownloadKind::Music, host, "x.mp3", (dir / "x.mp3").string());
        StepLog run = runToIdle(d);
        EXPECT_FALSE(run.timedOut) << host;
        ASSERT_EQ(run.chatLines.size(), 1u) << host;
        EXPECT_EQ(run.chatLines[0], kDownloadConnectFailed) << host;
    }

    server.setReply({okReply("abc"), {}, 0, SIZE_MAX, false});
    Downloader d = quick();
    d.start(DownloadKind::Music, server.host(), "x.mp3", (dir / "missing" / "x.mp3").string());
    StepLog run = runToIdle(d);
    ASSERT_EQ(run.chatLines.size(), 1u);
    EXPECT_EQ(run.chatLines[0], kDownloadNoFile);
}
