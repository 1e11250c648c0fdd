// The socket layer on loopback: stepped connects that never wait, refused connects, receive states,
// a dead peer without SIGPIPE, shutdown waking a blocked receive.
#include "platform/net/tcp_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

using namespace platform::net;
using Clock = std::chrono::steady_clock;

TEST(TcpSocket, SteppedConnectReceiveAndClose)
{
    TcpListener listener;
    ASSERT_TRUE(listener.listenLoopback());
    TcpConnector connector;
    // A step that waited would wait for the connect's time-out; a busy machine holds a step far less long.
    constexpr int kConnectTimeoutMs = 20000;
    connector.start("127.0.0.1", listener.port(), kConnectTimeoutMs);
    ConnectStatus s = ConnectStatus::Pending;
    for (int i = 0; i < 1000 && s == ConnectStatus::Pending; ++i) {
        Clock::time_point t = Clock::now();
        s = connector.step(0);
        EXPECT_LT(Clock::now() - t, std::chrono::milliseconds(kConnectTimeoutMs / 4));
    }
    ASSERT_EQ(s, ConnectStatus::Connected);
    TcpConnection client = connector.take();
    TcpConnection server = listener.accept(2000);
    ASSERT_TRUE(client.isOpen() && server.isOpen());

    char buf[64];
    EXPECT_EQ(client.receive(buf, sizeof buf, 0).status, RecvStatus::WouldBlock);
    ASSERT_TRUE(server.sendAll("hello", 5, 1000));
    RecvResult r = client.receive(buf, sizeof buf, 2000);
    ASSERT_EQ(r.status, RecvStatus::Data);
    EXPECT_EQ(std::string(buf, r.size), "hello");

    server.close();
    EXPECT_EQ(client.receive(buf, sizeof buf, 2000).status, RecvStatus::Closed);
    // Writing to a peer that is gone fails, and never raises SIGPIPE (its default would end this program).
    auto old = std::signal(SIGPIPE, SIG_DFL);
    std::string big(1 << 20, 'x');
    bool sent = true;
    for (int i = 0; i < 5 && sent; ++i)
        sent = client.sendAll(big.data(), big.size(), 500);
    EXPECT_FALSE(sent);
    std::signal(SIGPIPE, old);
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
    ASSERT_EQ(connectTcp("127.0.0.1", listener.port(), 2000, client), ConnectStatus::Connected);
    TcpConnection server = listener.accept(2000);
    RecvStatus seen = RecvStatus::Data;
    std::thread reader([&] {
        char b[16];
        seen = client.receive(b, sizeof b, -1).status;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    client.shutdown();
    reader.join();
    EXPECT_EQ(seen, RecvStatus::Closed);
}
