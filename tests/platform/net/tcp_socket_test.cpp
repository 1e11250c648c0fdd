// The socket layer on loopback: stepped connects that never wait, refused connects, connects given up at their
// time-out, receive states, a dead peer without SIGPIPE, shutdown waking a blocked receive.
#include "platform/net/tcp_socket.h"
#include "support/silent_tcp_server.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

using namespace platform::net;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWaitMs = testsupport::kGenerousWaitMs;

// Whether the thread `tid` of this program is waiting in poll() right now (its current system call, as
// the kernel reports it).
bool waitsInPoll(pid_t tid)
{
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    return f >> number && (number == SYS_poll || number == SYS_ppoll);
}

} // namespace

TEST(TcpSocket, SteppedConnectReceiveAndClose)
{
    TcpListener listener;
    ASSERT_TRUE(listener.listenLoopback());
    TcpConnector connector;
    // A step that waited would wait for the connect's time-out; a busy machine holds a step far less long.
    constexpr int kConnectTimeoutMs = 4 * kWaitMs;
    connector.start("127.0.0.1", listener.port(), kConnectTimeoutMs);
    ConnectStatus s = ConnectStatus::Pending;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        Clock::time_point t = Clock::now();
        s = connector.step(0);
        EXPECT_LT(Clock::now() - t, std::chrono::milliseconds(kConnectTimeoutMs / 4));
        return s != ConnectStatus::Pending;
    }, kWaitMs, 0));
    ASSERT_EQ(s, ConnectStatus::Connected);
    TcpConnection client = connector.take();
    TcpConnection server = listener.accept(kWaitMs);
    ASSERT_TRUE(client.isOpen() && server.isOpen());

    char buf[64];
    EXPECT_EQ(client.receive(buf, sizeof buf, 0).status, RecvStatus::WouldBlock);
    ASSERT_TRUE(server.sendAll("hello", 5, kWaitMs));
    RecvResult r = client.receive(buf, sizeof buf, kWaitMs);
    ASSERT_EQ(r.status, RecvStatus::Data);
    EXPECT_EQ(std::string(buf, r.size), "hello");

    server.close();
    EXPECT_EQ(client.receive(buf, sizeof buf, kWaitMs).status, RecvStatus::Closed);
    // Writing to a peer that is gone fails, and never raises SIGPIPE (its default would end this program).
    auto old = std::signal(SIGPIPE, SIG_DFL);
    std::string big(1 << 20, 'x');
    bool sent = true;
    for (int i = 0; i < 5 && sent; ++i)
        sent = client.sendAll(big.data(), big.size(), 500);
    EXPECT_FALSE(sent);
    std::signal(SIGPIPE, old);
}

// A server that never takes the call: the connect gives up at its time-out and no sooner, whether it waits in
// one call or is stepped once a frame. How late it gives up is the machine's load, not the layer's: one that has
// not given up the generous deadline after its time-out never will, and fails the test there.
TEST(TcpSocket, AConnectThatNeverGetsThroughGivesUpNoSoonerThanItsTimeOut)
{
    constexpr int kGiveUpMs = 300;
    const auto giveUpBy = std::chrono::milliseconds(kGiveUpMs + kWaitMs);
    for (const bool stepped : {false, true}) {
        SCOPED_TRACE(stepped ? "stepped" : "waiting");
        testsupport::SilentTcpServer server;
        const Clock::time_point start = Clock::now();
        ConnectStatus s = ConnectStatus::Pending;
        if (stepped) {
            TcpConnector connector;
            connector.start("127.0.0.1", server.port, kGiveUpMs);
            while ((s = connector.step(0)) == ConnectStatus::Pending && Clock::now() - start < giveUpBy) {
            }
        } else {
            // The waiting call runs on a thread of its own that hands its result over; a call that never returns
            // is left to the end of the program.
            auto result = std::make_shared<std::promise<ConnectStatus>>();
            std::future<ConnectStatus> outcome = result->get_future();
            std::thread([port = server.port, result] {
                TcpConnection c;
                result->set_value(connectTcp("127.0.0.1", port, kGiveUpMs, c));
            }).detach();
            if (outcome.wait_for(giveUpBy) == std::future_status::ready)
                s = outcome.get();
        }
        const auto took = Clock::now() - start;
        ASSERT_NE(s, ConnectStatus::Pending) << "still connecting " << kWaitMs << " ms after the time-out";
        EXPECT_EQ(s, ConnectStatus::Failed);
        EXPECT_GE(took, std::chrono::milliseconds(kGiveUpMs)) << "gave up early";
    }
}

TEST(TcpSocket, FailuresAndShutdown)
{
    TcpListener l;
    ASSERT_TRUE(l.listenLoopback());
    uint16_t port = l.port();
    l.close();
    TcpConnection c;
    EXPECT_EQ(connectTcp("127.0.0.1", port, 1000, c), ConnectStatus::Failed);
    EXPECT_FALSE(c.isOpen());
    EXPECT_EQ(connectTcp("", port, 1000, c), ConnectStatus::Unresolved);
    EXPECT_EQ(connectTcp("name.invalid", port, 2000, c), ConnectStatus::Unresolved);

    // A receive blocked without a time-out wakes when another thread shuts the connection down.
    TcpListener listener;
    ASSERT_TRUE(listener.listenLoopback());
    TcpConnection client;
    ASSERT_EQ(connectTcp("127.0.0.1", listener.port(), kWaitMs, client), ConnectStatus::Connected);
    TcpConnection server = listener.accept(kWaitMs);
    RecvStatus seen = RecvStatus::Data;
    std::atomic<pid_t> readerId{0};
    std::thread reader([&] {
        readerId = pid_t(::syscall(SYS_gettid));
        char b[16];
        seen = client.receive(b, sizeof b, -1).status;
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return readerId != 0 && waitsInPoll(readerId); }))
        << "the receive never started waiting";
    client.shutdown();
    reader.join();
    EXPECT_EQ(seen, RecvStatus::Closed);
}
