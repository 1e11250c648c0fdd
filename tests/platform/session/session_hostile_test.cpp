// Hostile traffic against a live session: random and forged datagrams, strangers' ENet connections, and
// connections that never finish joining. The session must shrug them off and keep working.
#include "platform/session/session_wire.h"
#include "session_fixture.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

using namespace sessiontest;

namespace {

class RawSocket {
public:
    RawSocket()
    {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~RawSocket() { ::close(fd_); }
    void sendTo(uint16_t port, const std::vector<uint8_t>& d)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // Next datagram within ms, or empty.
    std::vector<uint8_t> receive(int ms)
    {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return {};
        std::vector<uint8_t> buf(65536);
        ssize_t n = recv(fd_, buf.data(), buf.size(), 0);
        buf.resize(n > 0 ? size_t(n) : 0);
        return buf;
    }

private:
    int fd_ = -1;
};

std::vector<std::vector<uint8_t>> hostileDatagrams(uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<std::vector<uint8_t>> out;
    auto bytes = [&](size_t n) {
        std::vector<uint8_t> v(n);
        for (auto& b : v) b = uint8_t(rng());
        return v;
    };
    for (int i = 0; i < 1500; ++i) out.push_back(bytes(rng() % 1500));
    out.push_back({});
    out.push_back(bytes(65000));
    // ENet-shaped: a header for every peer-id pattern, then each command number with random contents.
    for (int cmd = 0; cmd < 16; ++cmd)
        for (int k = 0; k < 20; ++k) {
            auto v = bytes(4 + rng() % 60);
            v[0] = uint8_t(rng() & 0x8F);
            v[4 % v.size()] = uint8_t(cmd | (k & 1 ? 0x80 : 0));
            out.push_back(v);
        }
    // Discovery-shaped: the magic, then every cut of a real request and answer, and flipped bytes.
    wire::EnumReply a;
    a.application = kApp;
    a.name = "forged";
    auto req = wire::encodeRaw(wire::EnumRequest{kApp, 1, 2});
    auto rep = wire::encodeRaw(a);
    for (auto* src : {&req, &rep})
        for (size_t n = 0; n < src->size(); n += 3) out.emplace_back(src->begin(), src->begin() + n);
    for (int i = 0; i < 200; ++i) {
        auto v = rep;
        v[8 + rng() % (v.size() - 8)] ^= uint8_t(1 + rng() % 255);
        out.push_back(v);
    }
    return out;
}

} // namespace

TEST(PeerSessionHostile, GarbageDatagramsAreDroppedAndTheSessionGoesOn)
{
    TestPeer host("hote"), a("a"), finder("f");
    ASSERT_TRUE(host.hostSession("iota", 0, "pw"));
    ASSERT_EQ(a.join(host, "pw"), result::Ok);
    AsyncHandle h;
    ASSERT_EQ(finder.s.enumHosts(host.at(), kApp, h), result::Pending);
    ASSERT_TRUE(finder.rec.waitCount(EventKind::EnumHostsResponse, 1));

    RawSocket raw;
    for (auto& d : hostileDatagrams(99)) {
        raw.sendTo(host.s.listenPort(), d);
        raw.sendTo(a.s.listenPort(), d);
        raw.sendTo(finder.s.listenPort(), d);  // forged answers: wrong token, wrong source
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (auto& e : finder.rec.of(EventKind::EnumHostsResponse)) EXPECT_EQ(e.session.name, "iota");

    // A well-formed question from anyone gets one answer; another application's gets none.
    raw.sendTo(host.s.listenPort(), wire::encodeRaw(wire::EnumRequest{Guid::random(), 5, 6}));
    raw.sendTo(host.s.listenPort(), wire::encodeRaw(wire::EnumRequest{kApp, 7, 8}));
    std::vector<uint8_t> answer;
    for (int i = 0; i < 50 && answer.empty(); ++i) {
        auto d = raw.receive(100);
        if (wire::isRawPacket(d.data(), d.size())) answer = d;
    }
    wire::RawMessage m;
    ASSERT_EQ(wire::decodeRaw(answer.data(), answer.size(), m), wire::DecodeError::Ok);
    EXPECT_EQ(std::get<wire::EnumReply>(m).token, 7u);
    for (auto d = raw.receive(200); !d.empty(); d = raw.receive(200)) {
        if (wire::decodeRaw(d.data(), d.size(), m) == wire::DecodeError::Ok && std::holds_alternative<wire::EnumReply>(m)) {
            EXPECT_NE(std::get<wire::EnumReply>(m).token, 5u);
        }
    }

    // Still a working session: traffic flows both ways and a newcomer can join.
    const std::string t = "still-alive";
    ASSERT_EQ(a.s.sendTo(kAllPlayers, t.data(), t.size(), send::Guaranteed), result::Ok);
    ASSERT_TRUE(host.rec.waitFor([&](auto& ev) {
        for (auto& e : ev)
            if (e.kind == EventKind::Receive && std::string(e.data.begin(), e.data.end()) == t) return true;
        return false;
    }));
    TestPeer late("late");
    EXPECT_EQ(late.join(host, "pw"), result::Ok);
    EXPECT_TRUE(host.rec.waitCount(EventKind::CreatePlayer, 3));
    EXPECT_EQ(a.rec.count(EventKind::HostMigrate), 0u);
}

TEST(PeerSessionHostile, StrangersConnectionsAreRefusedOrTimedOut)
{
    TestPeer host("hote");
    ASSERT_TRUE(host.hostSession("kappa"));
    ASSERT_EQ(enet_initialize(), 0);
    ENetHost* client = enet_host_create(nullptr, 4, 2, 0, 0);
    ASSERT_NE(client, nullptr);
    ENetAddress addr{};
    enet_address_set_host_ip(&addr, "127.0.0.1");
    addr.port = host.s.listenPort();
    // One with the wrong connect value, one that connects properly but then only talks nonsense.
    ENetPeer* wrong = enet_host_connect(client, &addr, 2, 0xDEADBEEF);
    ENetPeer* idle = enet_host_connect(client, &addr, 2, session::wire::kConnectMagic);
    ASSERT_TRUE(wrong && idle);
    bool wrongDropped = false, idleDropped = false, idleConnected = false, challenged = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    std::mt19937 rng(7);
    while (std::chrono::steady_clock::now() < until && !(wrongDropped && idleDropped)) {
        ENetEvent ev;
        while (enet_host_service(client, &ev, 20) > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT && ev.peer == idle) {
                idleConnected = true;
                // Data before joining, a forged relay, a welcome, and random bytes: all ignored.
                std::vector<std::vector<uint8_t>> junk = {wire::encode(wire::Data{0, 8, {1, 2, 3}}),
                                                          wire::encode(wire::Relay{1, {4}}),
                                                          wire::encode(wire::PlayerRemoved{1})};
                for (int i = 0; i < 50; ++i) {
                    std::vector<uint8_t> v(1 + rng() % 200);
                    for (auto& b : v) b = uint8_t(rng());
                    junk.push_back(v);
                }
                for (auto& j : junk)
                    enet_peer_send(idle, uint8_t(rng() % 2), enet_packet_create(j.data(), j.size(), ENET_PACKET_FLAG_RELIABLE));
            }
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                wire::Message m;
                if (wire::decode(ev.packet->data, ev.packet->dataLength, m) == wire::DecodeError::Ok &&
                    std::holds_alternative<wire::Challenge>(m))
                    challenged = true;
                enet_packet_destroy(ev.packet);
            }
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                if (ev.peer == wrong) wrongDropped = true;
                if (ev.peer == idle) idleDropped = true;
            }
        }
    }
    enet_host_destroy(client);
    EXPECT_TRUE(wrongDropped);
    EXPECT_TRUE(idleConnected);
    EXPECT_TRUE(challenged);
    EXPECT_TRUE(idleDropped);  // never joined: let go after the time-out
    EXPECT_EQ(host.rec.count(EventKind::IndicateConnect), 0u);
    EXPECT_EQ(host.rec.count(EventKind::Receive), 0u);
    TestPeer a("a");
    EXPECT_EQ(a.join(host), result::Ok);
}
