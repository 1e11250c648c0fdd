// Stateless cookies in front of ENet's connection slots: a connection request takes a peer slot only when
// it carries a cookie that the host sent to its source address, so requests from forged or silent sources
// cost the host one small answer and no memory.
#pragma once

#include <enet/enet.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace session::detail {

// What an ENet datagram holds when it asks for a new connection.
struct EnetConnectRequest {
    uint32_t connectId = 0; // as on the wire (ENet compares it unconverted)
    uint32_t data = 0;      // the connect value: the cookie, once the source has one
};

// True when the datagram is a connection request (sent to no peer yet, first command CONNECT).
bool parseEnetConnect(const uint8_t* bytes, std::size_t size, EnetConnectRequest& out);

// The host's answer to a request without a valid cookie: echoes the request's connect id.
constexpr std::size_t kCookieReplySize = 12;
std::vector<uint8_t> encodeCookieReply(uint32_t connectId, uint32_t cookie);
bool parseCookieReply(const uint8_t* bytes, std::size_t size, uint32_t& connectId, uint32_t& cookie);

// Connection slots one source address (ip:port) may hold before it is a member: handshakes under way and
// connections that have not joined yet. A real joiner needs one (two while a retry overlaps its first try);
// a cookie holder asking for more is ignored, so it cannot take the slots that other joiners need.
constexpr std::size_t kMaxPendingConnectsPerAddress = 2;

// A slot whose handshake has not finished this long after the request is let go, without a word to the
// peer: a real peer on loopback or a LAN answers within milliseconds, ENet's own patience is tens of seconds.
constexpr uint64_t kHalfOpenMs = 2000;

class ConnectGate {
public:
    ConnectGate();
    // A cookie lasts one to two periods of this length.
    static constexpr uint64_t kPeriodMs = 10000;

    uint32_t cookieFor(const ENetAddress& from, uint64_t nowMs) const { return cookie(from, nowMs / kPeriodMs); }
    bool valid(const ENetAddress& from, uint32_t value, uint64_t nowMs) const;

private:
    uint32_t cookie(const ENetAddress& from, uint64_t period) const;
    std::array<uint8_t, 32> secret_{};
};

} // namespace session::detail
