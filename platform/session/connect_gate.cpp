// Connection cookies: parsing ENet's connection request, the cookie answer, and the network thread's side
// of the exchange (answering requests, reconnecting with a cookie, letting go of half-open slots).
#include "platform/session/connect_gate.h"

#include "platform/core/byte_reader.h"
#include "platform/core/byte_writer.h"
#include "platform/session/session_crypto.h"
#include "platform/session/session_runtime.h"

#include <enet/protocol.h>

#include <algorithm>
#include <cstring>

namespace session::detail {
namespace {

constexpr uint8_t kCookieMagic[4] = {'V', 'T', 'C', 'K'};

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

} // namespace

bool parseEnetConnect(const uint8_t* bytes, std::size_t size, EnetConnectRequest& out)
{
    if (!bytes || size < 2)
        return false;
    const uint16_t peerField = be16(bytes);
    if (peerField & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED)
        return false; // our hosts use no compressor: ENet drops such a datagram itself
    if ((peerField & ENET_PROTOCOL_MAXIMUM_PEER_ID) != ENET_PROTOCOL_MAXIMUM_PEER_ID)
        return false; // addressed to an existing peer
    std::size_t at = (peerField & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
    if (size < at + sizeof(ENetProtocolConnect))
        return false;
    ENetProtocolConnect c;
    std::memcpy(&c, bytes + at, sizeof c);
    if ((c.header.command & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT)
        return false;
    out.connectId = c.connectID;
    out.data = ENET_NET_TO_HOST_32(c.data);
    return true;
}

std::vector<uint8_t> encodeCookieReply(uint32_t connectId, uint32_t cookie)
{
    std::vector<uint8_t> out;
    ByteWriter w(out);
    w.bytes(kCookieMagic, 4);
    w.bytes(&connectId, 4); // echoed as it came
    w.u32(cookie);
    return out;
}

bool parseCookieReply(const uint8_t* bytes, std::size_t size, uint32_t& connectId, uint32_t& cookie)
{
    if (!bytes || size != kCookieReplySize || std::memcmp(bytes, kCookieMagic, 4) != 0)
        return false;
    ByteReader r(bytes + 4, size - 4);
    r.take(&connectId, 4);
    cookie = r.u32();
    return r.ok();
}

ConnectGate::ConnectGate() { crypto::randomBytes(secret_.data(), secret_.size()); }

uint32_t ConnectGate::cookie(const ENetAddress& from, uint64_t period) const
{
    uint8_t in[32 + 4 + 2 + 8];
    std::memcpy(in, secret_.data(), 32);
    std::memcpy(in + 32, &from.host, 4);
    std::memcpy(in + 36, &from.port, 2);
    std::memcpy(in + 38, &period, 8);
    const wire::Digest d = crypto::sha256(in, sizeof in);
    return ByteReader(d.data(), d.size()).u32();
}

bool ConnectGate::valid(const ENetAddress& from, uint32_t value, uint64_t nowMs) const
{
    const uint64_t period = nowMs / kPeriodMs;
    return value == cookie(from, period) || (period > 0 && value == cookie(from, period - 1));
}

size_t Runtime::pendingConnectsFrom(const ENetAddress& from) const
{
    size_t n = 0;
    for (const ENetPeer* q = enet->peers; q < enet->peers + enet->peerCount; ++q) {
        if (q->state == ENET_PEER_STATE_DISCONNECTED || q->state == ENET_PEER_STATE_ZOMBIE ||
            q->address.host != from.host || q->address.port != from.port)
            continue;
        auto l = links.find(const_cast<ENetPeer*>(q));
        if (l == links.end() || l->second.kind == LinkKind::Incoming || l->second.kind == LinkKind::AwaitingHandler ||
            l->second.kind == LinkKind::Closing)
            ++n;
    }
    return n;
}

bool Runtime::screenConnect(const ENetAddress& from, const uint8_t* bytes, size_t size)
{
    EnetConnectRequest req;
    if (!parseEnetConnect(bytes, size, req))
        return false;
    const uint64_t now = nowMs();
    if (gate.valid(from, req.data, now)) {
        // A source that already holds its share of slots gets nothing, not even an answer: its requests
        // must not crowd out other joiners. (A retransmission of a request that holds a slot is dropped
        // here as ENet would drop it.)
        if (pendingConnectsFrom(from) >= kMaxPendingConnectsPerAddress)
            return true;
        return false; // ENet takes it from here
    }
    // No slot, no memory: one answer of 12 bytes, smaller than the request, to the claimed source.
    auto reply = encodeCookieReply(req.connectId, gate.cookieFor(from, now));
    ENetBuffer buf{reply.data(), reply.size()};
    enet_socket_send(enet->socket, &from, &buf, 1);
    return true;
}

void Runtime::onCookie(const ENetAddress& from, const uint8_t* bytes, size_t size)
{
    uint32_t connectId = 0, value = 0;
    if (!parseCookieReply(bytes, size, connectId, value))
        return;
    ENetPeer* old = hostPeer;
    if (!old || old->state != ENET_PEER_STATE_CONNECTING || old->address.host != from.host ||
        old->address.port != from.port)
        return;
    if (role == Role::Connecting) {
        // The answer may be to any of this join's requests (each retry has its own id). One that brings the
        // cookie we already ask with changes nothing.
        if (std::find(connectTries.begin(), connectTries.end(), connectId) == connectTries.end() || value == connectValue)
            return;
        connectValue = value;
        connectAgain(nowMs());
        return;
    }
    if (old->connectID != connectId)
        return;
    auto it = links.find(old);
    if (it == links.end())
        return;
    ENetPeer* p = enet_host_connect(enet, &from, 2, value);
    if (!p)
        return;
    configurePeer(p);
    Link l = it->second;
    links.erase(it);
    enet_peer_reset(old);
    links[p] = l;
    hostPeer = p;
}

void Runtime::connectAgain(uint64_t now)
{
    nextConnectTry = now + kConnectRetryMs;
    ENetPeer* p = enet_host_connect(enet, &connectTarget, 2, connectValue);
    if (!p)
        return;
    configurePeer(p);
    if (hostPeer) {
        links.erase(hostPeer);
        enet_peer_reset(hostPeer);
    }
    Link l;
    l.kind = LinkKind::HostLink;
    links[p] = l;
    hostPeer = p;
    if (connectTries.size() >= kMaxConnectTries)
        connectTries.erase(connectTries.begin());
    connectTries.push_back(p->connectID);
}

void Runtime::resendCookieRequest()
{
    const enet_uint32 at = enet_time_get();
    ENetList& sent = hostPeer->sentReliableCommands;
    for (ENetListIterator i = enet_list_begin(&sent); i != enet_list_end(&sent); i = enet_list_next(i)) {
        auto* c = reinterpret_cast<ENetOutgoingCommand*>(i);
        if ((c->command.header.command & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT)
            continue;
        const int32_t since = int32_t(at - c->sentTime); // ENet's clock wraps
        // ENet just sent it again itself, or has sent it so often that its own time-out check (which shifts by
        // the count) is better left alone.
        if (since < int32_t(kConnectRetryMs / 2) || c->sendAttempts >= kMaxCookieRequestSends)
            return;
        // Due now: ENet's next service sends it again (and doubles the wait, which the next retry shortens).
        c->roundTripTimeout = enet_uint32(since);
        hostPeer->nextTimeout = at;
        return;
    }
}

void Runtime::retryConnect(uint64_t now)
{
    if (now < nextConnectTry)
        return;
    const bool connecting = hostPeer && hostPeer->state == ENET_PEER_STATE_CONNECTING;
    if (connecting && connectValue != wire::kConnectMagic) {
        // The request with the cookie is sent again under its own id: the host, which may already hold a slot
        // for it, takes it for a repeat, so this join never holds more than one slot there. ENet alone would
        // send it again after 0.5, 1.5 and 3.5 s, too seldom for a host whose socket overflows.
        nextConnectTry = now + kConnectRetryMs;
        resendCookieRequest();
        return;
    }
    // Our side of the handshake can end while the host's has not: when every acknowledgement of its answer
    // is lost, the host lets the half-open slot go in silence and never challenges us. Past its patience,
    // the link leads nowhere: ask again.
    auto l = hostPeer ? links.find(hostPeer) : links.end();
    const bool forgotten = l != links.end() && l->second.established && !l->second.challenged &&
                           now > l->second.establishedAt + kHalfOpenMs + kConnectRetryMs;
    if (hostPeer && !connecting && !forgotten) {
        nextConnectTry = now + kConnectRetryMs;
        return;
    }
    connectAgain(now);
}

void Runtime::reapHalfOpen(uint64_t now)
{
    for (ENetPeer* q = enet->peers; q < enet->peers + enet->peerCount; ++q) {
        if (q->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) {
            halfOpen.erase(q);
            continue;
        }
        auto [it, fresh] = halfOpen.try_emplace(q, HalfOpen{q->connectID, now});
        if (!fresh && it->second.connectId != q->connectID)
            it->second = HalfOpen{q->connectID, now};
        if (now - it->second.since > kHalfOpenMs) {
            enet_peer_reset(q);
            halfOpen.erase(it);
        }
    }
}

} // namespace session::detail
