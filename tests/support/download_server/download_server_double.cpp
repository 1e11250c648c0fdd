// Download server double: one thread serves connections one after the other from the current script.
#include "support/download_server/download_server_double.h"
#include "support/wait_deadlines.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace net = platform::net;

std::string okReply(const std::string& body)
{
    // For body "abc" this gives "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc".
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string requestedPath(const std::string& request)
{
    if (request.rfind("GET ", 0) != 0)
        return {};
    const std::size_t end = request.find(' ', 4);
    std::string target = request.substr(4, end == std::string::npos ? std::string::npos : end - 4);
    if (target.rfind("http://", 0) == 0) {
        const std::size_t slash = target.find('/', 7);
        target = slash == std::string::npos ? std::string() : target.substr(slash);
    }
    const std::size_t first = target.find_first_not_of('/');
    return first == std::string::npos ? std::string() : target.substr(first);
}

DownloadServerDouble::DownloadServerDouble()
{
    // The zeroed address leaves sin_port 0, so bind picks a free port, which getsockname then
    // reads back; any failing step throws.
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("download server double: no loopback port");
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
}

DownloadServerDouble::~DownloadServerDouble()
{
    // run() and serve() check stop_ between short waits, so the join returns without a client's
    // help; the socket is closed afterwards because run() polls it until then.
    stop_.store(true);
    thread_.join();
    ::close(listenFd_);
}

void DownloadServerDouble::setReply(DownloadReply reply)
{
    std::lock_guard<std::mutex> g(lock_);
    reply_ = std::move(reply);
}

void DownloadServerDouble::setFile(const std::string& path, std::string body, DownloadReply pacing)
{
    // holdAt arrives counted in body bytes and is shifted by the header's length. For a 4-byte
    // body with holdAt 1, a 40-byte header makes it 41. SIZE_MAX is left alone because it means no
    // hold.
    pacing.bytes = okReply(body);
    if (pacing.holdAt != SIZE_MAX)
        pacing.holdAt += pacing.bytes.size() - body.size();
    std::lock_guard<std::mutex> g(lock_);
    files_[path] = std::move(pacing);
}

std::vector<std::string> DownloadServerDouble::requests()
{
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
}

void DownloadServerDouble::run()
{
    while (!stop_.load()) {
        pollfd p{listenFd_, POLLIN, 0};
        // A 50 ms poll keeps stop_ checked while idle. Connections are served one at a time, since
        // serve() returns before the next accept.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        net::TcpConnection c(fd);
        serve(c, fd);
    }
}

bool DownloadServerDouble::awaitTakenIn(int fd)
{
    // On loopback a byte leaves the send queue once the client's socket has queued it (and acknowledged it). A
    // client that went away, or reads no more, leaves it there.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kGenerousWaitMs);
    while (!stop_.load() && std::chrono::steady_clock::now() < giveUp) {
        int unsent = 0;
        pollfd p{fd, 0, 0};
        // Polling with no events still reports error and hang-up, so a client that went away ends
        // the wait at once. SIOCOUTQ gives the bytes still in fd's send queue.
        if (::ioctl(fd, SIOCOUTQ, &unsent) != 0 || ::poll(&p, 1, 0) != 0)
            return false;
        if (unsent == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void DownloadServerDouble::serve(net::TcpConnection& c, int fd)
{
    std::string request;
    char buf[2048];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kGenerousWaitMs);
    // The request is read up to the blank line ending its header, 64 KiB, stop or the deadline. A
    // request cut short by the deadline is still recorded, but a closed connection ends serving
    // with nothing recorded.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && !stop_.load() &&
           std::chrono::steady_clock::now() < deadline) {
        net::RecvResult r = c.receive(buf, sizeof buf, 50);
        if (r.status == net::RecvStatus::Data)
            request.append(buf, r.size);
        else if (r.status != net::RecvStatus::WouldBlock)
            return;
    }
    DownloadReply reply;
    {
        std::lock_guard<std::mutex> g(lock_);
        requests_.push_back(request);
        auto file = files_.find(requestedPath(request));
        // The script is copied under the lock, so a setReply or setFile during sending does not
        // change this reply.
        reply = file != files_.end() ? file->second : reply_;
    }
    std::size_t total = std::min(reply.bytes.size(), reply.stopAfter);
    std::size_t sent = 0, piece = 0;
    bool held = false;
    while (sent < total && !stop_.load()) {
        std::size_t n = total - sent;
        if (!reply.pieces.empty())
            n = std::min(n, std::max<std::size_t>(1, reply.pieces[std::min(piece, reply.pieces.size() - 1)]));
        if (sent < reply.holdAt)
            n = std::min(n, reply.holdAt - sent);
        if (!c.sendAll(reply.bytes.data() + sent, n, testsupport::kGenerousWaitMs))
            return;
        sent += n;
        ++piece;
        // The hold runs once, only when released is set. The loop checks it every 10 ms and sends
        // one byte every kHeldByteMs, ending early if those bytes finish the reply.
        if (!held && sent >= reply.holdAt && reply.released) {
            held = true;
            auto nextByte = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHeldByteMs);
            while (!stop_.load() && !reply.released() && sent < total) {
                if (std::chrono::steady_clock::now() >= nextByte) {
                    if (!c.sendAll(reply.bytes.data() + sent, 1, testsupport::kGenerousWaitMs))
                        return;
                    ++sent;
                    nextByte = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHeldByteMs);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        // The pause follows every write except the last.
        if (reply.pauseMs > 0 && sent < total)
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.pauseMs));
    }
    // delivered_ counts only replies whose every sent byte has left the send queue, including
    // replies cut short by stopAfter.
    if (awaitTakenIn(fd))
        delivered_.fetch_add(1);
    if (reply.stall) {
        // Hold the connection until the client gives up or the double stops.
        while (!stop_.load()) {
            // Keeps the connection open without sending until the client closes it, a read fails,
            // or the double stops.
            net::RecvResult r = c.receive(buf, sizeof buf, 50);
            if (r.status == net::RecvStatus::Closed || r.status == net::RecvStatus::Error)
                break;
        }
    }
}
