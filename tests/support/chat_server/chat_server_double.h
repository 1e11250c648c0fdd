// A chat server double on 127.0.0.1 (ephemeral port): takes one client at a time, records every frame
// it sends (split at zero bytes), and pushes bytes in the ways a real server's writes may arrive.
#pragma once

#include "platform/net/tcp_socket.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ChatServerDouble {
public:
    ChatServerDouble();
    ~ChatServerDouble();

    uint16_t port() const { return listener_.port(); }
    // Waits until a client is connected.
    bool waitForClient(int timeoutMs = 5000);
    // Waits until at least n frames were recorded; returns a copy of them.
    std::vector<std::string> waitForFrames(std::size_t n, int timeoutMs = 5000);
    std::vector<std::string> frames();

    // Raw bytes as one write (a frame is text + '\0').
    bool pushRaw(const std::string& bytes);
    bool pushFrame(const std::string& text) { return pushRaw(text + std::string(1, '\0')); }
    // One write per byte, with a short pause between them.
    bool pushByteByByte(const std::string& text);
    // Ends the client's connection (the server keeps listening).
    void closeClient();

private:
    void run();

    platform::net::TcpListener listener_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::condition_variable changed_;
    platform::net::TcpConnection client_;
    bool hasClient_ = false;
    std::vector<std::string> frames_;
};
