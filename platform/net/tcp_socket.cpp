// TCP connections, connector and listener on BSD sockets.
#include "platform/net/tcp_socket.h"

#include "platform/net/host_address.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace platform::net {

namespace {

using Clock = std::chrono::steady_clock;

// Rounded up: a wait of the whole milliseconds left would wake before the deadline, and a part of a
// millisecond left would count as none, so a time-out would end up to a millisecond early.
int msUntil(Clock::time_point deadline)
{
    // ceil rounds a part-millisecond up (2.3 ms left gives 3); a deadline already passed gives a
    // negative count, returned as 0.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : int(left);
}

// Waits for `events` on fd for at most waitMs (negative: no limit), retrying on signals.
bool waitFor(int fd, short events, int waitMs)
{
    pollfd p{fd, events, 0};
    // The deadline is fixed once, so a poll interrupted by a signal resumes with only the time
    // that remains rather than the full waitMs again; a negative waitMs ignores it.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs);
    for (;;) {
        // With waitMs 0, msUntil yields 0 and poll only checks readiness once without sleeping.
        int r = ::poll(&p, 1, waitMs < 0 ? -1 : msUntil(deadline));
        if (r > 0)
            return true;
        // Zero from poll means the wait ran out with fd not ready.
        if (r == 0)
            return false;
        if (errno != EINTR)
            return true; // let the following call report the error
    }
}

} // namespace

// ---- TcpConnection ------------------------------------------------------------------------------

TcpConnection::TcpConnection(int fd) : fd_(fd)
{
    // A negative fd, as accept passes when accept4 fails, gives a connection that reports isOpen()
    // false.
    if (fd_ >= 0) {
        int flags = ::fcntl(fd_, F_GETFL);
        ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
        ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
        // TCP_NODELAY turns off Nagle's algorithm, so small writes leave at once instead of
        // waiting to be merged.
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
}

TcpConnection::~TcpConnection() { close(); }

// The moved-from object is left with -1, so its destructor closes nothing.
TcpConnection::TcpConnection(TcpConnection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept
{
    // Without the self-check, close() would end the connection and the copy would then take the -1
    // it left.
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool TcpConnection::sendAll(const void* data, std::size_t size, int timeoutMs)
{
    if (fd_ < 0)
        return false;
    const char* p = static_cast<const char*>(data);
    // One deadline covers the whole send, not each chunk; a timeout of 0 or less sends only what
    // fits in the buffer now and fails on the first EAGAIN.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    while (size > 0) {
        // MSG_NOSIGNAL turns a dead peer into an EPIPE error instead of SIGPIPE; MSG_DONTWAIT
        // keeps each call from blocking.
        ssize_t n = ::send(fd_, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            // Partial sends advance the pointer: of 10000 bytes, if 6000 go now, the loop
            // continues with the other 4000.
            p += n;
            size -= std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            int left = msUntil(deadline);
            if (left <= 0 || !waitFor(fd_, POLLOUT, left))
                return false;
            continue;
        }
        return false;
    }
    return true;
}

RecvResult TcpConnection::receive(void* buffer, std::size_t capacity, int waitMs)
{
    if (fd_ < 0)
        return {RecvStatus::Closed, 0};
    // recv with zero capacity returns 0, which would read as Closed, so this case answers
    // WouldBlock instead.
    if (capacity == 0)
        return {RecvStatus::WouldBlock, 0};
    // waitFor is false only on a time-out; a negative wait blocks until data arrives or shutdown()
    // makes the socket readable, which recv then reports as 0, i.e. Closed.
    if (waitMs != 0 && !waitFor(fd_, POLLIN, waitMs))
        return {RecvStatus::WouldBlock, 0};
    for (;;) {
        ssize_t n = ::recv(fd_, buffer, capacity, MSG_DONTWAIT);
        if (n > 0)
            return {RecvStatus::Data, std::size_t(n)};
        if (n == 0)
            return {RecvStatus::Closed, 0};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {RecvStatus::WouldBlock, 0};
        // A reset or unconnected socket counts as a normal end; other errors are reported as
        // Error.
        if (errno == ECONNRESET || errno == ENOTCONN || errno == EPIPE)
            return {RecvStatus::Closed, 0};
        return {RecvStatus::Error, 0};
    }
}

void TcpConnection::shutdown()
{
    // The descriptor stays open, so a thread blocked on it wakes without its descriptor number
    // being freed for reuse under it.
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

void TcpConnection::close()
{
    if (fd_ < 0)
        return;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
}

// ---- TcpConnector -------------------------------------------------------------------------------

struct TcpConnector::State {
    std::unique_ptr<HostLookup> lookup;
    uint16_t port = 0;
    Clock::time_point deadline;
    // Owned here until take() moves it into a TcpConnection; -1 when there is none.
    int fd = -1;
    // True once connect() has been issued and the attempt is waiting for the socket to become
    // writable.
    bool connecting = false;
    ConnectStatus result = ConnectStatus::Failed;
    // A fresh or reset connector counts as finished, so step() returns Failed without doing
    // anything.
    bool finished = true;

    // Closes a socket nobody took, so start() or reset() abandoning an attempt closes it.
    ~State()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

TcpConnector::TcpConnector() : s_(std::make_unique<State>()) {}
TcpConnector::~TcpConnector() = default;

void TcpConnector::start(const std::string& host, uint16_t port, int timeoutMs)
{
    // A new State replaces the old one, dropping any earlier attempt's socket and lookup.
    s_ = std::make_unique<State>();
    s_->port = port;
    // This one deadline covers both the name lookup and the connect.
    s_->deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    s_->finished = false;
    s_->lookup = std::make_unique<HostLookup>(host);
}

ConnectStatus TcpConnector::step(int waitMs)
{
    State& s = *s_;
    if (s.finished)
        return s.result;
    // Records the outcome for later step() calls; only a Connected socket is kept for take().
    auto finish = [&](ConnectStatus r) {
        s.finished = true;
        s.result = r;
        if (r != ConnectStatus::Connected && s.fd >= 0) {
            ::close(s.fd);
            s.fd = -1;
        }
        return r;
    };
    if (!s.connecting) {
        const HostLookup::Status lookup = s.lookup->status();
        if (lookup == HostLookup::Status::Pending) {
            if (msUntil(s.deadline) <= 0)
                return finish(ConnectStatus::Unresolved);
            // There is nothing to poll while the lookup runs, so the call sleeps at most 5 ms even
            // when more wait was allowed (step(50) sleeps 5).
            if (waitMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(waitMs, 5)));
            return ConnectStatus::Pending;
        }
        if (lookup == HostLookup::Status::NotFound)
            return finish(ConnectStatus::Unresolved);
        // The non-blocking socket makes connect return EINPROGRESS instead of waiting.
        s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
        if (s.fd < 0)
            return finish(ConnectStatus::NoSocket);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(s.port);
        sa.sin_addr.s_addr = s.lookup->address();
        int r = ::connect(s.fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        if (r == 0)
            return finish(ConnectStatus::Connected);
        // EINTR counts as in progress: the connect carries on, and writability reports its end.
        if (errno != EINPROGRESS && errno != EINTR)
            return finish(ConnectStatus::Failed);
        s.connecting = true;
    }
    int left = msUntil(s.deadline);
    // With waitMs 50 and 30 ms left, poll waits 30; waitMs 0 polls without waiting.
    int wait = waitMs < 0 ? left : std::min(waitMs, left);
    pollfd p{s.fd, POLLOUT, 0};
    int r = ::poll(&p, 1, wait);
    if (r > 0) {
        int err = 0;
        socklen_t len = sizeof err;
        // Writability only says the attempt ended; SO_ERROR tells success from refusal.
        if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
            return finish(ConnectStatus::Failed);
        return finish(ConnectStatus::Connected);
    }
    if (r < 0 && errno != EINTR)
        return finish(ConnectStatus::Failed);
    // Past the deadline the attempt ends as Failed, which covers time-outs.
    if (msUntil(s.deadline) <= 0)
        return finish(ConnectStatus::Failed);
    return ConnectStatus::Pending;
}

TcpConnection TcpConnector::take()
{
    if (!s_->finished || s_->result != ConnectStatus::Connected || s_->fd < 0)
        return TcpConnection();
    int fd = s_->fd;
    // Clearing the field makes a second take() return a closed connection.
    s_->fd = -1;
    return TcpConnection(fd);
}

void TcpConnector::reset() { s_ = std::make_unique<State>(); }

ConnectStatus connectTcp(const std::string& host, uint16_t port, int timeoutMs, TcpConnection& out)
{
    TcpConnector c;
    c.start(host, port, timeoutMs);
    ConnectStatus r;
    // Every pending path checks the deadline, so the loop ends by the time-out at latest.
    while ((r = c.step(50)) == ConnectStatus::Pending) {
    }
    if (r == ConnectStatus::Connected)
        out = c.take();
    return r;
}

// ---- TcpListener --------------------------------------------------------------------------------

TcpListener::~TcpListener() { close(); }

bool TcpListener::listenLoopback(uint16_t port)
{
    close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd_ < 0)
        return false;
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname reads back the port actually bound, so a request for port 0 stores the ephemeral
    // port the system chose.
    socklen_t len = sizeof sa;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        close();
        return false;
    }
    port_ = ntohs(sa.sin_port);
    return true;
}

TcpConnection TcpListener::accept(int waitMs)
{
    if (fd_ < 0 || !waitFor(fd_, POLLIN, waitMs))
        return TcpConnection();
    // The constructor makes the accepted socket non-blocking with TCP_NODELAY; a failed accept4
    // gives -1, a closed connection.
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    return TcpConnection(fd);
}

void TcpListener::close()
{
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
    }
    fd_ = -1;
    // port() reads 0 after close, as before any listen.
    port_ = 0;
}

} // namespace platform::net
