// How long the network thread may sleep: until the earliest of ENet's own deadlines (keep-alive pings,
// retransmissions) and the session's timers, so an idle session costs a wake-up per deadline, not per tick.
#include "platform/session/session_runtime.h"

#include <sys/timerfd.h>

#include <algorithm>

namespace session::detail {
namespace {

// Milliseconds from ENet's clock reading `at` until `deadline`, 0 when it has passed (ENet's times wrap).
uint64_t enetMsUntil(uint32_t deadline, uint32_t at)
{
    const int32_t left = int32_t(deadline - at);
    return left > 0 ? uint64_t(left) : 0;
}

} // namespace

uint64_t Runtime::enetDueMs(uint64_t now) const
{
    uint64_t due = now + kNetIdleWaitMs;
    auto soonest = [&due](uint64_t t) { due = std::min(due, t); };
    const uint32_t enetNow = enet_time_get();
    for (const ENetPeer* q = enet->peers; q < enet->peers + enet->peerCount; ++q) {
        if (q->state == ENET_PEER_STATE_DISCONNECTED) continue;
        // Handshakes, goodbyes and queued commands move on ENet's service, not on a datagram of ours.
        // (Acknowledgements are not waited for: whoever reads the socket flushes them.)
        if (q->state != ENET_PEER_STATE_CONNECTED || !enet_list_empty(&q->outgoingCommands)) {
            soonest(now + kNetTickMs);
            continue;
        }
        // A retransmission (or the peer's time-out) when something reliable awaits its acknowledgement,
        // otherwise the keep-alive ping; never less than a millisecond, so a deadline ENet does not act on
        // at once cannot make the thread spin.
        const uint32_t at = !enet_list_empty(&q->sentReliableCommands) ? q->nextTimeout
                                                                        : q->lastReceiveTime + q->pingInterval;
        soonest(now + std::max<uint64_t>(1, enetMsUntil(at, enetNow)));
    }
    return due;
}

uint64_t Runtime::nextDueMs(uint64_t now) const
{
    uint64_t due = enetDueMs(now);
    auto soonest = [&due](uint64_t t) { due = std::min(due, t); };
    // While the dispatch thread watches the socket it releases the held relays (and is told of their deadline).
    if (uint64_t held = heldRelaysDue.load(); held && !socketWatched.load()) soonest(held);
    for (const auto& [h, op] : enums) soonest(op.nextSend);
    for (const auto& [p, l] : links)
        if ((l.kind == LinkKind::Incoming || l.kind == LinkKind::AwaitingHandler) && l.deadline) soonest(l.deadline + 1);
    if (role == Role::Connecting) soonest(connectDeadline + 1);
    if (role == Role::Migrating && hostPeer) {
        auto l = links.find(hostPeer);
        if (l != links.end()) soonest(l->second.deadline + 1);
    }
    if (role == Role::Host) {
        for (const auto& [id, m] : members)
            if (m.awaitingRejoin) soonest(m.rejoinDeadline + 1);
        soonest(nextRttTable);
    }
    soonest(nextSnapRtt);
    return due;
}

void Runtime::wakeIfDueSooner()
{
    if (std::this_thread::get_id() == netThread.get_id()) return; // it plans its own wait
    if (nextDueMs(nowMs()) < netWakeAt.load()) wake();
}

void Runtime::watchHandler(bool running)
{
    if (watchTimerFd < 0) return;
    handlerWatch.store(running ? kHandlerTimed : kHandlerIdle);
    itimerspec t{};
    if (running) t.it_value.tv_nsec = long(kNetTickMs) * 1000000L;
    timerfd_settime(watchTimerFd, 0, &t, nullptr);
}

} // namespace session::detail
