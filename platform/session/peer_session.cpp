// PeerSession: the network thread that owns ENet (star through the host, relays, migration) and the
// dispatch thread that runs the event handler.
#include "platform/session/peer_session.h"

#include "platform/session/session_crypto.h"
#include "platform/session/session_wire.h"

#include <enet/enet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace session {

// ---------------------------------------------------------------------------------------------------
// Guid

bool Guid::isNull() const
{
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

std::optional<Guid> Guid::parse(std::string_view t)
{
    if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
    if (t.size() != 36) return std::nullopt;
    Guid g;
    size_t k = 0;
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (t[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        int hi = hex(t[i]), lo = hex(t[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        g.bytes[k++] = uint8_t(hi * 16 + lo);
        i += 2;
    }
    return g;
}

std::string Guid::toString() const
{
    char buf[40];
    const auto& b = bytes;
    std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return buf;
}

Guid Guid::random()
{
    Guid g;
    crypto::randomBytes(g.bytes.data(), g.bytes.size());
    g.bytes[6] = uint8_t((g.bytes[6] & 0x0F) | 0x40);  // version 4
    g.bytes[8] = uint8_t((g.bytes[8] & 0x3F) | 0x80);
    return g;
}

namespace {

uint64_t nowMs()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

constexpr uint8_t kReliableChannel = 0;
constexpr uint8_t kUnreliableChannel = 1;
constexpr size_t kEnetPeers = 64;
constexpr uint32_t kReasonLeave = 1, kReasonTerminate = 2, kReasonRefused = 3;
constexpr size_t kMaxPendingSends = 4096;
constexpr uint32_t kRttTableIntervalMs = 1000;

std::once_flag g_enetOnce;

std::string addressText(const ENetAddress& a)
{
    char ip[64] = "?";
    enet_address_get_host_ip(&a, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(a.port);
}

// Splits "host[:port]" and resolves it (IPv4); an empty host means the local broadcast address.
int32_t resolve(const std::string& text, uint16_t defaultPort, bool allowBroadcast, ENetAddress& out, bool& broadcast)
{
    std::string hostPart = text;
    uint16_t port = defaultPort;
    auto colon = text.rfind(':');
    if (colon != std::string::npos) {
        hostPart = text.substr(0, colon);
        std::string p = text.substr(colon + 1);
        if (p.empty() || p.size() > 5 || !std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return result::InvalidHostAddress;
        unsigned long v = std::stoul(p);
        if (v == 0 || v > 65535) return result::InvalidHostAddress;
        port = uint16_t(v);
    }
    out.port = port;
    broadcast = hostPart.empty();
    if (broadcast) {
        if (!allowBroadcast) return result::InvalidHostAddress;
        out.host = ENET_HOST_BROADCAST;
        return result::Ok;
    }
    if (enet_address_set_host(&out, hostPart.c_str()) != 0) return result::PlayerNotReachable;
    return result::Ok;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Runtime: everything that lives from initialize() to close().

namespace {

struct DispatchItem {
    SessionEvent event;
    bool droppable = false;                        // an unreliable message: may go when the queue is full
    std::function<void(SessionEvent&)> after;      // runs on the dispatch thread after the handler
    bool stop = false;
};

struct Member {
    PlayerId id = 0;
    std::string name;
    uint32_t ip = 0;
    uint16_t port = 0;
    wire::Digest tokenHash{};
    ENetPeer* peer = nullptr;     // host side: the member's connection
    bool local = false;
    bool awaitingRejoin = false;  // new host: waiting for this member to come back
    uint64_t rejoinDeadline = 0;
    uint32_t hostRtt = 0;         // member side: the host's round trip to this member
};

enum class LinkKind { Incoming, AwaitingHandler, MemberLink, HostLink, RejoinLink, Closing };

struct Link {
    LinkKind kind = LinkKind::Incoming;
    PlayerId member = 0;
    wire::Nonce nonce{};
    uint64_t deadline = 0;
    uint32_t pendingId = 0;
    wire::Join join;
    bool established = false;
};

enum class Role { Idle, Connecting, Member, Migrating, Host };

struct EnumOp {
    ENetAddress target{};
    bool broadcast = false;
    Guid application;
    uint32_t token = 0;
    uint64_t nextSend = 0;
};

struct Snapshot {
    std::map<PlayerId, PlayerInfo> players;
    std::map<PlayerId, uint32_t> rtt;
    PlayerId localId = 0, hostId = 0;
    bool inSession = false;  // hosting, joined, or joining
    bool joined = false;     // hosting or joined: sends allowed
};

} // namespace

struct Runtime {
    Options opt;
    EventHandler handler;

    ENetHost* enet = nullptr;
    uint16_t port = 0;
    int wakeFd = -1;

    std::thread netThread, dispatchThread;
    std::atomic<std::thread::id> dispatchId{};

    std::mutex cmdMu;
    std::vector<std::function<void()>> cmds;
    bool netStop = false;  // under cmdMu

    std::mutex evMu;
    std::condition_variable evCv;
    std::deque<DispatchItem> events;

    mutable std::mutex snapMu;
    Snapshot snap;

    std::atomic<uint32_t> nextHandle{1};

    // ---- network thread only ----
    Role role = Role::Idle;
    Guid application, instance;
    std::string sessionName, localName;
    uint32_t maxPlayers = 0;
    bool passwordRequired = false, migrateHost = true;
    std::vector<uint8_t> appData;
    wire::Digest key{};
    std::string connectPassword;
    wire::Token myToken{};
    PlayerId localId = 0, hostId = 0, nextId = 0;
    std::map<PlayerId, Member> members;
    std::unordered_map<ENetPeer*, Link> links;
    ENetPeer* hostPeer = nullptr;
    AsyncHandle connectHandle = 0;
    uint64_t connectDeadline = 0;
    Guid connectInstance;
    std::deque<wire::Data> pendingSends;
    std::map<AsyncHandle, EnumOp> enums;
    uint32_t nextPendingId = 1;
    uint64_t nextRttTable = 0, nextSnapRtt = 0;

    // ---- dispatch thread only ----
    std::map<PlayerId, void*> contexts;

    // ------------------------------------------------------------------------------------------------
    int32_t start()
    {
        std::call_once(g_enetOnce, [] { enet_initialize(); });
        wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeFd < 0) return result::Generic;
        ENetAddress addr{};
        if (enet_address_set_host_ip(&addr, opt.bindAddress.c_str()) != 0) addr.host = ENET_HOST_ANY;
        for (uint16_t p : {opt.port, uint16_t(0)}) {
            addr.port = p;
            enet = enet_host_create(&addr, kEnetPeers, 2, 0, 0);
            if (enet || p == 0) break;
        }
        if (!enet) {
            ::close(wakeFd);
            wakeFd = -1;
            return result::Generic;
        }
        enet->maximumPacketSize = wire::kMaxPayload + 64;
        enet->maximumWaitingData = 4 * 1024 * 1024;
        enet->intercept = &Runtime::interceptThunk;
        if (opt.allowBroadcast) enet_socket_set_option(enet->socket, ENET_SOCKOPT_BROADCAST, 1);
        ENetAddress bound{};
        if (enet_socket_get_address(enet->socket, &bound) == 0) port = bound.port;
        netThread = std::thread([this] { netLoop(); });
        dispatchThread = std::thread([this] { dispatchLoop(); });
        return result::Ok;
    }

    // Runs the shutdown on the network thread and joins both threads. Not from the dispatch thread.
    void stop()
    {
        {
            std::lock_guard lk(cmdMu);
            netStop = true;
        }
        wake();
        if (netThread.joinable()) netThread.join();
        {
            std::lock_guard lk(evMu);
            DispatchItem s;
            s.stop = true;
            events.push_back(std::move(s));
        }
        evCv.notify_all();
        if (dispatchThread.joinable()) dispatchThread.join();
        if (enet) enet_host_destroy(enet);
        enet = nullptr;
        if (wakeFd >= 0) ::close(wakeFd);
        wakeFd = -1;
    }

    void wake()
    {
        uint64_t one = 1;
        if (wakeFd >= 0) [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
    }

    void post(std::function<void()> f)
    {
        {
            std::lock_guard lk(cmdMu);
            if (netStop) return;
            cmds.push_back(std::move(f));
        }
        wake();
    }

    // ------------------------------------------------------------------------------------------------
    // Dispatch

    void emit(SessionEvent ev, std::function<void(SessionEvent&)> after = {}, bool droppable = false)
    {
        {
            std::lock_guard lk(evMu);
            if (droppable && events.size() >= opt.maxQueuedEvents) return;
            DispatchItem it;
            it.event = std::move(ev);
            it.after = std::move(after);
            it.droppable = droppable;
            events.push_back(std::move(it));
        }
        evCv.notify_one();
    }

    void dispatchLoop()
    {
        dispatchId = std::this_thread::get_id();
        for (;;) {
            DispatchItem it;
            {
                std::unique_lock lk(evMu);
                evCv.wait(lk, [&] { return !events.empty(); });
                it = std::move(events.front());
                events.pop_front();
            }
            if (it.stop) break;
            SessionEvent& ev = it.event;
            switch (ev.kind) {
            case EventKind::Receive: {
                auto c = contexts.find(ev.player);
                if (c == contexts.end()) continue;  // not (or no longer) a member here
                ev.playerContext = c->second;
                break;
            }
            case EventKind::DestroyPlayer: {
                auto c = contexts.find(ev.player);
                if (c == contexts.end()) continue;
                ev.playerContext = c->second;
                break;
            }
            case EventKind::CreatePlayer:
                if (contexts.count(ev.player)) continue;
                break;
            default:
                break;
            }
            try {
                if (handler) handler(ev);
            } catch (...) {
                // A throwing handler must not take the session down with it.
            }
            if (ev.kind == EventKind::CreatePlayer) contexts[ev.player] = ev.playerContext;
            if (ev.kind == EventKind::DestroyPlayer) contexts.erase(ev.player);
            if (it.after) it.after(ev);
        }
        dispatchId = std::thread::id{};
    }

    // ------------------------------------------------------------------------------------------------
    // Network loop

    static thread_local Runtime* tlsCurrent;

    void netLoop()
    {
        tlsCurrent = this;
        for (;;) {
            pollfd fds[2] = {{enet->socket, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            ::poll(fds, 2, 10);
            if (fds[1].revents & POLLIN) {
                uint64_t v;
                [[maybe_unused]] auto n = ::read(wakeFd, &v, sizeof v);
            }
            std::vector<std::function<void()>> todo;
            bool stopNow;
            {
                std::lock_guard lk(cmdMu);
                todo.swap(cmds);
                stopNow = netStop;
            }
            for (auto& f : todo) f();
            serviceEnet();
            if (stopNow) {
                shutdownNet();
                break;
            }
            timers();
            enet_host_flush(enet);
        }
        tlsCurrent = nullptr;
    }

    void serviceEnet()
    {
        ENetEvent ev;
        for (int guard = 0; guard < 10000; ++guard) {
            int r = enet_host_service(enet, &ev, 0);
            if (r <= 0) break;
            switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT: onConnect(ev.peer, ev.data); break;
            case ENET_EVENT_TYPE_RECEIVE:
                onPacket(ev.peer, ev.channelID, ev.packet->data, ev.packet->dataLength);
                enet_packet_destroy(ev.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT: onDisconnect(ev.peer, ev.data); break;
            default: break;
            }
        }
    }

    void configurePeer(ENetPeer* p)
    {
        enet_peer_timeout(p, 0, opt.timeoutMs, opt.timeoutMs);
        enet_peer_ping_interval(p, opt.pingIntervalMs);
    }

    // Once connected (the handshake checks the throttle settings): ENet would otherwise start dropping
    // unreliable packets at the sender whenever round trips wobble, as on any busy machine; game state is
    // a few kB/s, so keep every packet.
    static void keepUnreliablePackets(ENetPeer* p) { p->packetThrottleDeceleration = 0; }

    void sendMsg(ENetPeer* p, const wire::Message& m, uint8_t channel = kReliableChannel)
    {
        if (!p) return;
        auto bytes = wire::encode(m);
        ENetPacket* pk = enet_packet_create(bytes.data(), bytes.size(),
                                            channel == kReliableChannel ? ENET_PACKET_FLAG_RELIABLE : 0);
        if (pk && enet_peer_send(p, channel, pk) != 0) enet_packet_destroy(pk);
    }

    void dropLink(ENetPeer* p, uint32_t reason, bool now)
    {
        if (!p) return;
        if (now) {
            enet_peer_disconnect_now(p, reason);
            links.erase(p);
        } else {
            links[p].kind = LinkKind::Closing;
            enet_peer_disconnect_later(p, reason);
        }
    }

    // ---- snapshot for the query calls ----
    void publish()
    {
        std::lock_guard lk(snapMu);
        snap.players.clear();
        for (auto& [id, m] : members) snap.players[id] = PlayerInfo{id, m.name, m.local, id == hostId};
        snap.localId = localId;
        snap.hostId = hostId;
        snap.inSession = role != Role::Idle;
        snap.joined = role == Role::Host || role == Role::Member || role == Role::Migrating;
        refreshRtt();
    }

    void refreshRtt()  // snapMu held
    {
        snap.rtt.clear();
        uint32_t toHost = hostPeer ? hostPeer->roundTripTime : 0;
        for (auto& [id, m] : members) {
            if (m.local) snap.rtt[id] = 0;
            else if (role == Role::Host) snap.rtt[id] = m.peer ? m.peer->roundTripTime : 0;
            else if (id == hostId) snap.rtt[id] = toHost;
            else snap.rtt[id] = toHost + m.hostRtt;
        }
    }

    // ---- events to the handler ----
    void emitCreate(const Member& m)
    {
        SessionEvent ev;
        ev.kind = EventKind::CreatePlayer;
        ev.player = m.id;
        ev.name = m.name;
        ev.isLocal = m.local;
        emit(std::move(ev));
    }

    void emitDestroy(PlayerId id, const std::string& name)
    {
        SessionEvent ev;
        ev.kind = EventKind::DestroyPlayer;
        ev.player = id;
        ev.name = name;
        emit(std::move(ev));
    }

    void emitReceive(PlayerId from, std::vector<uint8_t> data, bool reliable)
    {
        SessionEvent ev;
        ev.kind = EventKind::Receive;
        ev.player = from;
        ev.data = std::move(data);
        emit(std::move(ev), {}, !reliable);
    }

    void emitConnectComplete(int32_t res, std::vector<uint8_t> reply = {})
    {
        SessionEvent ev;
        ev.kind = EventKind::ConnectComplete;
        ev.handle = connectHandle;
        ev.result = res;
        ev.data = std::move(reply);
        emit(std::move(ev));
        connectHandle = 0;
    }

    // Every member leaves the handler's view: others in id order, the local one last. The state is
    // reset first, so queries made from those events already see the session gone.
    void endSession(bool terminated, int32_t res)
    {
        std::vector<std::pair<PlayerId, std::string>> gone;
        for (auto& [id, m] : members)
            if (!m.local) gone.emplace_back(id, m.name);
        for (auto& [id, m] : members)
            if (m.local) gone.emplace_back(id, m.name);
        resetSession();
        if (terminated) {
            SessionEvent ev;
            ev.kind = EventKind::TerminateSession;
            ev.result = res;
            emit(std::move(ev));
        }
        for (auto& [id, name] : gone) emitDestroy(id, name);
    }

    void resetSession()
    {
        role = Role::Idle;
        localId = hostId = nextId = 0;
        hostPeer = nullptr;
        pendingSends.clear();
        members.clear();
        instance = Guid{};
        publish();
    }

    // ---- API commands (network thread) ----
    void cmdHost(SessionDesc d, std::string name, PlayerId firstId)
    {
        role = Role::Host;
        application = d.application;
        instance = Guid::random();
        sessionName = d.name;
        maxPlayers = d.maxPlayers;
        passwordRequired = !d.password.empty();
        migrateHost = d.migrateHost;
        appData = d.applicationData;
        key = crypto::sessionKey(d.password, instance);
        localName = name;
        localId = hostId = firstId;
        nextId = firstId + 1;
        crypto::randomBytes(myToken.data(), myToken.size());
        Member me;
        me.id = localId;
        me.name = name;
        me.local = true;
        me.port = port;
        me.tokenHash = crypto::sha256(myToken.data(), myToken.size());
        members[me.id] = me;
        publish();
        emitCreate(me);
    }

    void cmdConnect(SessionDesc d, ENetAddress target, std::string name, AsyncHandle handle)
    {
        connectHandle = handle;
        if (role != Role::Idle) {
            emitConnectComplete(result::AlreadyInSession);
            return;
        }
        ENetPeer* p = enet_host_connect(enet, &target, 2, wire::kConnectMagic);
        if (!p) {
            emitConnectComplete(result::OutOfMemory);
            return;
        }
        configurePeer(p);
        role = Role::Connecting;
        application = d.application;
        connectInstance = d.instance;
        connectPassword = d.password;
        localName = name;
        hostPeer = p;
        connectDeadline = nowMs() + opt.timeoutMs;
        crypto::randomBytes(myToken.data(), myToken.size());
        Link l;
        l.kind = LinkKind::HostLink;
        links[p] = l;
        publish();
    }

    void cmdSend(PlayerId target, uint32_t flags, std::vector<uint8_t> data)
    {
        bool reliable = flags & send::Guaranteed;
        bool loop = target == kAllPlayers && !(flags & send::NoLoopback);
        if (role != Role::Host && role != Role::Member && role != Role::Migrating) return;
        if (target == localId) {
            emitReceive(localId, std::move(data), reliable);
            return;
        }
        if (target != kAllPlayers && !members.count(target)) return;
        if (role == Role::Host) {
            relay(localId, target, reliable, data);
        } else if (role == Role::Member) {
            sendMsg(hostPeer, wire::Data{target, uint8_t(flags & 0xFF), data},
                    reliable ? kReliableChannel : kUnreliableChannel);
        } else if (reliable && pendingSends.size() < kMaxPendingSends) {
            pendingSends.push_back(wire::Data{target, uint8_t(flags & 0xFF), data});
        }
        if (loop) emitReceive(localId, std::move(data), reliable);
    }

    // Host: deliver a member's (or its own) message to its target(s), never back to the sender.
    void relay(PlayerId from, PlayerId target, bool reliable, const std::vector<uint8_t>& data)
    {
        auto bytes = wire::encode(wire::Relay{from, data});
        uint8_t ch = reliable ? kReliableChannel : kUnreliableChannel;
        ENetPacket* pk = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        if (!pk) return;
        for (auto& [id, m] : members) {
            if (m.local || id == from || !m.peer || m.awaitingRejoin) continue;
            if (target != kAllPlayers && target != id) continue;
            enet_peer_send(m.peer, ch, pk);
        }
        if (pk->referenceCount == 0) enet_packet_destroy(pk);
        if (from != localId && (target == kAllPlayers || target == localId)) emitReceive(from, data, reliable);
    }

    void cmdTerminate()
    {
        if (role != Role::Host) return;
        for (auto& [id, m] : members) {
            if (!m.peer) continue;
            sendMsg(m.peer, wire::Terminate{});
            dropLink(m.peer, kReasonTerminate, false);
        }
        endSession(true, result::Ok);
    }

    void cmdEnum(AsyncHandle h, ENetAddress target, bool broadcast, Guid app)
    {
        EnumOp op;
        op.target = target;
        op.broadcast = broadcast;
        op.application = app;
        op.token = crypto::randomU32();
        op.nextSend = 0;
        enums[h] = op;
    }

    void cmdCancel(AsyncHandle h)
    {
        if (enums.erase(h)) {
            SessionEvent ev;
            ev.kind = EventKind::AsyncOpComplete;
            ev.handle = h;
            ev.result = result::UserCancel;
            emit(std::move(ev));
        } else if (h == connectHandle && role == Role::Connecting) {
            dropLink(hostPeer, kReasonLeave, true);
            resetSession();
            emitConnectComplete(result::UserCancel);
        }
    }

    // ---- ENet events ----
    void onConnect(ENetPeer* p, uint32_t data)
    {
        keepUnreliablePackets(p);
        auto it = links.find(p);
        if (it != links.end()) {  // our own outgoing connection
            it->second.established = true;
            if (it->second.kind == LinkKind::RejoinLink)
                sendMsg(p, wire::Rejoin{application, instance, localId, it->second.member, myToken});
            return;
        }
        if (data != wire::kConnectMagic || role == Role::Idle || role == Role::Connecting || instance.isNull()) {
            enet_peer_disconnect_now(p, kReasonRefused);
            return;
        }
        configurePeer(p);
        Link l;
        l.kind = LinkKind::Incoming;
        l.deadline = nowMs() + opt.timeoutMs;
        crypto::randomBytes(l.nonce.data(), l.nonce.size());
        links[p] = l;
        sendMsg(p, wire::Challenge{application, instance, l.nonce});
    }

    void refuse(ENetPeer* p, int32_t res)
    {
        sendMsg(p, wire::Refuse{res});
        dropLink(p, kReasonRefused, false);
    }

    size_t liveMembers() const { return members.size(); }

    size_t reservedSlots() const
    {
        size_t n = 0;
        for (auto& [p, l] : links)
            if (l.kind == LinkKind::AwaitingHandler) ++n;
        return n;
    }

    void onPacket(ENetPeer* p, uint8_t channel, const uint8_t* bytes, size_t size)
    {
        auto it = links.find(p);
        if (it == links.end()) return;
        wire::Message msg;
        if (wire::decode(bytes, size, msg) != wire::DecodeError::Ok) return;
        Link& l = it->second;
        bool reliable = channel == kReliableChannel;
        if (!reliable && !std::holds_alternative<wire::Data>(msg) && !std::holds_alternative<wire::Relay>(msg) &&
            !std::holds_alternative<wire::RttTable>(msg))
            return;  // control traffic only travels reliably

        switch (l.kind) {
        case LinkKind::Incoming:
            if (auto* j = std::get_if<wire::Join>(&msg)) onJoin(p, l, *j);
            else if (auto* r = std::get_if<wire::Rejoin>(&msg)) onRejoin(p, *r);
            return;
        case LinkKind::MemberLink:
            if (auto* d = std::get_if<wire::Data>(&msg)) {
                if (role == Role::Host && members.count(l.member))
                    relay(l.member, d->target, reliable && (d->flags & send::Guaranteed), d->payload);
            }
            return;
        case LinkKind::HostLink:
        case LinkKind::RejoinLink:
            onFromHost(p, l, msg, reliable);
            return;
        default:
            return;
        }
    }

    void onJoin(ENetPeer* p, Link& l, const wire::Join& j)
    {
        if (role != Role::Host) return refuse(p, result::HostRejected);
        if (!(j.application == application)) return refuse(p, result::InvalidApplication);
        if (!j.instance.isNull() && !(j.instance == instance)) return refuse(p, result::HostRejected);
        if (passwordRequired && !crypto::digestsEqual(j.proof, crypto::joinProof(key, l.nonce, application, instance)))
            return refuse(p, result::InvalidPassword);
        if (maxPlayers && liveMembers() + reservedSlots() >= maxPlayers) return refuse(p, result::SessionFull);
        l.kind = LinkKind::AwaitingHandler;
        l.join = j;
        l.pendingId = nextPendingId++;
        l.deadline = nowMs() + 4ull * opt.timeoutMs;  // the handler may take a while
        uint32_t pendingId = l.pendingId;
        SessionEvent ev;
        ev.kind = EventKind::IndicateConnect;
        ev.name = j.name;
        emit(std::move(ev), [this, pendingId](SessionEvent& done) {
            int32_t res = done.result;
            auto reply = std::move(done.replyData);
            post([this, pendingId, res, reply = std::move(reply)]() mutable { acceptJoin(pendingId, res, std::move(reply)); });
        });
    }

    void acceptJoin(uint32_t pendingId, int32_t res, std::vector<uint8_t> reply)
    {
        auto it = std::find_if(links.begin(), links.end(), [&](auto& kv) {
            return kv.second.kind == LinkKind::AwaitingHandler && kv.second.pendingId == pendingId;
        });
        if (it == links.end()) return;  // the joiner went away meanwhile
        ENetPeer* p = it->first;
        Link& l = it->second;
        if (role != Role::Host) return refuse(p, result::HostRejected);
        if (res < 0) return refuse(p, result::HostRejected);
        if (maxPlayers && liveMembers() >= maxPlayers) return refuse(p, result::SessionFull);
        if (reply.size() > wire::kMaxReply) reply.resize(wire::kMaxReply);
        Member m;
        m.id = nextId++;
        m.name = l.join.name;
        m.ip = p->address.host;
        m.port = p->address.port;
        m.tokenHash = crypto::sha256(l.join.token.data(), l.join.token.size());
        m.peer = p;
        l.kind = LinkKind::MemberLink;
        l.member = m.id;
        members[m.id] = m;
        sendMsg(p, welcome(m.id, false, std::move(reply)));
        for (auto& [id, o] : members)
            if (o.peer && id != m.id && !o.awaitingRejoin) sendMsg(o.peer, wire::PlayerAdded{record(m)});
        publish();
        emitCreate(m);
    }

    wire::MemberRecord record(const Member& m) const { return {m.id, m.ip, m.port, m.tokenHash, m.name}; }

    wire::Welcome welcome(PlayerId you, bool rejoin, std::vector<uint8_t> reply)
    {
        wire::Welcome w;
        w.you = you;
        w.host = localId;
        w.nextId = nextId;
        w.rejoin = rejoin;
        w.sessionName = sessionName;
        w.maxPlayers = maxPlayers;
        w.passwordRequired = passwordRequired;
        w.migrateHost = migrateHost;
        w.applicationData = appData;
        w.reply = std::move(reply);
        for (auto& [id, m] : members) w.members.push_back(record(m));
        return w;
    }

    void onRejoin(ENetPeer* p, const wire::Rejoin& r)
    {
        if (!(r.application == application) || !(r.instance == instance)) return refuse(p, result::HostRejected);
        // A member that noticed the host's loss before us: when we are the one it picked, take over now.
        if (role == Role::Member && r.oldHost == hostId && successorAfter(hostId) == localId) {
            PlayerId old = hostId;
            dropLink(hostPeer, kReasonLeave, true);
            hostPeer = nullptr;
            startMigration(old);
        }
        auto m = members.find(r.id);
        if (role != Role::Host || m == members.end() || m->second.local ||
            !crypto::digestsEqual(m->second.tokenHash, crypto::sha256(r.token.data(), r.token.size())))
            return refuse(p, result::HostRejected);
        if (m->second.peer && m->second.peer != p) dropLink(m->second.peer, kReasonLeave, true);
        m->second.peer = p;
        m->second.awaitingRejoin = false;
        m->second.ip = p->address.host;
        m->second.port = p->address.port;
        Link& l = links[p];
        l.kind = LinkKind::MemberLink;
        l.member = r.id;
        sendMsg(p, welcome(r.id, true, {}));
        publish();
    }

    // Lowest id among the members other than `gone`: every member computes the same one.
    PlayerId successorAfter(PlayerId gone) const
    {
        for (auto& [id, m] : members)
            if (id != gone) return id;
        return 0;
    }

    void onFromHost(ENetPeer* p, Link& l, const wire::Message& msg, bool reliable)
    {
        if (auto* c = std::get_if<wire::Challenge>(&msg)) {
            if (role != Role::Connecting || l.kind != LinkKind::HostLink) return;
            wire::Join j;
            j.application = application;
            j.instance = connectInstance;
            j.proof = crypto::joinProof(crypto::sessionKey(connectPassword, c->instance), c->nonce, application,
                                        c->instance);
            j.token = myToken;
            j.name = localName;
            instance = c->instance;
            sendMsg(p, j);
            // Reached: the host's handler may now take a while to let us in.
            connectDeadline = nowMs() + 4ull * opt.timeoutMs;
            return;
        }
        if (auto* w = std::get_if<wire::Welcome>(&msg)) return onWelcome(p, l, *w);
        if (auto* r = std::get_if<wire::Refuse>(&msg)) {
            if (role == Role::Connecting) {
                dropLink(p, kReasonLeave, true);
                resetSession();
                emitConnectComplete(r->result);
            } else if (role == Role::Migrating && l.kind == LinkKind::RejoinLink) {
                dropLink(p, kReasonLeave, true);
                sessionLost(r->result);
            }
            return;
        }
        if (role != Role::Member || p != hostPeer) return;
        if (auto* a = std::get_if<wire::PlayerAdded>(&msg)) {
            if (members.count(a->member.id)) return;
            Member m;
            m.id = a->member.id;
            m.name = a->member.name;
            m.ip = a->member.ip;
            m.port = a->member.port;
            m.tokenHash = a->member.tokenHash;
            members[m.id] = m;
            nextId = std::max(nextId, m.id + 1);
            publish();
            emitCreate(m);
        } else if (auto* r = std::get_if<wire::PlayerRemoved>(&msg)) {
            auto m = members.find(r->id);
            if (m == members.end() || r->id == hostId) return;
            if (m->second.local) {  // the host dropped us
                dropLink(hostPeer, kReasonLeave, true);
                sessionLost(result::ConnectionLost);
                return;
            }
            std::string name = m->second.name;
            members.erase(m);
            publish();
            emitDestroy(r->id, name);
        } else if (auto* d = std::get_if<wire::Relay>(&msg)) {
            if (d->sender == localId || !members.count(d->sender)) return;
            emitReceive(d->sender, d->payload, reliable);
        } else if (auto* t = std::get_if<wire::RttTable>(&msg)) {
            for (auto& [id, ms] : t->entries) {
                auto m = members.find(id);
                if (m != members.end()) m->second.hostRtt = ms;
            }
        } else if (std::holds_alternative<wire::Terminate>(msg)) {
            links[p].kind = LinkKind::Closing;
            sessionLost(result::Ok);
        }
    }

    void onWelcome(ENetPeer* p, Link& l, const wire::Welcome& w)
    {
        bool fresh = role == Role::Connecting && l.kind == LinkKind::HostLink && !w.rejoin;
        bool back = role == Role::Migrating && l.kind == LinkKind::RejoinLink && w.rejoin && w.you == localId;
        if (!fresh && !back) return;
        auto self = std::find_if(w.members.begin(), w.members.end(), [&](auto& m) { return m.id == w.you; });
        if (self == w.members.end() ||
            std::none_of(w.members.begin(), w.members.end(), [&](auto& m) { return m.id == w.host; })) {
            return;  // a welcome that does not list us or its host is not one we can act on
        }
        sessionName = w.sessionName;
        maxPlayers = w.maxPlayers;
        passwordRequired = w.passwordRequired;
        migrateHost = w.migrateHost;
        appData = w.applicationData;
        hostId = w.host;
        hostPeer = p;
        l.kind = LinkKind::HostLink;
        role = Role::Member;
        PlayerId maxSeen = 0;
        if (fresh) {
            localId = w.you;
            key = crypto::sessionKey(connectPassword, instance);
            members.clear();
            for (auto& r : w.members) {
                Member m;
                m.id = r.id;
                m.name = r.name;
                m.ip = r.ip;
                m.port = r.port;
                m.tokenHash = r.tokenHash;
                m.local = r.id == localId;
                members[m.id] = m;
            }
            // The host knows itself only as a listening port; its address is the one we reached.
            members[hostId].ip = p->address.host;
            members[hostId].port = p->address.port;
            for (auto& [id, m] : members) {
                maxSeen = std::max(maxSeen, id);
                emitCreate(m);
            }
            nextId = std::max(w.nextId, maxSeen + 1);
            publish();
            emitConnectComplete(result::Ok, w.reply);
            return;
        }
        // Back in after a migration: align our member list with the new host's.
        std::map<PlayerId, const wire::MemberRecord*> theirs;
        for (auto& r : w.members) theirs[r.id] = &r;
        for (auto it = members.begin(); it != members.end();) {
            if (!theirs.count(it->first) && !it->second.local) {
                emitDestroy(it->first, it->second.name);
                it = members.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& [id, r] : theirs) {
            if (members.count(id)) {
                members[id].ip = r->ip;
                members[id].port = r->port;
                continue;
            }
            Member m;
            m.id = id;
            m.name = r->name;
            m.ip = r->ip;
            m.port = r->port;
            m.tokenHash = r->tokenHash;
            members[id] = m;
            emitCreate(m);
        }
        members[hostId].ip = p->address.host;
        members[hostId].port = p->address.port;
        nextId = std::max(nextId, w.nextId);
        publish();
        auto queued = std::move(pendingSends);
        pendingSends.clear();
        for (auto& d : queued) sendMsg(hostPeer, d);
    }

    void onDisconnect(ENetPeer* p, uint32_t reason)
    {
        auto it = links.find(p);
        if (it == links.end()) return;
        Link l = it->second;
        links.erase(it);
        switch (l.kind) {
        case LinkKind::MemberLink:
            if (role == Role::Host) removeMember(l.member);
            return;
        case LinkKind::HostLink:
            if (p != hostPeer) return;
            hostPeer = nullptr;
            if (role == Role::Connecting) {
                resetSession();
                emitConnectComplete(l.established ? result::HostRejected : result::NoResponse);
            } else if (role == Role::Member) {
                if (reason == kReasonTerminate) sessionLost(result::Ok);
                else startMigration(hostId);
            }
            return;
        case LinkKind::RejoinLink:
            if (role == Role::Migrating && p == hostPeer) {
                hostPeer = nullptr;
                startMigration(hostId);  // the successor we were reaching is gone too
            }
            return;
        default:
            return;
        }
    }

    void removeMember(PlayerId id)
    {
        auto m = members.find(id);
        if (m == members.end() || m->second.local) return;
        std::string name = m->second.name;
        members.erase(m);
        for (auto& [oid, o] : members)
            if (o.peer && !o.awaitingRejoin) sendMsg(o.peer, wire::PlayerRemoved{id});
        publish();
        emitDestroy(id, name);
    }

    // The host (or the successor we were reaching) is gone: pick the next one, the same on every member.
    void startMigration(PlayerId gone)
    {
        auto g = members.find(gone);
        std::string goneName = g != members.end() ? g->second.name : std::string();
        if (g != members.end()) members.erase(g);
        PlayerId next = successorAfter(0);
        if (!migrateHost || next == 0) {
            emitDestroy(gone, goneName);
            sessionLost(result::ConnectionLost);
            return;
        }
        hostId = next;
        ENetPeer* p = nullptr;
        if (next == localId) {
            role = Role::Host;
            uint64_t deadline = nowMs() + 2ull * opt.timeoutMs;
            for (auto& [id, m] : members) {
                nextId = std::max(nextId, id + 1);
                if (m.local) continue;
                m.peer = nullptr;
                m.awaitingRejoin = true;
                m.rejoinDeadline = deadline;
            }
        } else {
            Member& s = members[next];
            ENetAddress a{};
            a.host = s.ip;
            a.port = s.port;
            p = enet_host_connect(enet, &a, 2, wire::kConnectMagic);
            if (!p) {
                emitDestroy(gone, goneName);
                sessionLost(result::ConnectionLost);
                return;
            }
            configurePeer(p);
            Link l;
            l.kind = LinkKind::RejoinLink;
            l.member = gone;
            l.deadline = nowMs() + opt.timeoutMs;
            links[p] = l;
            hostPeer = p;
            role = Role::Migrating;
        }
        publish();  // queries already tell the new host when the handler hears of it
        SessionEvent ev;
        ev.kind = EventKind::HostMigrate;
        ev.player = next;
        emit(std::move(ev));
        emitDestroy(gone, goneName);
        if (role == Role::Host) {
            auto queued = std::move(pendingSends);
            pendingSends.clear();
            for (auto& d : queued) relay(localId, d.target, true, d.payload);
        }
    }

    // The session ended for us (terminated, refused on rejoin, or nobody left to migrate to).
    void sessionLost(int32_t res)
    {
        if (hostPeer && links.count(hostPeer)) dropLink(hostPeer, kReasonLeave, false);
        endSession(true, res);
    }

    // ---- discovery (raw datagrams on the ENet socket) ----
    static int interceptThunk(ENetHost* host, ENetEvent*)
    {
        Runtime* rt = tlsCurrent;
        if (!rt || !wire::isRawPacket(host->receivedData, host->receivedDataLength)) return 0;
        rt->onRaw(host->receivedAddress, host->receivedData, host->receivedDataLength);
        return 1;
    }

    void onRaw(const ENetAddress& from, const uint8_t* bytes, size_t size)
    {
        wire::RawMessage msg;
        if (wire::decodeRaw(bytes, size, msg) != wire::DecodeError::Ok) return;
        if (auto* q = std::get_if<wire::EnumRequest>(&msg)) {
            if (role != Role::Host || !(q->application == application)) return;
            wire::EnumReply a;
            a.application = application;
            a.instance = instance;
            a.token = q->token;
            a.sentMs = q->sentMs;
            a.maxPlayers = maxPlayers;
            a.currentPlayers = uint32_t(members.size());
            a.passwordRequired = passwordRequired;
            a.migrateHost = migrateHost;
            a.name = sessionName;
            a.applicationData = appData;
            auto out = wire::encodeRaw(a);
            ENetBuffer buf{out.data(), out.size()};
            enet_socket_send(enet->socket, &from, &buf, 1);
            return;
        }
        auto& a = std::get<wire::EnumReply>(msg);
        for (auto& [h, op] : enums) {
            if (op.token != a.token || !(op.application == a.application)) continue;
            if (!op.broadcast && (op.target.host != from.host || op.target.port != from.port)) continue;
            SessionEvent ev;
            ev.kind = EventKind::EnumHostsResponse;
            ev.handle = h;
            ev.session.application = a.application;
            ev.session.instance = a.instance;
            ev.session.name = a.name;
            ev.session.maxPlayers = a.maxPlayers;
            ev.session.currentPlayers = a.currentPlayers;
            ev.session.passwordRequired = a.passwordRequired;
            ev.session.migrateHost = a.migrateHost;
            ev.session.applicationData = a.applicationData;
            ev.senderAddress = addressText(from);
            ev.roundTripMs = uint32_t(nowMs()) - a.sentMs;
            emit(std::move(ev), {}, true);
            return;
        }
    }

    // ---- timers ----
    void timers()
    {
        uint64_t now = nowMs();
        for (auto& [h, op] : enums) {
            if (now < op.nextSend) continue;
            op.nextSend = now + opt.enumRetryMs;
            auto out = wire::encodeRaw(wire::EnumRequest{op.application, op.token, uint32_t(now)});
            ENetBuffer buf{out.data(), out.size()};
            enet_socket_send(enet->socket, &op.target, &buf, 1);
        }
        std::vector<ENetPeer*> expired;
        for (auto& [p, l] : links)
            if ((l.kind == LinkKind::Incoming || l.kind == LinkKind::AwaitingHandler) && l.deadline && now > l.deadline)
                expired.push_back(p);
        for (ENetPeer* p : expired) dropLink(p, kReasonRefused, true);
        if (role == Role::Connecting && now > connectDeadline) {
            bool established = links.count(hostPeer) && links[hostPeer].established;
            dropLink(hostPeer, kReasonLeave, true);
            resetSession();
            emitConnectComplete(established ? result::HostRejected : result::NoResponse);
        }
        if (role == Role::Migrating && hostPeer && links.count(hostPeer) && now > links[hostPeer].deadline) {
            // The successor does not answer: it is gone too, try the next one.
            dropLink(hostPeer, kReasonLeave, true);
            hostPeer = nullptr;
            startMigration(hostId);
        }
        if (role == Role::Host) {
            std::vector<PlayerId> late;
            for (auto& [id, m] : members)
                if (m.awaitingRejoin && now > m.rejoinDeadline) late.push_back(id);
            for (PlayerId id : late) removeMember(id);
            if (now >= nextRttTable) {
                nextRttTable = now + kRttTableIntervalMs;
                wire::RttTable t;
                for (auto& [id, m] : members)
                    if (m.peer) t.entries.emplace_back(id, m.peer->roundTripTime);
                for (auto& [id, m] : members)
                    if (m.peer && !m.awaitingRejoin) sendMsg(m.peer, t, kUnreliableChannel);
            }
        }
        if (now >= nextSnapRtt) {
            nextSnapRtt = now + 200;
            std::lock_guard lk(snapMu);
            refreshRtt();
        }
    }

    void shutdownNet()
    {
        for (auto& [h, op] : enums) {
            SessionEvent ev;
            ev.kind = EventKind::AsyncOpComplete;
            ev.handle = h;
            ev.result = result::UserCancel;
            emit(std::move(ev));
        }
        enums.clear();
        if (role == Role::Connecting) emitConnectComplete(result::UserCancel);
        // Say goodbye so the others notice at once instead of after the time-out.
        for (auto& [p, l] : links)
            if (p->state == ENET_PEER_STATE_CONNECTED) enet_peer_disconnect(p, kReasonLeave);
        uint64_t until = nowMs() + 200;
        ENetEvent ev;
        while (nowMs() < until && enet->connectedPeers > 0) {
            if (enet_host_service(enet, &ev, 10) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(ev.packet);
        }
        links.clear();
        endSession(false, result::Ok);
    }
};

thread_local Runtime* Runtime::tlsCurrent = nullptr;

// ---------------------------------------------------------------------------------------------------
// PeerSession

struct PeerSession::Impl {
    Options opt;
    std::mutex lifeMu;  // initialize / close
    mutable std::mutex rtMu;
    std::shared_ptr<Runtime> rt;
    std::string name;  // under rtMu

    std::shared_ptr<Runtime> current() const
    {
        std::lock_guard lk(rtMu);
        return rt;
    }
};

PeerSession::PeerSession(Options options) : impl_(std::make_unique<Impl>())
{
    impl_->opt = std::move(options);
}

PeerSession::~PeerSession()
{
    close();
}

int32_t PeerSession::initialize(EventHandler handler)
{
    std::lock_guard life(impl_->lifeMu);
    if (impl_->current()) return result::AlreadyInitialized;
    auto rt = std::make_shared<Runtime>();
    rt->opt = impl_->opt;
    rt->handler = std::move(handler);
    int32_t r = rt->start();
    if (r != result::Ok) return r;
    std::lock_guard lk(impl_->rtMu);
    impl_->rt = std::move(rt);
    return result::Ok;
}

int32_t PeerSession::getServiceCaps(ServiceCaps& caps) const
{
    caps.enumRetryIntervalMs = impl_->opt.enumRetryMs;
    caps.defaultPort = impl_->opt.defaultPort;
    return result::Ok;
}

int32_t PeerSession::setPeerInfo(const std::string& name)
{
    std::lock_guard lk(impl_->rtMu);
    impl_->name = name.substr(0, wire::kMaxName);
    return result::Ok;
}

int32_t PeerSession::getPeerInfo(PlayerId id, PlayerInfo& info) const
{
    auto rt = impl_->current();
    if (!rt) return result::NotInitialized;
    std::lock_guard lk(rt->snapMu);
    auto it = rt->snap.players.find(id);
    if (it == rt->snap.players.end()) return result::InvalidPlayer;
    info = it->second;
    return result::Ok;
}

int32_t PeerSession::host(const SessionDesc& desc)
{
    auto rt = impl_->current();
    if (!rt) return result::NotInitialized;
    if (desc.name.size() > wire::kMaxName || desc.applicationData.size() > wire::kMaxApplicationData)
        return result::InvalidArgument;
    {
        std::lock_guard lk(rt->snapMu);
        if (rt->snap.inSession) return result::AlreadyInSession;
        rt->snap.inSession = true;  // a second host() before the first ran is refused too
    }
    std::string name;
    {
        std::lock_guard lk(impl_->rtMu);
        name = impl_->name;
    }
    PlayerId first = ((crypto::randomU32() % 0x7FFF) + 1) << 16 | 1;
    rt->post([rt = rt.get(), desc, name, first] { rt->cmdHost(desc, name, first); });
    return result::Ok;
}

int32_t PeerSession::enumHosts(const std::string& hostAndPort, const Guid& application, AsyncHandle& handle)
{
    auto rt = impl_->current();
    if (!rt) return result::NotInitialized;
    ENetAddress addr{};
    bool broadcast = false;
    int32_t r = resolve(hostAndPort, impl_->opt.defaultPort, impl_->opt.allowBroadcast, addr, broadcast);
    if (r != result::Ok) return r;
    handle = rt->nextHandle++;
    AsyncHandle h = handle;
    rt->post([rt = rt.get(), h, addr, broadcast, application] { rt->cmdEnum(h, addr, broadcast, application); });
    return result::Pending;
}

int32_t PeerSession::cancelAsyncOperation(AsyncHandle handle)
{
    auto rt = impl_->current();
    if (!rt) return result::NotInitialized;
    if (handle == 0) return result::InvalidHandle;
    rt->post([rt = rt.get(), handle] { rt->cmdCancel(handle); });
    return result::Ok;
}

int32_t PeerSession::connect(const SessionDesc& desc, const std::string& hostAndPort, AsyncHandle& handle)
{
    auto rt = impl_->current();
    if (!rt) return result::NotInitialized;
    ENetAddress addr{};
    bool broadcast = false;
    int32_t r = resolve(hostAndPort, impl_->opt.defaultPort, false, addr, broadcast);
    if (r != result::Ok) return r;
    {
        std::lock_guard lk(rt->snapMu);
        if (rt->snap.inSession) return result::AlreadyInSession;
        rt->snap.inSession = true;
    }
    std::string name;
    {
        std::lock_guard lk(impl_->rtMu);
        name = impl_->name;
    }
    handle = rt->nextHandle++;
    AsyncHandle h = handle;
    rt->post([rt = rt.get(), desc, addr, name, h] { rt->cmdConnect(desc, addr, name, h); });
    return result::Pending;
}

int32_t PeerSession::sendTo(PlayerId target, const void* data, size_t size, uint32_t flags)
{
    auto rt = impl_->current();
    if (!rt) return result::NotInitialized;
    if (size > wire::kMaxPayload) return result::SendTooLarge;
    if (size && !data) return result::InvalidArgument;
    {
        std::lock_guard lk(rt->snapMu);
        if (!rt->snap.joined) return result::NoSession;
        if (target != kAllPlayers && !rt->snap.players.count(target)) return result::InvalidPlayer;
    }
    auto p = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> bytes(p, p + size);
    rt->post([rt = rt.get(), target, flags, bytes = std::move(bytes)]() mutable {
        rt->cmdSend(target, flags, std::move(bytes));
    });
    return result::Ok;
}

int32_t PeerSession::getRoundTripMs(PlayerId id, uint32_t& ms) const
{
    auto rt = impl_->current();
    if (!rt) return result::NotInitialized;
    std::lock_guard lk(rt->snapMu);
    auto it = rt->snap.rtt.find(id);
    if (it == rt->snap.rtt.end()) return result::InvalidPlayer;
    ms = it->second;
    return result::Ok;
}

int32_t PeerSession::terminateSession()
{
    auto rt = impl_->current();
    if (!rt) return result::NotInitialized;
    {
        std::lock_guard lk(rt->snapMu);
        if (!rt->snap.joined) return result::NoSession;
        if (rt->snap.localId != rt->snap.hostId) return result::NotHost;
    }
    rt->post([rt = rt.get()] { rt->cmdTerminate(); });
    return result::Ok;
}

int32_t PeerSession::close()
{
    std::lock_guard life(impl_->lifeMu);
    std::shared_ptr<Runtime> rt = impl_->current();
    if (!rt) return result::NotInitialized;
    if (rt->dispatchId.load() == std::this_thread::get_id()) return result::WrongThread;
    {
        std::lock_guard lk(impl_->rtMu);
        impl_->rt.reset();
    }
    rt->stop();
    return result::Ok;
}

PlayerId PeerSession::localPlayerId() const
{
    auto rt = impl_->current();
    if (!rt) return 0;
    std::lock_guard lk(rt->snapMu);
    return rt->snap.localId;
}

PlayerId PeerSession::hostPlayerId() const
{
    auto rt = impl_->current();
    if (!rt) return 0;
    std::lock_guard lk(rt->snapMu);
    return rt->snap.hostId;
}

bool PeerSession::isHost() const
{
    auto rt = impl_->current();
    if (!rt) return false;
    std::lock_guard lk(rt->snapMu);
    return rt->snap.localId != 0 && rt->snap.localId == rt->snap.hostId;
}

uint16_t PeerSession::listenPort() const
{
    auto rt = impl_->current();
    return rt ? rt->port : 0;
}

} // namespace session
