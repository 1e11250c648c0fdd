// Hostile traffic against a live session: random and forged datagrams, strangers' ENet connections, and
// connections that never finish joining. The session must shrug them off and keep working.
#include "platform/session/connect_gate.h"
#include "platform/session/session_runtime.h"
#include "platform/session/session_wire.h"
#include "session_fixture.h"
#include "support/udp_socket.h"
#include "support/wait_until.h"

#include <enet/enet.h>
#include <enet/protocol.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <thread>

using namespace sessiontest;
using session::detail::EnetConnectRequest;

namespace {

class RawSocket {
public:
    uint16_t port() const { return sock_.port(); }
    // Next datagram within ms and the port it came from; empty on time-out.
    std::vector<uint8_t> receiveFrom(int ms, uint16_t& fromPort)
    {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return {};
        std::vector<uint8_t> buf(65536);
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ssize_t n = recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&a), &len);
        buf.resize(n > 0 ? size_t(n) : 0);
        fromPort = ntohs(a.sin_port);
        return buf;
    }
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
    // The host's cookie for our request `connectId`, passing over whatever else comes: false when none came
    // within the generous deadline (a busy machine may hold the host's network thread for seconds).
    bool awaitCookie(uint32_t connectId, uint32_t& cookie)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kGenerousWaitMs);
        for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
            const auto d = receive(int(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()) + 1);
            uint32_t echoed = 0;
            if (!d.empty() && detail::parseCookieReply(d.data(), d.size(), echoed, cookie) && echoed == connectId)
                return true;
        }
        return false;
    }

private:
    testsupport::BoundUdpSocket sock_;
    const int fd_ = sock_.fd();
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
    ASSERT_EQ(finder.s.enumHosts(host.at(), kApp, h), result::Ok);
    ASSERT_TRUE(finder.rec.waitCount(EventKind::EnumHostsResponse, 1));

    RawSocket raw;
    for (auto& d : hostileDatagrams(99)) {
        raw.sendTo(host.s.listenPort(), d);
        raw.sendTo(a.s.listenPort(), d);
        raw.sendTo(finder.s.listenPort(), d);  // forged answers: wrong token, wrong source
    }
    // The finder reads its socket in order: a host of its own searching answers after the forged ones, and once
    // that answer has reached the handler every forged one before it has been judged.
    {
        SearchMarker marker(finder);
        ASSERT_TRUE(marker.mark());
        for (auto& e : finder.rec.of(EventKind::EnumHostsResponse))
            EXPECT_EQ(e.session.name, e.handle == marker.search() ? "marque1" : "iota");
    }

    // A well-formed question from anyone gets an answer; another application's gets none: asked first, its
    // answer would come first (the host answers in order).
    raw.sendTo(host.s.listenPort(), wire::encodeRaw(wire::EnumRequest{Guid::random(), 5, 6}));
    raw.sendTo(host.s.listenPort(), wire::encodeRaw(wire::EnumRequest{kApp, 7, 8}));
    std::vector<uint8_t> answer;
    const auto answerBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kGenerousWaitMs);
    while (answer.empty() && std::chrono::steady_clock::now() < answerBy) {
        auto d = raw.receive(100);
        if (wire::isRawPacket(d.data(), d.size())) answer = d;
    }
    wire::RawMessage m;
    ASSERT_EQ(wire::decodeRaw(answer.data(), answer.size(), m), wire::DecodeError::Ok) << "the host never answered";
    ASSERT_TRUE(std::holds_alternative<wire::EnumReply>(m));
    EXPECT_EQ(std::get<wire::EnumReply>(m).token, 7u);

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

// A stranger's own ENet client: it hears the host's cookie answers through ENet's intercept hook.
struct CookieCatcher {
    static inline std::vector<std::pair<uint32_t, uint32_t>> replies;  // (connect id, cookie)
    static int intercept(ENetHost* host, ENetEvent*)
    {
        uint32_t id, cookie;
        if (!detail::parseCookieReply(host->receivedData, host->receivedDataLength, id, cookie)) return 0;
        replies.emplace_back(id, cookie);
        return 1;
    }
};

TEST(PeerSessionHostile, StrangersConnectionsAreRefusedOrTimedOut)
{
    // The host lets a connection that never joins go after its time-out, no sooner.
    TestPeer host("hote", judgedOptions());
    ASSERT_TRUE(host.hostSession("kappa"));
    ASSERT_EQ(enet_initialize(), 0);
    ENetHost* client = enet_host_create(nullptr, 4, 2, 0, 0);
    ASSERT_NE(client, nullptr);
    client->intercept = &CookieCatcher::intercept;
    CookieCatcher::replies.clear();
    ENetAddress addr{};
    enet_address_set_host_ip(&addr, "127.0.0.1");
    addr.port = host.s.listenPort();
    // Without a cookie no request takes a slot: each gets the cookie for its source instead. One stranger
    // then connects properly with its cookie but only talks nonsense.
    ENetPeer* wrong = enet_host_connect(client, &addr, 2, 0xDEADBEEF);
    ENetPeer* idle = enet_host_connect(client, &addr, 2, session::wire::kConnectMagic);
    ASSERT_TRUE(wrong && idle);
    const uint32_t wrongId = wrong->connectID, idleId = idle->connectID;
    bool wrongAnswered = false, wrongConnected = false, idleDropped = false, idleConnected = false, challenged = false;
    std::chrono::steady_clock::time_point idleConnectedAt{}, idleDroppedAt{};
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kJudgedTimeoutMs + testsupport::kGenerousWaitMs);
    std::mt19937 rng(7);
    while (std::chrono::steady_clock::now() < until && !idleDropped) {
        ENetEvent ev;
        while (enet_host_service(client, &ev, 20) > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT && ev.peer == wrong) wrongConnected = true;
            if (ev.type == ENET_EVENT_TYPE_CONNECT && ev.peer == idle) {
                idleConnected = true;
                idleConnectedAt = std::chrono::steady_clock::now();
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
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT && ev.peer == idle && idleConnected) {
                idleDropped = true;
                idleDroppedAt = std::chrono::steady_clock::now();
            }
        }
        for (auto [id, cookie] : CookieCatcher::replies) {
            if (id == wrongId) wrongAnswered = true;
            if (id == idleId && idle->state == ENET_PEER_STATE_CONNECTING && idle->connectID == idleId) {
                enet_peer_reset(idle);
                idle = enet_host_connect(client, &addr, 2, cookie);
                ASSERT_NE(idle, nullptr);
            }
        }
        CookieCatcher::replies.clear();
    }
    enet_host_destroy(client);
    EXPECT_TRUE(wrongAnswered);
    EXPECT_FALSE(wrongConnected);
    EXPECT_TRUE(idleConnected);
    EXPECT_TRUE(challenged);
    EXPECT_TRUE(idleDropped);  // never joined: let go after the time-out
    if (idleDropped) {
        EXPECT_GE(idleDroppedAt - idleConnectedAt, noSoonerThan(kJudgedTimeoutMs)) << "let go before its time-out";
    }
    EXPECT_EQ(host.rec.count(EventKind::IndicateConnect), 0u);
    EXPECT_EQ(host.rec.count(EventKind::Receive), 0u);
    TestPeer a("a");
    EXPECT_EQ(a.join(host), result::Ok);
}

namespace {

// An ENet connection request as a client's ENet sends it (header with sent time, one CONNECT command).
std::vector<uint8_t> enetConnectRequest(uint32_t connectId, uint32_t data)
{
    std::vector<uint8_t> d(4 + sizeof(ENetProtocolConnect), 0);
    const uint16_t peer = ENET_HOST_TO_NET_16(unsigned(ENET_PROTOCOL_MAXIMUM_PEER_ID) | unsigned(ENET_PROTOCOL_HEADER_FLAG_SENT_TIME));
    std::memcpy(d.data(), &peer, 2);
    ENetProtocolConnect c{};
    c.header.command = uint8_t(unsigned(ENET_PROTOCOL_COMMAND_CONNECT) | unsigned(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE));
    c.header.channelID = 0xFF;
    c.header.reliableSequenceNumber = ENET_HOST_TO_NET_16(1);
    c.outgoingPeerID = ENET_HOST_TO_NET_16(0);
    c.mtu = ENET_HOST_TO_NET_32(1400);
    c.windowSize = ENET_HOST_TO_NET_32(32768);
    c.channelCount = ENET_HOST_TO_NET_32(2);
    c.packetThrottleInterval = ENET_HOST_TO_NET_32(5000);
    c.packetThrottleAcceleration = ENET_HOST_TO_NET_32(2);
    c.packetThrottleDeceleration = ENET_HOST_TO_NET_32(2);
    c.connectID = connectId;
    c.data = ENET_HOST_TO_NET_32(data);
    std::memcpy(d.data() + 4, &c, sizeof c);
    return d;
}

long residentKb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

} // namespace

// Thousands of connection requests that never finish the handshake, from several sockets, while real
// peers join: each join gets in before a patient deadline and the host's memory stays flat. (How long the
// joins take is printed, not judged: a busy machine sets it.)
TEST(PeerSessionHostile, AFloodOfHalfOpenConnectsLeavesTheHostJoinable)
{
    TestPeer host("hote");
    ASSERT_TRUE(host.hostSession("lambda"));
    const uint16_t port = host.s.listenPort();
    EnetConnectRequest parsed;
    const auto sample = enetConnectRequest(77, wire::kConnectMagic);
    ASSERT_TRUE(detail::parseEnetConnect(sample.data(), sample.size(), parsed));
    EXPECT_EQ(parsed.connectId, 77u);
    EXPECT_EQ(parsed.data, wire::kConnectMagic);

    const long rssBefore = residentKb();
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    constexpr int kMaxDatagrams = 20000;
    std::thread flood([&] {
        std::vector<std::unique_ptr<RawSocket>> sockets;
        for (int i = 0; i < 8; ++i) sockets.push_back(std::make_unique<RawSocket>());
        std::mt19937 rng(3);
        while (!stop && sent < kMaxDatagrams) {
            for (auto& s : sockets) {
                s->sendTo(port, enetConnectRequest(uint32_t(rng()), rng() % 2 ? wire::kConnectMagic : uint32_t(rng())));
                ++sent;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    // Far more requests than the host has slots, before the first join and between the joins.
    std::vector<std::unique_ptr<TestPeer>> joined;
    for (int i = 0; i < 3; ++i) {
        const int wanted = 4000 * (i + 1);
        while (sent < wanted && sent < kMaxDatagrams) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        joined.push_back(std::make_unique<TestPeer>("p" + std::to_string(i)));
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(joined.back()->join(host), result::Ok) << "join " << i << " during the flood";
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        std::printf("join %d during the flood: %lld ms, %d requests sent so far\n", i, static_cast<long long>(ms), sent.load());
    }
    stop = true;
    flood.join();
    EXPECT_GE(sent.load(), 12000);
    EXPECT_TRUE(host.rec.waitCount(EventKind::CreatePlayer, 4));
    const long grown = residentKb() - rssBefore;
    std::printf("host process grew by %ld KB over %d requests\n", grown, sent.load());
    EXPECT_LT(grown, 32 * 1024);
}

// A disconnect forged from the host's address while the joiner's request is pending (ENet checks no more than
// the source of a datagram for a peer still connecting): the join goes on and gets in. A relay in front of the
// host answers the joiner's first request with it, and passes everything else both ways.
TEST(PeerSessionHostile, AForgedDisconnectOfAPendingJoinDoesNotEndIt)
{
    TestPeer host("hote"), a("a");
    ASSERT_TRUE(host.hostSession("nu"));
    testsupport::BoundUdpSocket relay;
    ASSERT_TRUE(relay.bound());
    std::atomic<bool> stop{false};
    std::atomic<int> forged{0};
    std::thread relaying([&] {
        sockaddr_in server{}, client{};
        server.sin_family = AF_INET;
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        server.sin_port = htons(host.s.listenPort());
        std::vector<uint8_t> buf(65536);
        while (!stop) {
            pollfd p{relay.fd(), POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(relay.fd(), buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0) continue;
            const bool fromServer = from.sin_port == server.sin_port;
            if (!fromServer) client = from;
            EnetConnectRequest req;
            if (!fromServer && forged == 0 && detail::parseEnetConnect(buf.data(), size_t(n), req)) {
                ENetProtocolConnect c;
                std::memcpy(&c, buf.data() + 4, sizeof c);  // after the header with its sent time
                std::vector<uint8_t> d(2 + sizeof(ENetProtocolDisconnect), 0);
                std::memcpy(d.data(), &c.outgoingPeerID, 2);  // the joiner's slot, as the host would address it
                ENetProtocolDisconnect cmd{};
                cmd.header.command = uint8_t(unsigned(ENET_PROTOCOL_COMMAND_DISCONNECT) | unsigned(ENET_PROTOCOL_COMMAND_FLAG_UNSEQUENCED));
                cmd.header.channelID = 0xFF;
                std::memcpy(d.data() + 2, &cmd, sizeof cmd);
                sendto(relay.fd(), d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
                ++forged;
                continue;
            }
            const sockaddr_in& to = fromServer ? client : server;
            sendto(relay.fd(), buf.data(), size_t(n), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
    });
    EXPECT_EQ(a.joinAt("127.0.0.1:" + std::to_string(relay.port())), result::Ok);
    stop = true;
    relaying.join();
    EXPECT_EQ(forged.load(), 1);
}

namespace {

// The connect ids of the requests the host's ENet took a slot for: it answers each of them (again and again)
// with a VERIFY_CONNECT command.
void noteVerifiedConnects(const std::vector<uint8_t>& d, std::set<uint32_t>& ids)
{
    if (d.size() < 2) return;
    const uint16_t peer = uint16_t(d[0] << 8 | d[1]);
    if (peer & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return;
    for (size_t at = peer & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME ? 4 : 2; at + sizeof(ENetProtocolCommandHeader) <= d.size();) {
        const size_t size = enet_protocol_command_size(d[at]);
        if (size == 0 || at + size > d.size()) return;
        if ((d[at] & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_VERIFY_CONNECT) {
            ENetProtocolVerifyConnect v;
            std::memcpy(&v, d.data() + at, sizeof v);
            ids.insert(v.connectID);
        }
        at += size;
    }
}

} // namespace

// Sources that do read their cookie but never finish ENet's handshake hold a slot for 2 s, then it is let go:
// with every slot taken that way, a real join gets in once they are let go, and no sooner.
TEST(PeerSessionHostile, HalfOpenSlotsOfCookieHoldersAreLetGo)
{
    TestPeer host("hote");
    ASSERT_TRUE(host.hostSession("mu"));
    const uint16_t port = host.s.listenPort();
    std::mt19937 rng(5);
    // Every source gets its cookie first, then all of them take their slots at once, and the joiner asks once the
    // host has given every slot away: a slot is held from no sooner than its request leaves, so the joiner gets
    // in no sooner than the hold after the first of them left (a busy machine only delays it more).
    constexpr int kSources = 72;  // more than the host has slots
    std::vector<std::unique_ptr<RawSocket>> sockets;
    std::vector<uint32_t> ids, cookies(kSources, 0);
    for (int i = 0; i < kSources; ++i) {
        sockets.push_back(std::make_unique<RawSocket>());
        ids.push_back(uint32_t(rng()));
        sockets[i]->sendTo(port, enetConnectRequest(ids[i], wire::kConnectMagic));
    }
    for (int i = 0; i < kSources; ++i)
        ASSERT_TRUE(sockets[i]->awaitCookie(ids[i], cookies[i])) << "no cookie for source " << i;
    const auto firstHeld = std::chrono::steady_clock::now();
    for (int i = 0; i < kSources; ++i)
        sockets[i]->sendTo(port, enetConnectRequest(ids[i], cookies[i]));
    // The host answers each request it gives a slot to; a source whose cookie went stale while a busy machine
    // handed out the others gets a fresh one instead, and asks again with it. (A sanitized build on a machine at
    // load 600 took over 20 s to give out the slots: the wait is one for heavy work.)
    std::vector<bool> holds(kSources, false);
    size_t slots = 0;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (int i = 0; i < kSources; ++i)
            for (auto d = sockets[i]->receive(0); !d.empty(); d = sockets[i]->receive(0)) {
                std::set<uint32_t> verified;
                noteVerifiedConnects(d, verified);
                if (verified.count(ids[i]) && !holds[i]) holds[i] = true, ++slots;
                uint32_t echoed = 0, fresh = 0;
                if (detail::parseCookieReply(d.data(), d.size(), echoed, fresh) && echoed == ids[i])
                    sockets[i]->sendTo(port, enetConnectRequest(ids[i], fresh));
            }
        return slots >= detail::kEnetPeers;
    }, testsupport::kHeavyWorkMs)) << "the sources were given " << slots << " slots";
    TestPeer joiner("tardif");
    EXPECT_EQ(joiner.join(host), result::Ok) << "no join once the half-open slots were let go";
    EXPECT_GE(std::chrono::steady_clock::now() - firstHeld, noSoonerThan(detail::kHalfOpenMs))
        << "a join got in while every slot was half-open";
}

namespace {

// A fake host on a raw socket that answers every enumeration request with `perRequest` answers, each for
// a session it makes up on the spot.
class InventingHost {
public:
    explicit InventingHost(int perRequest) : perRequest_(perRequest)
    {
        thread_ = std::thread([this] { run(); });
    }
    ~InventingHost()
    {
        stop_ = true;
        thread_.join();
    }
    std::string at() const { return "127.0.0.1:" + std::to_string(sock_.port()); }
    int requests() const { return requests_; }
    int answersSent() const { return sent_; }

private:
    void run()
    {
        while (!stop_) {
            uint16_t from = 0;
            auto d = sock_.receiveFrom(20, from);
            wire::RawMessage m;
            if (d.empty() || wire::decodeRaw(d.data(), d.size(), m) != wire::DecodeError::Ok) continue;
            auto* q = std::get_if<wire::EnumRequest>(&m);
            if (!q) continue;
            ++requests_;
            for (int i = 0; i < perRequest_; ++i) {
                wire::EnumReply a;
                a.application = q->application;
                a.instance = Guid::random();
                a.token = q->token;
                a.sentMs = q->sentMs;
                a.name = "faux" + std::to_string(sent_.load());
                a.applicationData.assign(100, 0);
                sock_.sendTo(from, wire::encodeRaw(a));
                ++sent_;
            }
        }
    }

    RawSocket sock_;
    const int perRequest_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0}, sent_{0};
    std::thread thread_;
};

size_t distinctInstances(const std::vector<SessionEvent>& answers)
{
    std::vector<Guid> seen;
    for (auto& a : answers)
        if (std::find(seen.begin(), seen.end(), a.session.instance) == seen.end()) seen.push_back(a.session.instance);
    return seen.size();
}

} // namespace

// A host that makes up hundreds of sessions per request gets a few sessions and a few answers per retry
// interval through to the handler; answers still queued when the search ends are dropped with it.
TEST(PeerSessionHostile, AHostInventingSessionsIsCappedPerSearch)
{
    InventingHost fake(300);
    // The handler below blocks until released, which the end of the test does whatever happened.
    std::atomic<bool> release{false}, blocked{false};
    struct ReleaseAtTheEnd {
        std::atomic<bool>& release;
        ~ReleaseAtTheEnd() { release = true; }
    };
    TestPeer finder("chercheur");
    const ReleaseAtTheEnd releaseAtTheEnd{release};
    AsyncHandle h = 0;
    ASSERT_EQ(finder.s.enumHosts(fake.at(), kApp, h), result::Ok);
    // Each request costs the stand-in and the finder hundreds of answers: a sanitized build's share of a
    // processor on a busy machine (load 600 seen) makes a few of them heavy work.
    constexpr int kSlowWaitMs = testsupport::kHeavyWorkMs;
    ASSERT_TRUE(testsupport::waitUntil([&] { return fake.requests() >= 6; }, kSlowWaitMs)) << "the finder stopped asking";
    ASSERT_EQ(finder.s.cancelAsyncOperation(h), result::Ok);
    ASSERT_TRUE(finder.rec.waitCount(EventKind::AsyncOpComplete, 1));
    const int requests = fake.requests();
    auto answers = finder.rec.of(EventKind::EnumHostsResponse);
    std::printf("%d answers sent over %d requests, %zu reached the handler\n", fake.answersSent(), requests,
                answers.size());
    EXPECT_EQ(distinctInstances(answers), detail::kMaxEnumInstancesPerHost);
    EXPECT_GE(answers.size(), detail::kMaxEnumInstancesPerHost);
    EXPECT_LE(answers.size(), size_t(detail::kMaxEnumAnswersPerInterval) * size_t(requests + 2));

    // A handler that blocks on the first answer of a new search while answers pile up: cancelling the
    // search drops the pile, so the handler sees that one answer, then the end.
    finder.rec.extra = [&](SessionEvent& e) {
        if (e.kind != EventKind::EnumHostsResponse || blocked.exchange(true)) return;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    const size_t before = finder.rec.count(EventKind::EnumHostsResponse);
    AsyncHandle h2 = 0;
    ASSERT_EQ(finder.s.enumHosts(fake.at(), kApp, h2), result::Ok);
    const int start = fake.requests();
    ASSERT_TRUE(testsupport::waitUntil([&] { return blocked && fake.requests() >= start + 2; }, kSlowWaitMs)) << "the second search stalled";
    ASSERT_EQ(finder.s.cancelAsyncOperation(h2), result::Ok);
    // The network thread takes commands in order: a search asked for after the cancel reaches a silent socket
    // once the cancel is done.
    RawSocket witness;
    AsyncHandle h3 = 0;
    ASSERT_EQ(finder.s.enumHosts("127.0.0.1:" + std::to_string(witness.port()), kApp, h3), result::Ok);
    ASSERT_FALSE(witness.receive(testsupport::kGenerousWaitMs).empty()) << "the search after the cancel never started";
    ASSERT_EQ(finder.s.cancelAsyncOperation(h3), result::Ok);
    release = true;
    ASSERT_TRUE(finder.rec.waitCount(EventKind::AsyncOpComplete, 3));
    EXPECT_EQ(finder.rec.count(EventKind::EnumHostsResponse), before + 1);
}


// One socket holding a valid cookie floods the host with connection requests under new connect ids, about
// 1,000 a second: it holds its share of slots, and a real peer joining meanwhile gets in. The slots it is
// given are counted from the host's answers: a half-open slot is held 2 s before it is let go, so in T
// seconds a source holding its share gets slots for no more than that share once per 2 s (a busy machine
// only lengthens T), where the flood would otherwise take every slot in its first tenth of a second.
TEST(PeerSessionHostile, OneCookieHolderFloodingConnectsLeavesRoomForARealJoin)
{
    TestPeer host("hote");
    ASSERT_TRUE(host.hostSession("nu"));
    const uint16_t port = host.s.listenPort();
    RawSocket flooder;
    std::mt19937 rng(11);
    const uint32_t firstId = uint32_t(rng());
    flooder.sendTo(port, enetConnectRequest(firstId, wire::kConnectMagic));
    uint32_t cookie = 0;
    ASSERT_TRUE(flooder.awaitCookie(firstId, cookie)) << "the host never sent its cookie";

    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::set<uint32_t> slots;
    const auto floodStart = std::chrono::steady_clock::now();
    auto lastSlot = floodStart;
    std::thread flood([&] {
        std::mt19937 ids(13);
        while (!stop && sent < 10000) {
            flooder.sendTo(port, enetConnectRequest(uint32_t(ids()), cookie));
            ++sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            for (auto d = flooder.receive(0); !d.empty(); d = flooder.receive(0)) {
                const size_t before = slots.size();
                noteVerifiedConnects(d, slots);
                if (slots.size() > before) lastSlot = std::chrono::steady_clock::now();
            }
        }
    });
    // Long enough for the flood to have asked for every slot the host has, many times over.
    while (sent < 300) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    TestPeer real("vrai");
    const auto t0 = std::chrono::steady_clock::now();
    const int32_t joined = real.join(host);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    const int during = sent;
    stop = true;
    flood.join();
    std::printf("join under a one-socket flood: %lld ms, %d requests sent by then\n", static_cast<long long>(ms), during);
    const auto heldFor = std::chrono::duration_cast<std::chrono::milliseconds>(lastSlot - floodStart).count();
    const size_t share = detail::kMaxPendingConnectsPerAddress * size_t(2 + heldFor / detail::kHalfOpenMs);
    std::printf("the flood was given %zu slots over %lld ms\n", slots.size(), static_cast<long long>(heldFor));
    EXPECT_LE(slots.size(), share) << "slots given to one source over " << heldFor << " ms";
    EXPECT_EQ(joined, result::Ok);
    EXPECT_TRUE(host.rec.waitCount(EventKind::CreatePlayer, 2));
    EXPECT_EQ(host.rec.count(EventKind::IndicateConnect), 1u);
}
