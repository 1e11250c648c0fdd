// A download server double on 127.0.0.1 (ephemeral port). Each connection reads one request, records
// it, and answers with the current script: the reply bytes cut into given pieces, optionally paced,
// cut short, or left hanging.
#pragma once

#include "platform/net/tcp_socket.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct DownloadReply {
    std::string bytes;              // the whole reply as sent: header and body
    std::vector<std::size_t> pieces = {}; // write sizes in turn (the last one repeats); empty: one write
    int pauseMs = 0;                // pause between writes
    std::size_t stopAfter = SIZE_MAX; // send only this many bytes
    bool stall = false;             // after the bytes, keep the connection open without sending
    // Once this many bytes are sent (of the body, for a file), hold the rest until `released` says so: a transfer
    // caught halfway for as long as a test needs to see it, however busy the machine. A byte of the rest goes out
    // every kHeldByteMs meanwhile, so the client's idle time-out never ends a held transfer.
    std::size_t holdAt = SIZE_MAX;
    std::function<bool()> released = {};
};

// "HTTP/1.1 200 OK\r\nContent-Length: N\r\n\r\n" + body.
std::string okReply(const std::string& body);
// The path a request line asks for, without "http://host" and leading slashes; empty when it is not a GET.
std::string requestedPath(const std::string& request);

class DownloadServerDouble {
public:
    // Far below the game's 30 s idle time-out, however long a busy machine holds this double's thread.
    static constexpr int kHeldByteMs = 1000;

    DownloadServerDouble();
    ~DownloadServerDouble();

    uint16_t port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
    void setReply(DownloadReply reply);
    // A request for this path ("vantorelle/map150/x.exe"; leading slashes and the "http://host/" of the
    // request line are not part of it) is answered 200 with these bytes, written in the pieces and pauses
    // of `pacing` (its bytes are not used); other paths get the script reply.
    void setFile(const std::string& path, std::string body, DownloadReply pacing = {});
    std::vector<std::string> requests();
    // Replies sent whole (before a stall or a close) and taken in by the client's socket: from then on its
    // bytes wait for its reads alone, however long this double's thread or the client are held.
    int delivered() const { return delivered_.load(); }

private:
    void run();
    void serve(platform::net::TcpConnection& c, int fd);
    // Waits until the kernel has handed every byte written on fd to the client's socket; false when it never
    // will (the client went away or stopped reading).
    bool awaitTakenIn(int fd);

    int listenFd_ = -1; // its own listening socket: a connection's descriptor tells how much is still unsent
    uint16_t port_ = 0;
    std::atomic<int> delivered_{0};
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    DownloadReply reply_;
    std::vector<std::string> requests_;
    std::map<std::string, DownloadReply> files_;
};
