// Whether a peer is still there: judged on its silence, as any datagram from it is life (see heardAt).
#include "platform/session/session_runtime.h"

#include <poll.h>

#include <algorithm>

namespace session::detail {
namespace {

// Passes over the socket before a silence is judged, at most: ENet asks for a receive buffer of 256 KiB, which
// holds about 600 of the smallest datagrams (three passes); more come in while they are read.
constexpr int kSilenceDrainPasses = 8;

// The states of a connection whose peer must keep talking: connected, or saying goodbye. A handshake is
// judged by the connect and join deadlines.
bool judgedOnSilence(ENetPeerState state)
{
    return state == ENET_PEER_STATE_CONNECTED || state == ENET_PEER_STATE_DISCONNECT_LATER ||
           state == ENET_PEER_STATE_DISCONNECTING || state == ENET_PEER_STATE_ACKNOWLEDGING_DISCONNECT;
}

} // namespace

uint32_t Runtime::peerGivenUpMs() const
{
    // A minute at least: by then a live link has answered whatever a lossy path cost it, and a peer that
    // talks yet never acknowledges (nothing a live one does) is let go.
    return std::max<uint32_t>(60000, 6 * opt.timeoutMs);
}

uint32_t Runtime::silenceMs(size_t i) const
{
    const LinkTimeout& own = linkTimeouts[i];
    return own.ms != 0 && own.connectId == enet->peers[i].connectID ? own.ms : opt.timeoutMs;
}

void Runtime::cmdLinkTimeout(PlayerId id, uint32_t ms)
{
    ENetPeer* p = nullptr;
    if (role == Role::Host) {
        auto m = members.find(id);
        if (m != members.end() && !m->second.local) p = m->second.peer;
    } else if (id == hostId) {
        p = hostPeer;
    }
    if (!p) return;  // the link ended meanwhile
    linkTimeouts[size_t(p - enet->peers)] = {p->connectID, ms};
}

void Runtime::heardFrom(const ENetHost* host)
{
    const uint8_t* data = host->receivedData;
    if (host->receivedDataLength < 2) return;
    // ENet's header starts with the receiver's slot number, beside its flags and session bits.
    const uint16_t slot = uint16_t((data[0] << 8 | data[1]) &
                                   ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK));
    if (slot >= host->peerCount || slot >= heardAt.size()) return;
    const ENetPeer& q = host->peers[slot];
    if (q.address.host != host->receivedAddress.host || q.address.port != host->receivedAddress.port) return;
    heardAt[slot] = nowMs();
}

void Runtime::judgeSilence(uint64_t now)
{
    const auto silent = [this](size_t i, uint64_t at) { return heardAt[i] != 0 && at > heardAt[i] + silenceMs(i); };
    bool anySilent = false;
    for (size_t i = 0; i < enet->peerCount && i < heardAt.size(); ++i) {
        if (!judgedOnSilence(enet->peers[i].state))
            heardAt[i] = 0;
        else if (heardAt[i] == 0)  // first seen connected: its silence counts from here
            heardAt[i] = now;
        anySilent = anySilent || silent(i, now);
    }
    if (!anySilent) return;
    // What came in may still wait in the socket (the idle dispatch thread reads it, and a busy machine may have
    // held this process back): all of it is read before anyone is judged silent. ENet reads at most 256
    // datagrams a pass, and a socket that others filled meanwhile holds more in front of a member's own.
    for (int pass = 0; pass < kSilenceDrainPasses; ++pass) {
        serviceEnet();
        pollfd readable{enet->socket, POLLIN, 0};
        if (::poll(&readable, 1, 0) <= 0) break;
    }
    now = nowMs();
    for (size_t i = 0; i < enet->peerCount && i < heardAt.size(); ++i) {
        ENetPeer* q = &enet->peers[i];
        if (!judgedOnSilence(q->state) || !silent(i, now)) continue;
        heardAt[i] = 0;
        // What ENet does on its own time-out: forget the peer without a word, then tell the session.
        enet_peer_reset(q);
        onDisconnect(q, 0);
    }
}

void Runtime::keepHeard()
{
    const uint32_t enetNow = enet_time_get();
    for (ENetPeer* q = enet->peers; q < enet->peers + enet->peerCount; ++q)
        if (q->state == ENET_PEER_STATE_CONNECTED && !enet_list_empty(&q->sentReliableCommands) &&
            int32_t(enetNow - q->lastSendTime) >= int32_t(q->pingInterval))
            enet_peer_ping(q);
}

uint64_t Runtime::silenceDueMs(uint64_t now) const
{
    uint64_t due = now + kNetIdleWaitMs;
    for (size_t i = 0; i < enet->peerCount && i < heardAt.size(); ++i)
        if (heardAt[i] != 0 && judgedOnSilence(enet->peers[i].state)) due = std::min(due, heardAt[i] + silenceMs(i) + 1);
    return due;
}

} // namespace session::detail
