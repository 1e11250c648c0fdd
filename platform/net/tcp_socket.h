// TCP on BSD sockets, in place of WinSock: connect with a time-out (also stepped without blocking),
// non-blocking receive, send that never raises SIGPIPE, and shutdown before close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::net {

// How a connect attempt ended.
enum class ConnectStatus {
    Pending,    // still resolving or connecting (stepped form only)
    Connected,
    Unresolved, // the host name has no IPv4 address
    NoSocket,   // the system gave no socket
    Failed,     // refused, unreachable or timed out
};

// What one receive call found.
enum class RecvStatus {
    Data,       // `size` bytes were read
    WouldBlock, // nothing has arrived yet
    Closed,     // the peer ended the connection (or it was shut down here)
    Error,
};
struct RecvResult {
    RecvStatus status = RecvStatus::WouldBlock;
    std::size_t size = 0;
};

// One TCP connection. Receives from one thread and sends from another may run at the same time;
// shutdown() may be called from any thread to wake a receive waiting in another.
class TcpConnection {
public:
    TcpConnection() = default;
    explicit TcpConnection(int fd); // takes ownership of a connected descriptor
    ~TcpConnection();
    TcpConnection(TcpConnection&& other) noexcept;
    TcpConnection& operator=(TcpConnection&& other) noexcept;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    // Sends every byte, waiting at most timeoutMs in all for room in the send buffer. False when the
    // peer is gone, an error occurred or the time ran out. A dead peer never raises SIGPIPE.
    bool sendAll(const void* data, std::size_t size, int timeoutMs);

    // Reads what has arrived, up to capacity bytes. waitMs 0 returns at once; a negative wait blocks
    // until data, close or shutdown.
    RecvResult receive(void* buffer, std::size_t capacity, int waitMs);

    // Ends both directions (wakes a receive blocked on another thread); the descriptor stays open.
    void shutdown();
    // Shuts down and closes the descriptor; further calls do nothing.
    void close();

private:
    int fd_ = -1;
};

// Connects to host:port (IPv4). Numeric addresses resolve at once; names resolve on a helper thread
// (HostLookup, platform/net/host_address.h) so that step() never waits on the resolver. Use either connectTcp (blocking, with a time-out) or
// start() then step() once per frame.
class TcpConnector {
public:
    TcpConnector();
    ~TcpConnector();
    TcpConnector(const TcpConnector&) = delete;
    TcpConnector& operator=(const TcpConnector&) = delete;

    // Begins resolving and connecting; the attempt fails once timeoutMs have passed.
    void start(const std::string& host, uint16_t port, int timeoutMs);
    // Advances the attempt, waiting at most waitMs (0: not at all).
    ConnectStatus step(int waitMs);
    // After Connected: the connection (once).
    TcpConnection take();
    // Abandons an attempt in progress (its socket closes).
    void reset();

private:
    struct State;
    std::unique_ptr<State> s_;
};

// Resolves and connects, waiting at most timeoutMs; on Connected `out` holds the connection.
ConnectStatus connectTcp(const std::string& host, uint16_t port, int timeoutMs, TcpConnection& out);

// A listening socket on 127.0.0.1 (for the local doubles of the outside servers).
class TcpListener {
public:
    TcpListener() = default;
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Listens on 127.0.0.1 at port (0: an ephemeral one). False on failure.
    bool listenLoopback(uint16_t port = 0);
    uint16_t port() const { return port_; }
    // Waits at most waitMs for a client; an open connection, or a closed one when none came.
    TcpConnection accept(int waitMs);
    void close();

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

} // namespace platform::net
