// The session's network thread (ENet service loop, commands, sends and relays, discovery, timers) and its
// dispatch thread (the event handler).
#include "platform/session/session_runtime.h"

#include "platform/session/session_crypto.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace session::detail {
namespace {

std::once_flag g_enetOnce;

std::string addressText(const ENetAddress& a)
{
    char ip[64] = "?";
    enet_address_get_host_ip(&a, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(a.port);
}

} // namespace

ENetPacket* framedPacket(const uint8_t* header, size_t headerSize, std::span<const uint8_t> payload, bool reliable)
{
    ENetPacket* pk = enet_packet_create(nullptr, headerSize + payload.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!pk) return nullptr;
    std::memcpy(pk->data, header, headerSize);
    if (!payload.empty()) std::memcpy(pk->data + headerSize, payload.data(), payload.size());
    return pk;
}

thread_local Runtime* Runtime::tlsCurrent = nullptr;

int32_t Runtime::start()
{
    std::call_once(g_enetOnce, [] { enet_initialize(); });
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    dispatchFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    netTimerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (wakeFd < 0 || dispatchFd < 0 || netTimerFd < 0) {
        closeWakeFds();
        return result::Generic;
    }
    ENetAddress addr{};
    if (enet_address_set_host_ip(&addr, opt.bindAddress.c_str()) != 0) addr.host = ENET_HOST_ANY;
    // The first free port of the range, else any: a second game on the machine hosts (and is found) on the
    // next port instead of failing.
    const uint32_t rangeEnd = opt.port == 0 ? 0 : std::min<uint32_t>(uint32_t(opt.port) + std::max<uint16_t>(opt.portRange, 1), 65536);
    for (uint32_t p = opt.port; p < rangeEnd && !enet; ++p) {
        addr.port = uint16_t(p);
        enet = enet_host_create(&addr, kEnetPeers, 2, 0, 0);
    }
    if (!enet) {
        addr.port = 0;
        enet = enet_host_create(&addr, kEnetPeers, 2, 0, 0);
    }
    if (!enet) {
        closeWakeFds();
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
    // Named so that a profiler (and the relay bench) can tell their CPU time apart.
    pthread_setname_np(netThread.native_handle(), "session-net");
    pthread_setname_np(dispatchThread.native_handle(), "session-disp");
    return result::Ok;
}

void Runtime::closeWakeFds()
{
    for (int* fd : {&wakeFd, &dispatchFd, &netTimerFd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void Runtime::stop()
{
    {
        std::lock_guard lk(cmdMu);
        netStop = true;
    }
    wake();
    if (netThread.joinable()) netThread.join();
    DispatchItem s;
    s.stop = true;
    push(std::move(s));
    if (dispatchThread.joinable()) dispatchThread.join();
    if (enet) enet_host_destroy(enet);
    enet = nullptr;
    closeWakeFds();
}

void Runtime::wake()
{
    uint64_t one = 1;
    if (wakeFd >= 0) [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
}

void Runtime::post(std::function<void()> f)
{
    {
        std::lock_guard lk(cmdMu);
        if (netStop) return;
        cmds.push_back(std::move(f));
    }
    wake();
}

int32_t Runtime::sendFromCaller(PlayerId target, uint32_t flags, std::span<const uint8_t> data)
{
    std::unique_lock net(netMu, std::try_to_lock);
    if (net) {
        bool direct;
        {
            std::lock_guard lk(cmdMu);
            direct = cmds.empty() && !netStop;
        }
        if (direct) {
            const int32_t r = cmdSend(target, flags, data);
            if (r == result::Ok) {
                enet_host_flush(enet);
                wakeIfDueSooner();
            }
            return r;
        }
        net.unlock();
    }
    // Queued behind other commands: judged on the last published view of the session.
    {
        std::lock_guard lk(snapMu);
        if (!snap.joined) return result::NoSession;
        if (target != kAllPlayers && !snap.players.count(target)) return result::InvalidPlayer;
    }
    post([this, target, flags, copy = std::vector<uint8_t>(data.begin(), data.end())] { cmdSend(target, flags, copy); });
    return result::Ok;
}

void Runtime::emit(SessionEvent ev, std::function<void(SessionEvent&)> after, bool droppable)
{
    pushWith(droppable, [&](DispatchItem& it) {
        it.event = std::move(ev);
        it.after = std::move(after);
    });
}

void Runtime::push(DispatchItem it)
{
    pushWith(it.droppable, [&](DispatchItem& slot) { slot = std::move(it); });
}

void Runtime::wakeDispatch()
{
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(dispatchFd, &one, sizeof one);
}

void Runtime::waitForEvents(bool& watchSocket)
{
    {
        std::lock_guard lk(evMu);
        if (!events.empty()) return;
    }
    if (ackFlushPending) {
        ackFlushPending = false;
        std::lock_guard net(netMu);
        enet_host_flush(enet);
        wakeIfDueSooner();
    }
    {
        std::lock_guard lk(evMu);
        if (!events.empty()) return;
        dispatchAsleep = true;
    }
    if (watchSocket) {
        if (!socketWatched.exchange(true)) handlerWatch.store(kHandlerIdle);
        // Both threads waiting on the socket would race for every datagram: make the network thread let go.
        if (netWatchesSocket.load()) wake();
    }
    // A busy host reads what arrived in one go: until the batch time has passed since the last read, it waits
    // on its events only (the network thread leaves the socket alone meanwhile). Held relays are released by
    // whoever watches the socket: while it is this thread, it wakes for them too, and reads at the same time.
    bool readSocket = watchSocket;
    int waitMs = 1000;
    if (watchSocket) {
        const uint64_t now = nowMs(), held = heldRelaysDue.load();
        const bool heldDue = held && held <= now;
        if (held && !heldDue) waitMs = int(std::min<uint64_t>(uint64_t(waitMs), held - now));
        const uint64_t readAgain = lastSocketRead + opt.hostReadBatchMs;
        if (!heldDue && opt.hostReadBatchMs > 0 && batchReads.load() && now < readAgain) {
            readSocket = false;
            waitMs = std::min(waitMs, int(readAgain - now));
        } else if (heldDue) {
            waitMs = 0;
        }
    }
    pollfd fds[2] = {{dispatchFd, POLLIN, 0}, {enet->socket, POLLIN, 0}};
    ::poll(fds, readSocket ? 2 : 1, waitMs);
    {
        std::lock_guard lk(evMu);
        dispatchAsleep = false;
    }
    if (fds[0].revents & POLLIN) {
        uint64_t v;
        [[maybe_unused]] auto n = ::read(dispatchFd, &v, sizeof v);
    }
    const bool readable = readSocket && (fds[1].revents & POLLIN);
    const uint64_t held = heldRelaysDue.load();
    if (!readable && !(watchSocket && held && nowMs() >= held)) return;
    if (readable && batchReads.load()) lastSocketRead = nowMs();
    std::lock_guard net(netMu);
    if (netStop.load()) {
        // The network thread is shutting down and no longer reads the socket: stop watching it.
        watchSocket = false;
        socketWatched.store(false);
        return;
    }
    // A host that batches its reads takes all that came in one go; otherwise the first message goes to its
    // handler before anything else is read or sent.
    if (readable) serviceEnet(!batchReads.load());
    if (!heldRelays.empty() && nowMs() >= heldRelaysDue.load()) releaseHeldRelays();
    bool queued;
    {
        std::lock_guard lk(evMu);
        queued = !events.empty();
    }
    if (queued) {
        ackFlushPending = true;  // flushed once the handlers are done (or by the network thread)
        return;
    }
    enet_host_flush(enet);
    wakeIfDueSooner();
}

void Runtime::dispatchLoop()
{
    dispatchId = std::this_thread::get_id();
    tlsCurrent = this;
    bool watchSocket = true;
    for (;;) {
        // The item is handled where it is queued: other threads only append (which moves no element) or mark
        // items after the one taken.
        DispatchItem* it;
        bool handle;
        {
            std::unique_lock lk(evMu);
            if (events.empty()) {
                lk.unlock();
                waitForEvents(watchSocket);
                continue;
            }
            it = &events.front();
            if (it->stop) break;
            handle = frontTaken = !it->dropped;
        }
        if (handle) {
            // The handler may block: from here the network thread reads the socket once a handler has run a tick.
            if (socketWatched.exchange(false)) handlersBusy();
            deliver(*it);
        }
        std::lock_guard lk(evMu);
        frontTaken = false;
        events.pop_front();
    }
    dispatchId = std::thread::id{};
}

void Runtime::deliver(DispatchItem& it)
{
    SessionEvent& ev = it.event;
    // Messages and departures of players the handler has not seen arrive (or no longer are) do not reach it.
    if (ev.kind == EventKind::Receive || ev.kind == EventKind::DestroyPlayer) {
        auto c = contexts.find(ev.player);
        if (c == contexts.end()) return;
        ev.playerContext = c->second;
    } else if (ev.kind == EventKind::CreatePlayer && contexts.count(ev.player)) {
        return;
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

void Runtime::netLoop()
{
    tlsCurrent = this;
    uint64_t wakeAt = 0; // the first pass at once
    for (;;) {
        // Sleeps until the next deadline; while the idle dispatch thread watches the socket, it wakes only for
        // commands, deadlines and a handler that runs too long.
        pollfd fds[3] = {{wakeFd, POLLIN, 0}, {netTimerFd, POLLIN, 0}, {enet->socket, POLLIN, 0}};
        netWatchesSocket.store(true);
        bool withSocket = !socketWatched.load() && handlerWatch.load() != kHandlerTimed;
        if (!withSocket) netWatchesSocket.store(false);
        const uint64_t now = nowMs();
        ::poll(fds, withSocket ? 3 : 2, wakeAt <= now ? 0 : int(wakeAt - now));
        netWatchesSocket.store(false);
        if (fds[0].revents & POLLIN) {
            uint64_t v;
            [[maybe_unused]] auto n = ::read(wakeFd, &v, sizeof v);
        }
        if (fds[1].revents & POLLIN) netTimerFired();
        checkHandlerWatch();
        // The timer alone, for the handler watch, with nothing of our own nor asked for due yet: back to sleep
        // without touching the host (the dispatch thread may be reading it right now). A handler found overdue
        // needs no pass either: the next wait takes in the socket.
        if ((fds[1].revents & POLLIN) && !(fds[0].revents & POLLIN) && !(fds[2].revents & POLLIN)) {
            const uint64_t at = nowMs(), asked = dueAsked.load();
            if (at < wakeAt && (asked == 0 || at < asked)) {
                if (asked) wakeNetAt(asked);
                continue;
            }
        }
        std::lock_guard net(netMu);
        dueAsked.store(0);  // this pass plans the wait again from everything due
        std::vector<std::function<void()>> todo;
        bool stopNow;
        {
            std::lock_guard lk(cmdMu);
            todo.swap(cmds);
            stopNow = netStop;
        }
        for (auto& f : todo) f();
        // While the dispatch thread reads the socket (or will, once its handler returns within its time), a
        // wake-up for the session's own timers leaves the datagrams to it: ENet is serviced here only when
        // something of its own is due within a tick.
        if (const uint64_t at = nowMs(); withSocket || stopNow || enetDueMs(at) <= at + kNetTickMs) serviceEnet();
        if (stopNow) {
            shutdownNet();
            break;
        }
        timers();
        enet_host_flush(enet);
        wakeAt = nextDueMs(nowMs());
        netWakeAt.store(wakeAt);
    }
    tlsCurrent = nullptr;
}

void Runtime::serviceEnet(bool oneDatagram)
{
    ENetEvent ev;
    // One pass over the socket (ENet reads it until it would block, and runs its timers), then the events
    // that pass queued: asking ENet for each event with enet_host_service would read the empty socket
    // again every time. Data arriving meanwhile leaves the socket readable for the next wait.
    stopAfterDatagram = oneDatagram;
    int r = enet_host_service(enet, &ev, 0);
    stopAfterDatagram = false;
    for (int guard = 0; r > 0 && guard < 10000; ++guard, r = enet_host_check_events(enet, &ev)) {
        switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT: onConnect(ev.peer, ev.data); break;
        case ENET_EVENT_TYPE_RECEIVE:
            if (!ev.packet) break;  // the intercept's stop mark: what the datagram carried is queued in ENet
            onPacket(ev.peer, ev.channelID, ev.packet->data, ev.packet->dataLength);
            enet_packet_destroy(ev.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT: onDisconnect(ev.peer, ev.data); break;
        default: break;
        }
    }
}

void Runtime::configurePeer(ENetPeer* p)
{
    enet_peer_timeout(p, 0, peerGivenUpMs(), peerGivenUpMs());
    enet_peer_ping_interval(p, opt.pingIntervalMs);
}

void Runtime::sendMsg(ENetPeer* p, const wire::Message& m, uint8_t channel)
{
    if (!p) return;
    auto bytes = wire::encode(m);
    ENetPacket* pk = enet_packet_create(bytes.data(), bytes.size(),
                                        channel == kReliableChannel ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (pk && enet_peer_send(p, channel, pk) != 0) enet_packet_destroy(pk);
}

void Runtime::dropLink(ENetPeer* p, uint32_t reason, bool now)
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

void Runtime::publish()
{
    std::lock_guard lk(snapMu);
    snap.players.clear();
    for (auto& [id, m] : members) snap.players[id] = PlayerInfo{id, m.name, m.local, id == hostId};
    snap.localId = localId;
    snap.hostId = hostId;
    snap.inSession = role != Role::Idle;
    snap.joined = role == Role::Host || role == Role::Member || role == Role::Migrating;
    refreshRtt();
    batchReads.store(role == Role::Host && members.size() > opt.hostBatchMembers);
}

void Runtime::refreshRtt()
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

void Runtime::emitCreate(const Member& m)
{
    SessionEvent ev;
    ev.kind = EventKind::CreatePlayer;
    ev.player = m.id;
    ev.name = m.name;
    ev.isLocal = m.local;
    emit(std::move(ev));
}

void Runtime::emitDestroy(PlayerId id, const std::string& name)
{
    SessionEvent ev;
    ev.kind = EventKind::DestroyPlayer;
    ev.player = id;
    ev.name = name;
    emit(std::move(ev));
}

void Runtime::emitReceive(PlayerId from, std::vector<uint8_t> data, bool reliable)
{
    // The commonest event, built where it is queued.
    pushWith(!reliable, [&](DispatchItem& it) {
        it.event.kind = EventKind::Receive;
        it.event.player = from;
        it.event.reliable = reliable;
        it.event.data = std::move(data);
    });
}

void Runtime::emitConnectComplete(int32_t res, std::vector<uint8_t> reply)
{
    SessionEvent ev;
    ev.kind = EventKind::ConnectComplete;
    ev.handle = connectHandle;
    ev.result = res;
    ev.data = std::move(reply);
    std::function<void(SessionEvent&)> after;
    if (res >= 0) {
        after = [this](SessionEvent& done) {
            if (done.result < 0) post([this] { leaveJoinedSession(); });
        };
    }
    emit(std::move(ev), std::move(after));
    connectHandle = 0;
}

void Runtime::leaveJoinedSession()
{
    if (role != Role::Member && role != Role::Migrating) return;
    if (hostPeer && links.count(hostPeer)) dropLink(hostPeer, kReasonLeave, false);
    endSession(false, result::Ok);
}

void Runtime::endSession(bool terminated, int32_t res)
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

void Runtime::resetSession()
{
    role = Role::Idle;
    localId = hostId = nextId = 0;
    hostPeer = nullptr;
    pendingSends.clear();
    dropHeldRelays();
    members.clear();
    instance = Guid{};
    publish();
}

void Runtime::cmdHost(SessionDesc d, std::string name, PlayerId firstId)
{
    role = Role::Host;
    application = d.application;
    instance = Guid::random();
    sessionName = d.name;
    maxPlayers = d.maxPlayers;
    // A private game keeps its flag whatever its password: an empty one is still asked for.
    passwordRequired = d.passwordRequired || !d.password.empty();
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

void Runtime::cmdConnect(SessionDesc d, ENetAddress target, std::string name, AsyncHandle handle)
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
    connectTarget = target;
    connectValue = wire::kConnectMagic;
    connectTries.assign(1, p->connectID);
    nextConnectTry = nowMs() + kConnectRetryMs;
    crypto::randomBytes(myToken.data(), myToken.size());
    Link l;
    l.kind = LinkKind::HostLink;
    links[p] = l;
    publish();
}

int32_t Runtime::cmdSend(PlayerId target, uint32_t flags, std::span<const uint8_t> data)
{
    const bool reliable = flags & send::Guaranteed;
    const bool loop = target == kAllPlayers && !(flags & send::NoLoopback);
    auto copy = [&data] { return std::vector<uint8_t>(data.begin(), data.end()); };
    if (role != Role::Host && role != Role::Member && role != Role::Migrating) return result::NoSession;
    if (target == localId) {
        emitReceive(localId, copy(), reliable);
        return result::Ok;
    }
    if (target != kAllPlayers && !members.count(target)) return result::InvalidPlayer;
    if (role == Role::Host) {
        forward(localId, target, reliable, data);
    } else if (role == Role::Member) {
        uint8_t header[wire::kDataHeaderSize];
        wire::putDataHeader(header, target, uint8_t(flags & 0xFF));
        ENetPacket* pk = hostPeer ? framedPacket(header, sizeof header, data, reliable) : nullptr;
        if (pk && enet_peer_send(hostPeer, reliable ? kReliableChannel : kUnreliableChannel, pk) != 0)
            enet_packet_destroy(pk);
    } else if (reliable && pendingSends.size() < kMaxPendingSends) {
        pendingSends.push_back(wire::Data{target, uint8_t(flags & 0xFF), copy()});
    }
    if (loop) emitReceive(localId, copy(), reliable);
    return result::Ok;
}

namespace {

// Whether member `id` is one a relayed message from `from` goes to.
bool relayedTo(const Member& m, PlayerId id, PlayerId from, PlayerId target)
{
    return !m.local && id != from && m.peer && !m.awaitingRejoin && (target == kAllPlayers || target == id);
}

ENetPacket* relayPacket(PlayerId from, std::span<const uint8_t> data, bool reliable)
{
    uint8_t header[wire::kRelayHeaderSize];
    wire::putRelayHeader(header, from);
    return framedPacket(header, sizeof header, data, reliable);
}

} // namespace

bool Runtime::relayFilterAdmits(PlayerId from, std::span<const uint8_t> data)
{
    if (!relayFilter.kindOf) return true;
    const int kind = data.empty() ? -1 : relayFilter.kindOf(data[0]);
    if (kind < 0) return false;
    if (size_t(kind) >= relayFilter.bounds.size()) return true;
    auto it = members.find(from);
    if (it == members.end()) return false;
    auto& buckets = it->second.relayBuckets;
    buckets.resize(relayFilter.bounds.size());
    return buckets[size_t(kind)].take(relayFilter.bounds[size_t(kind)], nowMs());
}

void Runtime::relay(PlayerId from, PlayerId target, bool reliable, std::vector<uint8_t> data)
{
    if (from != localId && !relayFilterAdmits(from, data)) return;
    forward(from, target, reliable, data);
    if (from != localId && (target == kAllPlayers || target == localId)) emitReceive(from, std::move(data), reliable);
}

void Runtime::forward(PlayerId from, PlayerId target, bool reliable, std::span<const uint8_t> data)
{
    if (!reliable && target == kAllPlayers && opt.relayHoldMs > 0) {
        bool anyone = std::any_of(members.begin(), members.end(),
                                  [&](auto& e) { return relayedTo(e.second, e.first, from, target); });
        ENetPacket* pk = anyone ? relayPacket(from, data, false) : nullptr;
        if (pk) {
            if (heldRelays.empty()) {
                // Whichever thread relays wakes the network thread for them once it has done (wakeIfDueSooner);
                // the dispatch thread, when it watches the socket, releases them itself: another thread tells
                // it of the new deadline.
                heldRelaysDue.store(nowMs() + opt.relayHoldMs);
                if (socketWatched.load() && std::this_thread::get_id() != dispatchId.load()) wakeDispatch();
            }
            heldRelays.push_back({from, pk});
            if (heldRelays.size() >= kMaxHeldRelays) releaseHeldRelays();
        }
    } else if (target != localId) {
        // Its sender's held messages go first: every member gets one sender's messages in the order sent.
        releaseHeldRelaysOf(from);
        uint8_t ch = reliable ? kReliableChannel : kUnreliableChannel;
        ENetPacket* pk = nullptr;  // built once, for the first member it goes to (none when it is for the host)
        for (auto& [id, m] : members) {
            if (!relayedTo(m, id, from, target)) continue;
            if (!pk && !(pk = relayPacket(from, data, reliable))) break;
            enet_peer_send(m.peer, ch, pk);
        }
        if (pk && pk->referenceCount == 0) enet_packet_destroy(pk);
    }
}

void Runtime::sendHeldRelay(const HeldRelay& h)
{
    // A sender that left meanwhile is no member anywhere now: its last messages would only be dropped.
    if (h.from == localId || members.count(h.from)) {
        for (auto& [id, m] : members)
            if (relayedTo(m, id, h.from, kAllPlayers)) enet_peer_send(m.peer, kUnreliableChannel, h.packet);
    }
    if (h.packet->referenceCount == 0) enet_packet_destroy(h.packet);
}

void Runtime::releaseHeldRelays()
{
    auto held = std::move(heldRelays);
    heldRelays.clear();
    heldRelaysDue.store(0);
    for (auto& h : held) sendHeldRelay(h);
}

void Runtime::releaseHeldRelaysOf(PlayerId from)
{
    auto kept = heldRelays.begin();
    for (auto& h : heldRelays) {
        if (h.from == from) sendHeldRelay(h);
        else *kept++ = h;
    }
    heldRelays.erase(kept, heldRelays.end());
    if (heldRelays.empty()) heldRelaysDue.store(0);
}

void Runtime::dropHeldRelays()
{
    for (auto& h : heldRelays) enet_packet_destroy(h.packet);
    heldRelays.clear();
    heldRelaysDue.store(0);
}

void Runtime::cmdTerminate()
{
    if (role != Role::Host) return;
    for (auto& [id, m] : members) {
        if (!m.peer) continue;
        sendMsg(m.peer, wire::Terminate{});
        dropLink(m.peer, kReasonTerminate, false);
    }
    endSession(true, result::Ok);
}

void Runtime::cmdEnum(AsyncHandle h, ENetAddress target, uint16_t ports, bool broadcast, Guid app)
{
    EnumOp op;
    op.target = target;
    op.ports = ports;
    op.broadcast = broadcast;
    op.application = app;
    op.token = crypto::randomU32();
    op.nextSend = 0;
    enums[h] = op;
}

bool EnumOp::admit(const ENetAddress& from, const Guid& instance, uint64_t now, uint32_t intervalMs)
{
    auto t = std::find_if(hosts.begin(), hosts.end(),
                          [&](const EnumHostTally& e) { return e.host == from.host && e.port == from.port; });
    if (t == hosts.end()) {
        if (hosts.size() >= kMaxEnumHosts) return false;
        t = hosts.insert(hosts.end(), EnumHostTally{from.host, from.port, {}, 0, now});
    }
    if (now - t->intervalStart >= intervalMs) {
        t->intervalStart = now;
        t->answers = 0;
    }
    if (t->answers >= kMaxEnumAnswersPerInterval) return false;
    if (std::find(t->instances.begin(), t->instances.end(), instance) == t->instances.end()) {
        if (t->instances.size() >= kMaxEnumInstancesPerHost) return false;
        t->instances.push_back(instance);
    }
    ++t->answers;
    return true;
}

void Runtime::dropQueuedAnswers(AsyncHandle h)
{
    // Marked, not erased: the dispatch thread may be running a handler on the item at the front.
    std::lock_guard lk(evMu);
    for (auto it = events.begin() + (frontTaken ? 1 : 0); it != events.end(); ++it)
        if (!it->stop && it->event.kind == EventKind::EnumHostsResponse && it->event.handle == h) it->dropped = true;
}

void Runtime::cmdCancel(AsyncHandle h)
{
    if (enums.erase(h)) {
        dropQueuedAnswers(h);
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

int Runtime::interceptThunk(ENetHost* host, ENetEvent* event)
{
    Runtime* rt = tlsCurrent;
    if (!rt) return 0;
    rt->heardFrom(host);
    const uint8_t* data = host->receivedData;
    const size_t size = host->receivedDataLength;
    if (size == kCookieReplySize) {
        uint32_t id, cookie;
        if (parseCookieReply(data, size, id, cookie)) {
            rt->onCookie(host->receivedAddress, data, size);
            return 1;
        }
    }
    if (rt->screenConnect(host->receivedAddress, data, size)) return 1;
    if (!wire::isRawPacket(data, size)) {
        // ENet handles this datagram and, finding an event already set, returns from the service call at once:
        // before its second send pass (the acknowledgements) and before reading the socket again. The mark
        // (a receive without a packet) may be overwritten by a connect or disconnect the datagram causes.
        if (rt->stopAfterDatagram && event) {
            event->type = ENET_EVENT_TYPE_RECEIVE;
            event->peer = nullptr;
            event->packet = nullptr;
        }
        return 0;
    }
    rt->onRaw(host->receivedAddress, data, size);
    return 1;
}

void Runtime::onRaw(const ENetAddress& from, const uint8_t* bytes, size_t size)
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
        if (!op.broadcast && (op.target.host != from.host || !inPortRange(from.port, op.target.port, op.ports))) continue;
        if (!op.admit(from, a.instance, nowMs(), std::max<uint32_t>(opt.enumRetryMs, kNetTickMs))) return;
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

void Runtime::timers()
{
    uint64_t now = nowMs();
    if (!heldRelays.empty() && now >= heldRelaysDue.load()) releaseHeldRelays();
    for (auto& [h, op] : enums) {
        if (now < op.nextSend) continue;
        op.nextSend = now + opt.enumRetryMs;
        auto out = wire::encodeRaw(wire::EnumRequest{op.application, op.token, uint32_t(now)});
        ENetBuffer buf{out.data(), out.size()};
        for (uint32_t p = op.target.port; p < std::min<uint32_t>(uint32_t(op.target.port) + op.ports, 65536); ++p) {
            ENetAddress to = op.target;
            to.port = uint16_t(p);
            enet_socket_send(enet->socket, &to, &buf, 1);
        }
    }
    std::vector<ENetPeer*> expired;
    for (auto& [p, l] : links)
        if ((l.kind == LinkKind::Incoming || l.kind == LinkKind::AwaitingHandler) && l.deadline && now > l.deadline)
            expired.push_back(p);
    for (ENetPeer* p : expired) dropLink(p, kReasonRefused, true);
    judgeSilence(now);
    keepHeard();
    reapHalfOpen(now);
    if (role == Role::Connecting && now <= connectDeadline) retryConnect(now);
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

void Runtime::shutdownNet()
{
    for (auto& [h, op] : enums) {
        dropQueuedAnswers(h);
        SessionEvent ev;
        ev.kind = EventKind::AsyncOpComplete;
        ev.handle = h;
        ev.result = result::UserCancel;
        emit(std::move(ev));
    }
    enums.clear();
    if (role == Role::Connecting) emitConnectComplete(result::UserCancel);
    // Say goodbye so the others notice at once instead of after the time-out. A peer leaves ENet's connected
    // count as soon as its disconnect is asked for, so wait on the goodbyes themselves until they are
    // acknowledged.
    for (auto& [p, l] : links)
        if (p->state == ENET_PEER_STATE_CONNECTED) enet_peer_disconnect(p, kReasonLeave);
    auto sayingGoodbye = [this] {
        for (size_t i = 0; i < enet->peerCount; ++i) {
            ENetPeerState st = enet->peers[i].state;
            if (st == ENET_PEER_STATE_DISCONNECTING || st == ENET_PEER_STATE_DISCONNECT_LATER ||
                st == ENET_PEER_STATE_ACKNOWLEDGING_DISCONNECT)
                return true;
        }
        return false;
    };
    uint64_t until = nowMs() + 200;
    ENetEvent ev;
    while (nowMs() < until && sayingGoodbye()) {
        if (enet_host_service(enet, &ev, 10) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(ev.packet);
    }
    links.clear();
    endSession(false, result::Ok);
}

} // namespace session::detail
