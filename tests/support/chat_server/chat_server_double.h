// A chat server double on 127.0.0.1 (ephemeral port): takes several clients, records every frame they
// send (split at zero bytes), relays chat lines between them when asked, and pushes bytes in the ways a
// real server's writes may arrive.
#pragma once

#include "platform/net/tcp_socket.h"
#include "support/wait_deadlines.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ChatServerDouble {
public:
    ChatServerDouble();
    ~ChatServerDouble();

    uint16_t port() const { return listener_.port(); }
    // The waits' deadline: the generous one of all waits between threads, as a wait that succeeds returns at once.
    static constexpr int kWaitMs = testsupport::kGenerousWaitMs;
    // Waits until at least n clients are connected.
    bool waitForClients(std::size_t n, int timeoutMs = kWaitMs);
    bool waitForClient(int timeoutMs = kWaitMs) { return waitForClients(1, timeoutMs); }
    std::size_t clientCount();
    // Waits until at least n frames were recorded (from all clients); returns a copy of them.
    std::vector<std::string> waitForFrames(std::size_t n, int timeoutMs = kWaitMs);
    std::vector<std::string> frames();

    // When on, every chat line a client sends (a frame whose root is racine) goes to every other client,
    // as the chat room of a real server does. Presence records are never relayed.
    void setRelay(bool on) { relay_.store(on); }
    // Called on the server's thread for every frame received, with the sending client's number (counted
    // from 1 in order of connection).
    void onFrame(std::function<void(int client, const std::string& frame)> f);

    // Raw bytes as one write to every connected client (a frame is text + '\0').
    bool pushRaw(const std::string& bytes);
    bool pushFrame(const std::string& text) { return pushRaw(text + std::string(1, '\0')); }
    // One write per byte, with a short pause between them.
    bool pushByteByByte(const std::string& text);
    // Ends every client's connection (the server keeps listening).
    void closeClient();

private:
    struct Client {
        platform::net::TcpConnection conn;
        std::string partial;
        int number = 0;
    };
    void run();
    bool readClient(Client& c, std::vector<std::pair<int, std::string>>& complete);

    platform::net::TcpListener listener_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> relay_{false};
    std::mutex lock_;
    std::condition_variable changed_;
    // Added and removed only by the server's thread, under the lock; read there without it.
    std::vector<std::unique_ptr<Client>> clients_;
    int nextNumber_ = 1;
    std::vector<std::string> frames_;
    std::function<void(int, const std::string&)> onFrame_;
};
