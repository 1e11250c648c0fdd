// Peer-to-peer game sessions over UDP: hosting, discovery, joining, player events, messages, host migration.
#pragma once

// How it works, in short
// ----------------------
// A PeerSession is one player's end of a game session. Sessions are a star: every member holds one ENet
// connection to the host, which relays messages between members on its network thread (so a host whose
// event handler is busy keeps forwarding). Each member keeps the member list with every member's address,
// so when the host leaves or dies all remaining members pick the same successor (the lowest player id,
// i.e. the earliest joiner), and reconnect to it; the successor goes on answering discovery and joins.
//
// Threads: every call below may be made from any thread except the event handler's own thread where noted;
// calls never run the handler themselves. One network thread keeps the socket, timers and retransmissions
// going; one dispatch thread runs the handler, one event at a time, in the order they were produced. For
// latency, whoever finds the ENet host free works it under one lock: a send goes out from the caller's thread
// when the network thread is idle, and the dispatch thread, while no handler runs, reads the socket itself.
// A handler may block (for example on an HTTP request) without stalling the network: while a handler runs,
// the network thread takes the socket back at its next 10 ms tick. close() and the destructor join both threads;
// they must not be called from the handler, and the caller must not hold a lock the handler takes.
//
// Event order guarantees, for every member:
//   - CreatePlayer for every member of the session (the local one with isLocal) before any Receive from
//     that player; no Receive from a player after its DestroyPlayer.
//   - a joiner gets the CreatePlayer events of all members, then ConnectComplete;
//   - after close(), every remaining player gets DestroyPlayer (the local one last) before close() returns.
//
// Results are 32-bit codes: 0 is success, negative values are failures, with the values the game compares.

#include "platform/core/token_bucket.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace session {

// Non-zero and the same on every member of a session; 0 means "all players" as a target and "nobody".
using PlayerId = uint32_t;
constexpr PlayerId kAllPlayers = 0;

// Handle of an asynchronous operation (enumeration or connect); never 0.
using AsyncHandle = uint32_t;

namespace result {
constexpr int32_t Ok = 0;
constexpr int32_t Pending = int32_t(0x8000000A);          // the operation goes on; its end comes as an event
constexpr int32_t OutOfMemory = int32_t(0x8007000E);
constexpr int32_t InvalidArgument = int32_t(0x80070057);
// Failures in the range the game shows as a DirectPlay-style error text.
constexpr int32_t Generic = int32_t(0x80158080);
constexpr int32_t AlreadyInitialized = int32_t(0x801580A0);
constexpr int32_t NotInitialized = int32_t(0x80158420);  // not initialised, or already closed
constexpr int32_t AlreadyInSession = int32_t(0x80158090);
constexpr int32_t NoSession = int32_t(0x80158470);       // no session hosted or joined
constexpr int32_t NotHost = int32_t(0x80158430);         // only the host may do this
constexpr int32_t InvalidPlayer = int32_t(0x80158390);
constexpr int32_t InvalidHandle = int32_t(0x80158300);
constexpr int32_t InvalidHostAddress = int32_t(0x80158320);
constexpr int32_t SendTooLarge = int32_t(0x80158540);
constexpr int32_t InvalidApplication = int32_t(0x80158260);  // the host runs another application
constexpr int32_t HostRejected = int32_t(0x80158290);        // the host's handler refused, or it stopped hosting
constexpr int32_t SessionFull = int32_t(0x80158560);
constexpr int32_t UserCancel = int32_t(0x80158570);
constexpr int32_t ConnectionLost = int32_t(0x80158180);
constexpr int32_t WrongThread = int32_t(0x80158190);        // close() from inside the event handler
constexpr int32_t PortUnavailable = int32_t(0x80158250);    // host(): the preferred port is taken by another program
// The three the game tells apart by text.
constexpr int32_t InvalidPassword = int32_t(0x80158410);
constexpr int32_t NoResponse = int32_t(0x80158510);
constexpr int32_t PlayerNotReachable = int32_t(0x80158590);
} // namespace result

// Send flags, with the values the game's records are sent with.
namespace send {
constexpr uint32_t NoComplete = 0x02;    // accepted, nothing to do: no send completions are ever reported
constexpr uint32_t Guaranteed = 0x08;    // reliable and ordered per sender; otherwise unreliable, sequenced
constexpr uint32_t NoLoopback = 0x20;    // a send to all players does not come back to the sender
constexpr uint32_t PriorityLow = 0x40;   // accepted, no effect
constexpr uint32_t PriorityHigh = 0x80;  // accepted, no effect
} // namespace send

// 128-bit identifier of an application or a hosted session instance.
struct Guid {
    std::array<uint8_t, 16> bytes{};
    bool isNull() const;
    bool operator==(const Guid&) const = default;
    // Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional); nullopt on any other text.
    static std::optional<Guid> parse(std::string_view text);
    std::string toString() const;
    static Guid random();
};

// What a host advertises and a joiner asks for.
struct SessionDesc {
    Guid application;               // discovery and joins are filtered on it
    Guid instance;                  // set by host(); a joiner may leave it null to join whatever runs there
    std::string name;               // session name (UTF-8, at most 255 bytes on the wire)
    uint32_t maxPlayers = 0;        // 0 = no limit
    uint32_t currentPlayers = 0;    // filled in discovery answers
    bool passwordRequired = false;  // discovery answers: the host asks for a password; host(): ask for it even
                                    // when it is empty (a joiner must then prove the empty password)
    bool migrateHost = true;
    std::string password;           // host(): required when not empty or passwordRequired; connect(): the
                                    // password to prove
    std::vector<uint8_t> applicationData;  // opaque block (the game sends 100 bytes), at most 1024 bytes
};

enum class EventKind {
    CreatePlayer,       // player, name, isLocal; the handler may set playerContext
    DestroyPlayer,      // player, name, playerContext
    HostMigrate,        // player = the new host
    Receive,            // player = sender, playerContext, data
    TerminateSession,   // the host ended the session (result), DestroyPlayer events follow
    AsyncOpComplete,    // handle, result: an enumeration ended (cancelled or closed)
    ConnectComplete,    // handle, result, data = the host's reply block on success; on success the handler
                        // may set result < 0 to turn the session down: the local player leaves it again
    EnumHostsResponse,  // handle, session, senderAddress, roundTripMs
    IndicateConnect,    // host: name of the joiner; the handler fills replyData, or sets result < 0 to refuse
};

struct SessionEvent {
    EventKind kind{};
    PlayerId player = 0;
    std::string name;
    bool isLocal = false;
    void* playerContext = nullptr;
    std::vector<uint8_t> data;
    bool reliable = false;  // Receive: sent guaranteed
    AsyncHandle handle = 0;
    int32_t result = result::Ok;
    SessionDesc session;
    std::string senderAddress;  // "a.b.c.d:port" of the host that answered
    uint32_t roundTripMs = 0;
    std::vector<uint8_t> replyData;
};

using EventHandler = std::function<void(SessionEvent&)>;

// What a host lets through of each member's messages, where they reach it: before they are relayed to the
// other members and before its own handler gets them. The application names the messages it reads and how
// many of each kind one member may send, so a member's flood costs the others no more than their own handlers
// would let through, and a message no member reads goes nowhere. The host's own messages are not counted.
struct RelayFilter {
    // Per member, for each kind: `burst` messages at once, then `perSecond`; beyond it a message goes nowhere.
    using Bound = platform::TokenRate;
    // The kind of a message that begins with this byte: the index of the bound it draws on (an index without
    // one: unbounded), or -1 when the application does not read it (an empty message it never reads). Unset:
    // every message is read, unbounded.
    std::function<int(uint8_t firstByte)> kindOf;
    std::vector<Bound> bounds;
};

struct ServiceCaps {
    uint32_t enumRetryIntervalMs = 0;  // how often a running enumeration asks again
    uint16_t defaultPort = 0;
};

struct PlayerInfo {
    PlayerId id = 0;
    std::string name;
    bool isLocal = false;
    bool isHost = false;
};

struct Options {
    // Listening port: the first free one of [port, port + portRange), else any; 0 = always an ephemeral
    // port. Joiners take theirs from the range too, so that one who becomes the host after a migration is
    // found where any host is.
    uint16_t port = 2302;
    uint16_t portRange = 8;
    // Where "host" without ":port" is looked for: a search asks every port of
    // [defaultPort, defaultPort + defaultPortRange); a connect goes to defaultPort.
    uint16_t defaultPort = 2302;
    uint16_t defaultPortRange = 8;
    uint32_t enumRetryMs = 1500;        // enumeration retry interval
    uint32_t timeoutMs = 5000;          // a peer silent this long is gone; also the connect time-out
    uint32_t pingIntervalMs = 500;      // keep-alive interval (lower it with timeoutMs in tests)
    bool allowBroadcast = false;        // enumeration of "" (all hosts on the local network)
    std::string bindAddress = "0.0.0.0";
    size_t maxQueuedEvents = 50000;     // beyond this, unreliable messages for a blocked handler are dropped
    // Host: unreliable messages to all players wait up to this long before they are relayed, so that each
    // member gets what arrived in that time in one datagram instead of one datagram per message. At the
    // game's 50 ms state period a member gets one datagram per period whatever the number of players
    // (16 players: 320 datagrams a second from the host instead of 4,800), for 25 ms more on average
    // between a state's sender and its receivers. 0 relays each at once. A sender's message that is relayed at
    // once (guaranteed, or to one player) takes that sender's held ones with it, ahead of it: every member gets
    // one sender's messages in the order sent.
    uint32_t relayHoldMs = 50;
    // Host of at least hostBatchMembers other members: it reads its socket at most once in this time while
    // datagrams keep coming, so that every wake-up takes in all that arrived since the last one, for at most
    // this long more before a message reaches the host. A datagram after a quiet spell is read at once. 0 reads
    // each at once. 10 ms: the relay of 16 players stays within 5 % of a core (20 ms saves little more CPU and
    // adds 5 ms to every relayed state; 5 ms reaches the limit).
    uint32_t hostReadBatchMs = 10;
    uint32_t hostBatchMembers = 3;
};

class PeerSession {
public:
    explicit PeerSession(Options options = {});
    ~PeerSession();
    PeerSession(const PeerSession&) = delete;
    PeerSession& operator=(const PeerSession&) = delete;

    // Starts the two threads and opens the socket; AlreadyInitialized when already done. A peer whose socket
    // holds no port of Options' range (they were all taken when it opened) and that is in no session tries
    // the range again: on a free port the session starts afresh there (its searches end) and Ok is returned.
    // The filter given first holds until close(), for every session this peer hosts, from the start or after
    // a migration.
    int32_t initialize(EventHandler handler, RelayFilter relayFilter = {});
    int32_t getServiceCaps(ServiceCaps& caps) const;

    // The local player's name, sent when hosting or joining.
    int32_t setPeerInfo(const std::string& name);
    // Name and flags of any member (the local one included); InvalidPlayer when unknown.
    int32_t getPeerInfo(PlayerId id, PlayerInfo& info) const;

    // Hosts a session described by desc (instance is drawn at random). Ok, or a failure: PortUnavailable
    // when Options::port is set and every port of its range is taken (a socket opened outside the range
    // first tries it again, as initialize() does).
    int32_t host(const SessionDesc& desc);

    // Asks "host[:port]" (or every host of the local network for "" when allowed) for sessions of
    // application, every retry interval until cancelled; answers arrive as EnumHostsResponse events.
    // Without ":port" every port of the default range is asked.
    // "host:port" is split as platform::net::splitHostPort does. A name is resolved in the caller's thread,
    // which waits on the name service: a caller that must not wait looks it up first (HostLookup,
    // platform/net/host_address.h) and passes the address. Returns Ok with the handle set (failures are
    // negative).
    int32_t enumHosts(const std::string& hostAndPort, const Guid& application, AsyncHandle& handle);
    // Ends an enumeration (AsyncOpComplete follows with UserCancel) or an unanswered connect.
    int32_t cancelAsyncOperation(AsyncHandle handle);

    // Joins the session at "host[:port]"; desc gives the application, the instance (may be null) and the
    // password. Returns Pending with the handle set; ConnectComplete follows (PlayerNotReachable there when
    // the host name does not resolve).
    int32_t connect(const SessionDesc& desc, const std::string& hostAndPort, AsyncHandle& handle);

    // Queues a message for one player or for all (kAllPlayers); never waits and never calls the handler.
    int32_t sendTo(PlayerId target, const void* data, size_t size, uint32_t flags);

    // Round-trip time to a member in milliseconds (0 for the local player).
    int32_t getRoundTripMs(PlayerId id, uint32_t& ms) const;

    // From now on the link to `id` is gone once `id` has been silent for `ms`, in place of Options::timeoutMs, for
    // as long as that link lasts: a member's link when hosting, the host's when joined (InvalidPlayer for any
    // other player). A link's time-out of its own lets a test judge one link's silence on the game's time-out
    // while the other links of the same peer keep one that no busy machine reaches.
    int32_t setLinkTimeout(PlayerId id, uint32_t ms);

    // Host only (NotHost otherwise): ends the session for everyone; each member gets TerminateSession,
    // then DestroyPlayer for every player, and no migration happens.
    int32_t terminateSession();

    // Leaves the session and stops the threads; later calls need initialize() again.
    int32_t close();

    PlayerId localPlayerId() const;
    PlayerId hostPlayerId() const;
    bool isHost() const;
    // The UDP port actually bound, 0 before initialize().
    uint16_t listenPort() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace session
