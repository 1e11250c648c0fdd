// A UDP socket bound for a test (on loopback or every address, on a port of the kernel's choosing or a given
// one), closed at scope end: a stranger, a relay, or another program holding a port.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace testsupport {

class BoundUdpSocket {
public:
    enum class On { Loopback, EveryAddress };

    explicit BoundUdpSocket(On on = On::Loopback, uint16_t port = 0)
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(on == On::Loopback ? INADDR_LOOPBACK : INADDR_ANY);
        a.sin_port = htons(port);
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~BoundUdpSocket()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    BoundUdpSocket(const BoundUdpSocket&) = delete;
    BoundUdpSocket& operator=(const BoundUdpSocket&) = delete;

    // False when the port could not be had (another socket holds it).
    bool bound() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    uint16_t port() const
    {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
        return ntohs(a.sin_port);
    }

private:
    int fd_ = -1;
};

// The first of `count` consecutive ports that are all free now, drawn away from the game's own range so
// that games other tests run on this machine are neither taken nor found; 0 when none was found.
inline uint16_t freePortRange(uint16_t count)
{
    for (int tries = 0; tries < 200; ++tries) {
        const uint16_t base = uint16_t(20000 + (unsigned(getpid()) * 7919u + unsigned(tries) * 104729u) % 30000u);
        bool free = true;
        for (uint16_t p = base; p < base + count && free; ++p)
            free = BoundUdpSocket(BoundUdpSocket::On::EveryAddress, p).bound();
        if (free) return base;
    }
    return 0;
}

} // namespace testsupport
