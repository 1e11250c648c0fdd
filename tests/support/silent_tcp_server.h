// A TCP server on loopback that does not take a connection until told: its queue of one is held by a client
// of its own, so a new connect waits (the system drops its call) until that one is accepted.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace testsupport {

struct SilentTcpServer {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int accepted = -1;
    uint16_t port = 0;
    SilentTcpServer()
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 0) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
            ::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            ADD_FAILURE() << "no silent server";
        port = ntohs(a.sin_port);
    }
    SilentTcpServer(const SilentTcpServer&) = delete;
    SilentTcpServer& operator=(const SilentTcpServer&) = delete;
    // Takes the client that held the queue: the next call of a waiting connect gets through.
    void acceptOne() { accepted = ::accept(listener, nullptr, nullptr); }
    ~SilentTcpServer()
    {
        for (int fd : {accepted, filler, listener})
            if (fd >= 0)
                ::close(fd);
    }
};

} // namespace testsupport
