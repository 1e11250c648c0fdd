// Internal state of a running session: the network thread's star topology, joins and migration, and the
// dispatch queue. Only the session layer's own sources include this.
#pragma once

#include "platform/session/peer_session.h"
#include "platform/session/connect_gate.h"
#include "platform/session/session_wire.h"

#include <enet/enet.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <thread>
#include <unordered_map>
#include <vector>

namespace session::detail {

// An ENet packet of `header` followed by `payload`: the payload copied once, from wherever it is kept.
ENetPacket* framedPacket(const uint8_t* header, size_t headerSize, std::span<const uint8_t> payload, bool reliable);

// Whether port is one of [first, first + count).
inline bool inPortRange(uint16_t port, uint16_t first, uint16_t count)
{
    return port >= first && uint32_t(port) < uint32_t(first) + count;
}

inline uint64_t nowMs()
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
// The network thread's wait while ENet is in the middle of something (a handshake, a goodbye, queued commands),
// and how long a handler may run before the network thread takes the socket back from the dispatch thread.
constexpr int kNetTickMs = 10;
// A joiner asks the host again this often until it is let in or its deadline passes: ENet alone would ask
// again after 0.5, 1.5 and 3.5 s, so two lost datagrams on a busy path would end a 1.5 s join. The ids of
// this many of its latest requests are kept to recognise the host's answers; its request with the host's
// cookie is sent this many times at most at that pace (five seconds' worth), then left to ENet.
constexpr uint64_t kConnectRetryMs = 200;
constexpr size_t kMaxConnectTries = 16;
constexpr uint16_t kMaxCookieRequestSends = 25;
// Its longest wait with nothing due: it sleeps on its socket and wake-up descriptors until the next deadline.
constexpr uint64_t kNetIdleWaitMs = 1000;

struct DispatchItem {
    SessionEvent event;
    bool droppable = false;                        // an unreliable message: may go when the queue is full
    std::function<void(SessionEvent&)> after;      // runs on the dispatch thread after the handler
    bool stop = false;
    bool dropped = false;  // taken back while queued (an enumeration's answers once it ended): skipped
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
    // Host side: what is left of each of the member's RelayFilter bounds (nowMs time); a bound starts full
    // with the member's first message of its kind.
    std::vector<platform::TokenBucket> relayBuckets;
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
    uint64_t establishedAt = 0;  // our own outgoing connection: when ENet called it connected (nowMs)
    bool challenged = false;     // our own outgoing connection: the host has spoken on it
};

enum class Role { Idle, Connecting, Member, Migrating, Host };

// What one search takes from the hosts that answer it. A host runs one session (a few over a search, if it
// restarts) and answers each request once, so a host inventing sessions or repeating its answer gets no
// more than that through: the handler's queue, and the list it fills, grow with the hosts, not the answers.
constexpr size_t kMaxEnumHosts = 64;              // distinct addresses heard per search (a LAN broadcast)
constexpr size_t kMaxEnumInstancesPerHost = 4;    // distinct sessions per address per search
constexpr uint32_t kMaxEnumAnswersPerInterval = 4;  // answers per address per retry interval

struct EnumHostTally {
    uint32_t host = 0;
    uint16_t port = 0;
    std::vector<Guid> instances;  // at most kMaxEnumInstancesPerHost
    uint32_t answers = 0;         // in the interval that began at intervalStart
    uint64_t intervalStart = 0;
};

struct EnumOp {
    ENetAddress target{};
    uint16_t ports = 1;  // the target's ports asked: [target.port, target.port + ports)
    bool broadcast = false;
    Guid application;
    uint32_t token = 0;
    uint64_t nextSend = 0;
    std::vector<EnumHostTally> hosts;  // at most kMaxEnumHosts

    // Counts an answer of `instance` from `from`; false when it goes over a cap and is to be dropped.
    bool admit(const ENetAddress& from, const Guid& instance, uint64_t now, uint32_t intervalMs);
};

struct Snapshot {
    std::map<PlayerId, PlayerInfo> players;
    std::map<PlayerId, uint32_t> rtt;
    PlayerId localId = 0, hostId = 0;
    bool inSession = false;  // hosting, joined, or joining
    bool joined = false;     // hosting or joined: sends allowed
};

// Lives from initialize() to close(). Members after "network thread only" are touched by that thread alone.
struct Runtime {
    // Held relays are owned here until released: however the runtime ends, they are freed with it.
    ~Runtime() { dropHeldRelays(); }

    Options opt;
    EventHandler handler;
    RelayFilter relayFilter;  // set before start(), read-only after

    ENetHost* enet = nullptr;
    uint16_t port = 0;
    int wakeFd = -1;

    std::thread netThread, dispatchThread;
    std::atomic<std::thread::id> dispatchId{};

    std::mutex cmdMu;
    std::vector<std::function<void()>> cmds;
    // Set under cmdMu (so that no command is queued after it); the dispatch thread reads it without the lock.
    std::atomic<bool> netStop{false};

    // Held by whichever thread works the ENet host: the network thread whenever it is not waiting on its
    // sockets, a sending thread that gets it (and finds no command queued before its own) doing its send
    // itself, the idle dispatch thread reading a datagram. Everything below "network thread only" is
    // touched under it.
    std::mutex netMu;

    std::mutex evMu;
    std::deque<DispatchItem> events;
    bool frontTaken = false;  // under evMu: the dispatch thread is handling events.front() in place
    bool dispatchAsleep = false;  // under evMu: the dispatch thread waits on dispatchFd and must be woken
    // Dispatch thread only: it read datagrams whose acknowledgements it has not flushed yet. They go out
    // after the handlers ran, with whatever those send, so a reliable message's acknowledgement costs the
    // receiver no datagram (and the sender no wake-up) before its handler sees the message.
    bool ackFlushPending = false;
    int dispatchFd = -1;
    // Written under netMu whenever the members change: the host has enough members for its reads to be batched
    // (Options::hostReadBatchMs). Dispatch thread: when it last read the socket (nowMs time).
    std::atomic<bool> batchReads{false};
    uint64_t lastSocketRead = 0;
    std::atomic<bool> socketWatched{false};  // the idle dispatch thread waits on the socket and services it
    std::atomic<bool> netWatchesSocket{false};  // the network thread's current wait includes the socket
    // When the network thread's current wait ends at the latest (nowMs time). Stored under netMu before it
    // lets go of the host: a thread that then works the host wakes it when it left something due sooner.
    std::atomic<uint64_t> netWakeAt{0};
    // Wakes the network thread at a time other threads ask for (wakeNetAt): a handler's time running out, or
    // something due that a sending thread left behind. Armed at most once per wait, not once per event.
    int netTimerFd = -1;
    std::mutex netTimerMu;
    // When the timer fires (nowMs time), 0 when it is not armed. Changed under netTimerMu; read without it to
    // skip the lock when the timer already fires soon enough.
    std::atomic<uint64_t> netTimerAt{0};
    // The earliest time a thread that worked the host asked the network thread to look again (0: none asked
    // since its last pass). A timer firing before it and before the thread's own deadline wakes it for nothing
    // else than the handler watch.
    std::atomic<uint64_t> dueAsked{0};
    // Where the dispatch thread's handlers stand: running within their time leaves the socket to the dispatch
    // thread (which reads it as soon as the handler returns), so the network thread takes it only once a
    // handler ran kNetTickMs (overdue). busySince: when the dispatch thread stopped watching the socket.
    enum : uint8_t { kHandlerIdle, kHandlerTimed, kHandlerOverdue };
    std::atomic<uint8_t> handlerWatch{kHandlerIdle};
    std::atomic<uint64_t> busySince{0};

    mutable std::mutex snapMu;
    Snapshot snap;

    std::atomic<uint32_t> nextHandle{1};

    // ---- network thread only (or under netMu) ----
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
    // The joining connect's target, the value its requests carry (the magic until the host's cookie comes),
    // when it asks again, and the ids of its requests so far (the newest last).
    ENetAddress connectTarget{};
    uint32_t connectValue = 0;
    uint64_t nextConnectTry = 0;
    std::vector<uint32_t> connectTries;
    Guid connectInstance;
    std::deque<wire::Data> pendingSends;
    std::map<AsyncHandle, EnumOp> enums;
    uint32_t nextPendingId = 1;
    uint64_t nextRttTable = 0, nextSnapRtt = 0;

    // ---- dispatch thread only ----
    std::map<PlayerId, void*> contexts;

    // ------------------------------------------------------------------------------------------------
    int32_t start();

    // Runs the shutdown on the network thread and joins both threads. Not from the dispatch thread.
    void stop();

    void wake();

    void closeWakeFds();

    void post(std::function<void()> f);

    // A message from the caller's thread: sent at once when the network thread is idle and nothing is
    // queued before it, otherwise queued as a command. Never runs the handler. Returns sendTo's result.
    int32_t sendFromCaller(PlayerId target, uint32_t flags, std::span<const uint8_t> data);

    // ------------------------------------------------------------------------------------------------
    // Dispatch

    void emit(SessionEvent ev, std::function<void(SessionEvent&)> after = {}, bool droppable = false);

    void push(DispatchItem it);

    // Appends an item that `fill` builds in place (under evMu) and wakes the dispatch thread if it sleeps. A
    // droppable item is not added when the queue is full.
    template <class Fill>
    void pushWith(bool droppable, Fill&& fill)
    {
        bool asleep;
        {
            std::lock_guard lk(evMu);
            if (droppable && events.size() >= opt.maxQueuedEvents) return;
            DispatchItem& it = events.emplace_back();
            it.droppable = droppable;
            fill(it);
            asleep = dispatchAsleep;
            dispatchAsleep = false;
        }
        if (asleep) wakeDispatch();
    }

    void wakeDispatch();

    void dispatchLoop();

    // Dispatch thread: runs the handler for one queued item (unless its player is unknown here).
    void deliver(DispatchItem& it);

    // Dispatch thread with nothing to do: sleeps until an event is queued or a datagram arrives. An idle
    // dispatch thread services the socket itself (under netMu, as the network thread would), so a message
    // reaches the handler without waiting for a second thread's wake-up. While a handler runs the socket is
    // not watched by it: the network thread takes the socket back once a handler has run kNetTickMs (its
    // timer), so a blocked handler delays the network by one tick at most, and a quick one costs neither a
    // wake-up nor a timer syscall.
    void waitForEvents(bool& watchSocket);

    // ------------------------------------------------------------------------------------------------
    // Network loop

    static thread_local Runtime* tlsCurrent;

    void netLoop();

    // One pass over the socket and the events it gave. With `oneDatagram` (the idle dispatch thread) it stops
    // after the first datagram ENet handles, before ENet sends the acknowledgements that datagram asked for:
    // they go out after the handlers ran, with what those send.
    void serviceEnet(bool oneDatagram = false);
    bool stopAfterDatagram = false;  // under netMu: read by the intercept during serviceEnet(true)

    // ---- the network thread's wait (session_wait.cpp), under netMu ----
    // The earliest time (nowMs) something needs the network thread: ENet's keep-alive pings, retransmissions
    // and handshakes, held relays and the session's timers; at most kNetIdleWaitMs from `now`.
    uint64_t nextDueMs(uint64_t now) const;
    // The earliest of ENet's own deadlines alone (keep-alives, retransmissions; a tick for handshakes and
    // queued commands).
    uint64_t enetDueMs(uint64_t now) const;
    // From a thread other than the network thread, after it worked the host: when what it did is due before
    // the network thread's planned wake-up, sets the network thread's timer for it (a wake-up at once only
    // when it is due now), so a send does not cost a second thread's wake-up on its way.
    void wakeIfDueSooner();
    // Any thread: the network thread wakes at `at` (nowMs time) at the latest. A syscall only when the timer
    // is not already set for that time or sooner.
    void wakeNetAt(uint64_t at);
    // Network thread, woken by its timer: forgets the time the timer was set for.
    void netTimerFired();
    // Dispatch thread, about to run handlers instead of watching the socket: a timestamp the network thread
    // checks when its timer fires (set for kNetTickMs from now unless it fires sooner already).
    void handlersBusy();
    // Network thread: a handler that has run kNetTickMs is overdue (the socket is the network thread's
    // again until the dispatch thread comes back); one within its time has the timer set for its end.
    void checkHandlerWatch();

    // Sets the peer's keep-alive interval, and ENet's own time-out to a far backstop (peerGivenUpMs): whether
    // a peer is gone is judged on its silence (judgeSilence).
    void configurePeer(ENetPeer* p);

    // Once connected (the handshake checks the throttle settings): ENet would otherwise start dropping
    // unreliable packets at the sender whenever round trips wobble, as on any busy machine; game state is
    // a few kB/s, so keep every packet.
    static void keepUnreliablePackets(ENetPeer* p) { p->packetThrottleDeceleration = 0; }

    void sendMsg(ENetPeer* p, const wire::Message& m, uint8_t channel = kReliableChannel);

    void dropLink(ENetPeer* p, uint32_t reason, bool now);

    // ---- snapshot for the query calls ----
    void publish();

    void refreshRtt();  // snapMu held

    // ---- events to the handler ----
    void emitCreate(const Member& m);

    void emitDestroy(PlayerId id, const std::string& name);

    void emitReceive(PlayerId from, std::vector<uint8_t> data, bool reliable);

    void emitConnectComplete(int32_t res, std::vector<uint8_t> reply = {});

    // The joiner's handler turned down the session it just joined (its reply was unusable): leave it, as
    // close() would, but keep the threads for the next search.
    void leaveJoinedSession();

    // Every member leaves the handler's view: others in id order, the local one last. The state is
    // reset first, so queries made from those events already see the session gone.
    void endSession(bool terminated, int32_t res);

    void resetSession();

    // ---- API commands (network thread) ----
    void cmdHost(SessionDesc d, std::string name, PlayerId firstId);

    void cmdConnect(SessionDesc d, ENetAddress target, std::string name, AsyncHandle handle);

    // NoSession when not in a joined session, InvalidPlayer for a target that is not a member.
    int32_t cmdSend(PlayerId target, uint32_t flags, std::span<const uint8_t> data);

    // Host: deliver a member's (or its own) message to its target(s), never back to the sender. A member's
    // message goes nowhere when the RelayFilter turns it down.
    void relay(PlayerId from, PlayerId target, bool reliable, std::vector<uint8_t> data);
    // Host: whether the RelayFilter lets member `from`'s message through; counts it against the member's bound.
    bool relayFilterAdmits(PlayerId from, std::span<const uint8_t> data);
    // Host: the sending half of relay(): to the members it is for (held back when it may be), not to the handler.
    void forward(PlayerId from, PlayerId target, bool reliable, std::span<const uint8_t> data);

    // Host: unreliable messages to all players held back for at most Options::relayHoldMs, in arrival order.
    struct HeldRelay {
        PlayerId from = 0;
        ENetPacket* packet = nullptr;  // owned here until released (ENet holds no reference yet)
    };
    std::vector<HeldRelay> heldRelays;
    // When the held messages are due (0: none held). Written under netMu, read by the network thread to
    // shorten its sleep.
    std::atomic<uint64_t> heldRelaysDue{0};
    static constexpr size_t kMaxHeldRelays = 256;
    // Hands the held messages to ENet, for every member still there other than their sender; the next flush
    // then packs each member's share into one datagram.
    void releaseHeldRelays();
    // Hands `from`'s held messages to ENet now, ahead of its record that goes at once; the others keep their hold.
    void releaseHeldRelaysOf(PlayerId from);
    void sendHeldRelay(const HeldRelay& h);
    void dropHeldRelays();

    void cmdTerminate();

    void cmdEnum(AsyncHandle h, ENetAddress target, uint16_t ports, bool broadcast, Guid app);

    void cmdCancel(AsyncHandle h);

    // `id`'s link, a member's when hosting or the host's when joined, is judged on a silence of `ms` from now on.
    void cmdLinkTimeout(PlayerId id, uint32_t ms);

    // Drops the answers of enumeration h still waiting for the handler: once it ends they are of no use,
    // and a backlog of them would hold up close().
    void dropQueuedAnswers(AsyncHandle h);

    // ---- ENet events ----
    void onConnect(ENetPeer* p, uint32_t data);

    void refuse(ENetPeer* p, int32_t res);

    size_t liveMembers() const { return members.size(); }

    size_t reservedSlots() const;

    void onPacket(ENetPeer* p, uint8_t channel, const uint8_t* bytes, size_t size);

    // A member's message, at the host: relayed, and to the host's handler when it is for it.
    void onData(const Link& l, wire::Data& d, bool reliable);
    // A message relayed by our host, at a member.
    void onRelay(ENetPeer* p, wire::Relay& r, bool reliable);

    void onJoin(ENetPeer* p, Link& l, const wire::Join& j);

    void acceptJoin(uint32_t pendingId, int32_t res, std::vector<uint8_t> reply);

    wire::MemberRecord record(const Member& m) const { return {m.id, m.ip, m.port, m.tokenHash, m.name}; }

    wire::Welcome welcome(PlayerId you, bool rejoin, std::vector<uint8_t> reply);

    void onRejoin(ENetPeer* p, const wire::Rejoin& r);

    // Lowest id among the members other than `gone`: every member computes the same one.
    PlayerId successorAfter(PlayerId gone) const;

    void onFromHost(ENetPeer* p, Link& l, wire::Message& msg, bool reliable);

    void onWelcome(ENetPeer* p, Link& l, const wire::Welcome& w);

    void onDisconnect(ENetPeer* p, uint32_t reason);

    void removeMember(PlayerId id);

    // The host (or the successor we were reaching) is gone: pick the next one, the same on every member.
    void startMigration(PlayerId gone);

    // The session ended for us (terminated, refused on rejoin, or nobody left to migrate to).
    void sessionLost(int32_t res);

    // ---- discovery (raw datagrams on the ENet socket) ----
    static int interceptThunk(ENetHost* host, ENetEvent*);

    void onRaw(const ENetAddress& from, const uint8_t* bytes, size_t size);

    // ---- connection cookies (connect_gate.cpp) ----
    ConnectGate gate;
    struct HalfOpen {
        uint32_t connectId = 0;
        uint64_t since = 0;
    };
    std::unordered_map<ENetPeer*, HalfOpen> halfOpen;  // incoming slots whose handshake is under way
    // True when the datagram was a connection request without a valid cookie (answered, then dropped).
    bool screenConnect(const ENetAddress& from, const uint8_t* bytes, size_t size);
    // Slots held by `from` that are not a member's (or our own outgoing) connection.
    size_t pendingConnectsFrom(const ENetAddress& from) const;
    // The host answered our request with a cookie: ask again with it.
    void onCookie(const ENetAddress& from, const uint8_t* bytes, size_t size);
    // Joining: a new request to the host in place of the one under way, which is let go.
    void connectAgain(uint64_t now);
    // Joining: asks again while the host has not let this join in and the connect's deadline has not passed:
    // with a new request while none has reached the host (none answered with a cookie, the one under way was
    // dropped before it was established, or the host let its half of the handshake go and never challenged
    // us), else by sending the request with the cookie again.
    void retryConnect(uint64_t now);
    // Joining: makes the request with the host's cookie, sent and not yet answered, due for ENet to send again.
    void resendCookieRequest();
    void reapHalfOpen(uint64_t now);

    // ---- liveness (peer_liveness.cpp), under netMu ----
    // A peer is gone when nothing at all has come from it for Options::timeoutMs. ENet alone gives up on a
    // peer once one reliable command has gone unacknowledged for its time-out, counted from that command's
    // last retry; each retry waits twice as long as the one before, so on a lossy link whose round trips a
    // busy machine stretches, a single command lost a few times in a row ends a link whose datagrams keep
    // arriving. Here every datagram is life; ENet's judgement stays as a far backstop.
    // When a datagram last came from each peer slot (nowMs; 0: not yet judged).
    std::array<uint64_t, kEnetPeers> heardAt{};
    // A link's own time-out (PeerSession::setLinkTimeout), by peer slot, for the connection it was set on (ENet's
    // connect id): a later connection in the slot has Options::timeoutMs again.
    struct LinkTimeout {
        uint32_t connectId = 0, ms = 0;
    };
    std::array<LinkTimeout, kEnetPeers> linkTimeouts{};
    // How long the peer in slot i may be silent before it is gone.
    uint32_t silenceMs(size_t i) const;
    // ENet's own time-out: how long one reliable command may go without an answer.
    uint32_t peerGivenUpMs() const;
    // The intercept, for every datagram read: stamps the peer slot it is addressed to when it comes from
    // that peer's address.
    void heardFrom(const ENetHost* host);
    // Ends, as ENet's time-out would, every link whose peer has been silent for Options::timeoutMs.
    void judgeSilence(uint64_t now);
    // ENet sends no keep-alive to a peer while something reliable awaits its acknowledgement: it waits out the
    // retransmission time instead, which doubles with each try and which one stall of either machine stretches
    // past Options::timeoutMs, so both ends of a live link, each waiting on the other, would fall silent. Here
    // such a peer gets a ping once nothing has gone to it for its keep-alive interval.
    void keepHeard();
    // The earliest time a silent peer is due to be judged (for the network thread's wait).
    uint64_t silenceDueMs(uint64_t now) const;

    // ---- timers ----
    void timers();

    void shutdownNet();
};

} // namespace session::detail
