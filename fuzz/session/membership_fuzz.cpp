// Drives the membership state machine (joins, member lists, departures, migration) with a sequence of
// events read from the bytes: packets from fake peers, connects, disconnects, handler answers and timers.
// No datagram leaves the process: the ENet host's socket is closed before any peer is used.
#include "platform/core/byte_reader.h"
#include "platform/session/session_crypto.h"
#include "platform/session/session_runtime.h"

#include <enet/enet.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace session;
using namespace session::detail;

namespace {

constexpr uint16_t kHostPort = 2302;

// What one step of the program does; the first byte of each step picks it (modulo the count).
enum Op : uint8_t { Packet, Connect, Disconnect, Dispatch, Timers, LocalSend, Raw, Terminate, OpCount };

Guid application()
{
    Guid g;
    for (size_t i = 0; i < g.bytes.size(); ++i) g.bytes[i] = uint8_t(0xa0 + i);
    return g;
}

ENetHost* silentHost()
{
    static ENetHost* host = [] {
        enet_initialize();
        ENetHost* h = enet_host_create(nullptr, kEnetPeers, 2, 0, 0);
        if (!h) std::abort();
        // Sends fail on a closed socket: the state machine runs exactly as with a network, minus the network.
        enet_socket_destroy(h->socket);
        h->socket = ENET_SOCKET_NULL;
        return h;
    }();
    for (size_t i = 0; i < host->peerCount; ++i) enet_peer_reset(&host->peers[i]);
    return host;
}

ENetAddress loopback(uint16_t port)
{
    ENetAddress a{};
    a.host = 0x0100007f;
    a.port = port;
    return a;
}

void fail(const char* what, int line)
{
    std::fprintf(stderr, "membership invariant broken (line %d): %s\n", line, what);
    std::abort();
}
#define check(cond) ((cond) ? void() : fail(#cond, __LINE__))

// The queries' snapshot must tell what the network thread holds, and a joined member always knows itself
// and its host.
void checkInvariants(Runtime& rt)
{
    check(rt.members.size() <= wire::kMaxMembers);
    std::lock_guard lk(rt.snapMu);
    check(rt.snap.players.size() == rt.members.size());
    for (auto& [id, m] : rt.members) {
        auto s = rt.snap.players.find(id);
        check(s != rt.snap.players.end() && s->second.name == m.name && s->second.isLocal == m.local &&
              s->second.isHost == (id == rt.hostId));
    }
    check(rt.snap.localId == rt.localId && rt.snap.hostId == rt.hostId);
    bool joined = rt.role == Role::Host || rt.role == Role::Member || rt.role == Role::Migrating;
    check(rt.snap.joined == joined && rt.snap.inSession == (rt.role != Role::Idle));
    if (!joined) return;
    size_t locals = 0;
    for (auto& [id, m] : rt.members) locals += m.local;
    auto self = rt.members.find(rt.localId);
    check(locals == 1 && self != rt.members.end() && self->second.local && rt.members.count(rt.hostId));
}

// The handler's side: events are taken in order; a join is let in or refused as the bytes say, and its
// answer comes back as a command, run here as the network thread would.
void dispatch(Runtime& rt, bool accept)
{
    std::deque<DispatchItem> items;
    {
        std::lock_guard lk(rt.evMu);
        items.swap(rt.events);
    }
    for (auto& it : items) {
        if (it.event.kind == EventKind::IndicateConnect) {
            it.event.result = accept ? result::Ok : result::HostRejected;
            it.event.replyData.assign(accept ? 16 : 0, 'r');
        }
        if (it.after) it.after(it.event);
    }
    std::vector<std::function<void()>> cmds;
    {
        std::lock_guard lk(rt.cmdMu);
        cmds.swap(rt.cmds);
    }
    for (auto& c : cmds) c();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ByteReader in(data, size);
    auto rt = std::make_unique<Runtime>();
    rt->enet = silentHost();
    rt->port = kHostPort;
    uint8_t mode = in.u8();
    SessionDesc desc;
    desc.application = application();
    desc.name = "salon";
    desc.maxPlayers = in.u8() % 8;
    desc.migrateHost = !(mode & 2);
    if (mode & 4) desc.password = "secret";
    if (mode & 1) {
        desc.instance = Guid{};
        rt->cmdConnect(desc, loopback(kHostPort), "joueur", 7);
    } else {
        rt->cmdHost(desc, "hote", 1);
    }
    checkInvariants(*rt);

    while (in.ok() && in.left() > 0) {
        uint8_t op = in.u8() % OpCount;
        ENetPeer* peer = &rt->enet->peers[in.u8() % rt->enet->peerCount];
        switch (op) {
        case Packet: {
            uint8_t channel = in.u8() & 1;
            size_t len = in.u16();
            if (len > in.left()) len = in.left();
            const uint8_t* bytes = in.here();
            in.skip(len);
            if (peer->state != ENET_PEER_STATE_DISCONNECTED) rt->onPacket(peer, channel, bytes, len);
            break;
        }
        case Connect: {
            uint8_t how = in.u8();
            if (how & 1) {  // our own connection (to the host, or to a successor) is through
                if (rt->hostPeer && rt->hostPeer->state == ENET_PEER_STATE_CONNECTING) {
                    rt->hostPeer->state = ENET_PEER_STATE_CONNECTED;
                    rt->onConnect(rt->hostPeer, 0);
                }
                break;
            }
            ENetAddress from = loopback(uint16_t(40000 + in.u8()));
            ENetPeer* p = enet_host_connect(rt->enet, &from, 2, 0);
            if (!p) break;
            p->state = ENET_PEER_STATE_CONNECTED;
            uint32_t cookie = (how & 2) ? in.u32() : rt->gate.cookieFor(from, nowMs());
            rt->onConnect(p, cookie);
            break;
        }
        case Disconnect: {
            uint32_t reason = in.u8() % 4;
            if (peer->state == ENET_PEER_STATE_DISCONNECTED) break;
            rt->onDisconnect(peer, reason);
            enet_peer_reset(peer);  // as ENet does once the event is given out
            break;
        }
        case Dispatch:
            dispatch(*rt, !(in.u8() & 1));
            break;
        case Timers:
            rt->timers();
            break;
        case LocalSend: {
            PlayerId target = in.u8();
            uint32_t flags = in.u8();
            rt->cmdSend(target, flags, std::vector<uint8_t>(in.u8(), 'd'));
            break;
        }
        case Raw: {
            size_t len = std::min<size_t>(in.u16(), in.left());
            const uint8_t* bytes = in.here();
            in.skip(len);
            rt->onRaw(loopback(50000), bytes, len);
            break;
        }
        case Terminate:
            rt->cmdTerminate();
            break;
        }
        checkInvariants(*rt);
    }
    dispatch(*rt, true);
    checkInvariants(*rt);
    rt->enet = nullptr;
    return 0;
}

// ---- seeds: short programs that reach each state (joined, hosting with members, migrating, rejoined) ----
namespace {

struct Program {
    std::vector<uint8_t> bytes;
    explicit Program(uint8_t mode, uint8_t maxPlayers = 0) : bytes{mode, maxPlayers} {}
    Program& op(Op o, uint8_t peer, std::initializer_list<uint8_t> args = {})
    {
        bytes.push_back(o);
        bytes.push_back(peer);
        bytes.insert(bytes.end(), args);
        return *this;
    }
    Program& packet(uint8_t peer, const wire::Message& m)
    {
        auto b = wire::encode(m);
        op(Packet, peer, {0, uint8_t(b.size()), uint8_t(b.size() >> 8)});
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
};

Guid instance()
{
    Guid g = application();
    g.bytes[0] = 0x11;
    return g;
}

wire::MemberRecord memberRecord(PlayerId id, const char* name, uint8_t tokenByte)
{
    wire::Token t;
    t.fill(tokenByte);
    return {id, 0x0100007f, uint16_t(2302 + id), crypto::sha256(t.data(), t.size()), name};
}

wire::Welcome welcome(PlayerId you, PlayerId host, bool rejoin, std::vector<wire::MemberRecord> members)
{
    wire::Welcome w;
    w.you = you;
    w.host = host;
    w.nextId = 9;
    w.rejoin = rejoin;
    w.sessionName = "salon";
    w.applicationData.assign(100, 'a');
    w.members = std::move(members);
    return w;
}

} // namespace

extern "C" std::vector<std::vector<uint8_t>> vtFuzzSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    const auto three = std::vector{memberRecord(1, "hote", 1), memberRecord(2, "bob", 2), memberRecord(3, "joueur", 3)};

    // Joining member: challenge, welcome, a newcomer, a departure, relayed data, round trips, the end.
    Program join(1);
    join.op(Connect, 0, {1})
        .packet(0, wire::Challenge{application(), instance(), {}})
        .packet(0, welcome(3, 1, false, three))
        .packet(0, wire::PlayerAdded{memberRecord(4, "dan", 4)})
        .packet(0, wire::PlayerRemoved{2})
        .packet(0, wire::Relay{4, {1, 2, 3}})
        .packet(0, wire::RttTable{{{1, 10}, {4, 30}}})
        .op(Dispatch, 0, {0})
        .packet(0, wire::Terminate{});
    seeds.push_back(join.bytes);

    // The host goes away: migration to the lowest id, reached, then the successor's rejoin welcome.
    Program migrate(1);
    migrate.op(Connect, 0, {1})
        .packet(0, wire::Challenge{application(), instance(), {}})
        .packet(0, welcome(3, 1, false, three))
        .op(Disconnect, 0, {0})
        .op(Connect, 0, {1})
        .packet(1, welcome(3, 2, true, {memberRecord(2, "bob", 2), memberRecord(3, "joueur", 3)}))
        .op(LocalSend, 0, {0, 1, 8})
        .op(Dispatch, 0, {0});
    seeds.push_back(migrate.bytes);

    // Our member is the successor: the host leaves and the others come back to us.
    Program takeOver(1);
    takeOver.op(Connect, 0, {1})
        .packet(0, wire::Challenge{application(), instance(), {}})
        .packet(0, welcome(2, 1, false, three))
        .op(Disconnect, 0, {0})
        .op(Connect, 0, {0, 3})
        .packet(0, wire::Rejoin{application(), instance(), 3, 1, [] {
                                    wire::Token t;
                                    t.fill(3);
                                    return t;
                                }()})
        .op(Timers, 0);
    seeds.push_back(takeOver.bytes);

    // Found by fuzzing: a welcome naming us as its host; the later loss of that "host" took the local
    // member with it.
    Program selfHost(1);
    selfHost.op(Connect, 0, {1})
        .packet(0, wire::Challenge{application(), instance(), {}})
        .packet(0, welcome(1, 1, false, {memberRecord(1, "joueur", 1), memberRecord(3, "bob", 3)}))
        .op(Disconnect, 0, {0});
    seeds.push_back(selfHost.bytes);

    // Hosting: two joiners (one let in, one refused), data from a member, one leaves, a full session.
    Program host(0, 3);
    host.op(Connect, 0, {0, 1})
        .packet(0, wire::Join{application(), Guid{}, {}, {}, "bob"})
        .op(Connect, 0, {0, 2})
        .packet(1, wire::Join{application(), Guid{}, {}, {}, "carl"})
        .op(Dispatch, 0, {0})
        .packet(0, wire::Data{0, 1, {5, 6}})
        .op(Connect, 0, {0, 3})
        .packet(2, wire::Join{application(), Guid{}, {}, {}, "dan"})
        .op(Dispatch, 0, {1})
        .op(Disconnect, 0, {1})
        .op(LocalSend, 0, {0, 1, 4})
        .op(Terminate, 0);
    seeds.push_back(host.bytes);
    return seeds;
}
