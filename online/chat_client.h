// The chat connection: connect, a receive thread that splits and filters the server's pushes into a
// queue the frame drains on the main thread, and senders that never raise SIGPIPE.
#pragma once

#include "platform/net/tcp_socket.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct ChatOptions {
    int connectTimeoutMs = 10000;
    // How long a send may wait for room in the socket before the connection counts as dead.
    int sendTimeoutMs = 2000;
    // Bytes of pushes kept for the frame; beyond it the oldest go (a flooding server costs bounded memory).
    std::size_t maxQueuedBytes = 1u << 20;
};

class ChatConnection {
public:
    explicit ChatConnection(ChatOptions options = {});
    // Shuts the connection down, joins the receive thread, then closes.
    ~ChatConnection();
    ChatConnection(const ChatConnection&) = delete;
    ChatConnection& operator=(const ChatConnection&) = delete;

    // True while connected and the server has not closed.
    bool connected() const { return connected_.load(); }
    // Sends one message with its zero byte; false when not connected or the peer is gone.
    bool sendMessage(std::string_view text);
    // Pushes received since the last call, oldest first, already filtered by sanitizeChatText.
    std::vector<std::string> takePushes();
    // True once the receive thread has ended (server closed, error, or close()).
    bool receiveEnded() const { return ended_.load(); }
    // Shutdown, join the receive thread, close. Safe to call twice.
    void close();

private:
    friend class ChatConnectAttempt;
    // Takes the connected socket and starts the receive thread; false (and closed) when no thread starts.
    bool startReceiving(platform::net::TcpConnection conn);
    void receiveLoop();

    ChatOptions options_;
    platform::net::TcpConnection socket_;
    std::thread thread_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> ended_{true};
    std::mutex sendLock_;
    std::mutex queueLock_;
    std::deque<std::string> queue_;
    std::size_t queuedBytes_ = 0;
};

// A connect to the chat server that the frame steps without waiting: the name is resolved and the
// connection made while the frame goes on, and the result comes in the first step after it is known.
class ChatConnectAttempt {
public:
    // Begins connecting to host ("name" or "name:port") at port unless the host names its own.
    ChatConnectAttempt(const char* host, uint16_t port, const ChatOptions& options = {});
    // Nothing while the attempt goes on (after waiting at most waitMs for it); then, once, the result code
    // of connectChatServer, with a new connection object (connected or not) in socket.
    std::optional<int> step(std::unique_ptr<ChatConnection>& socket, int waitMs = 0);

private:
    ChatOptions options_;
    platform::net::TcpConnector connector_;
    int early_ = -1; // the result known at once (a host that cannot be one), else -1
    bool reported_ = false;
};

// Connects to the chat server and starts the receive thread, waiting for the result. Results: 0 connected, 1 the network could
// not start (never on this platform), 2 host name not found, 3 no socket, 4 connect failed or timed out,
// 5 thread not started. socket always receives a connection object, connected or not, so a caller that
// connects only while it is null never retries. A host written "name:port" is reached at that port
// instead of the given one (a port that is not a number in 1..65535 counts as a host not found).
int connectChatServer(std::unique_ptr<ChatConnection>& socket, const char* host, uint16_t port,
                      const ChatOptions& options = {});
