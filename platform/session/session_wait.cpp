// How long the network thread may sleep: until the earliest of ENet's own deadlines (keep-alive pings,
// retransmissions) and the session's timers, so an idle session costs a wake-up per deadline, not per tick.
#include "platform/session/session_runtime.h"

#include <sys/timerfd.h>
#include <unistd.h>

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
        // A retransmission (or the peer's time-out) when something reliable awaits its acknowledgement, or
        // our own keep-alive if that comes first (keepHeard); otherwise ENet's keep-alive ping. Never less than a
        // millisecond, so a deadline ENet does not act on at once cannot make the thread spin.
        uint32_t at = q->lastReceiveTime + q->pingInterval;
        if (!enet_list_empty(&q->sentReliableCommands)) {
            const uint32_t ownPing = q->lastSendTime + q->pingInterval;
            at = int32_t(ownPing - q->nextTimeout) < 0 ? ownPing : q->nextTimeout;  // the earlier: ENet's clock wraps
        }
        soonest(now + std::max<uint64_t>(1, enetMsUntil(at, enetNow)));
    }
    return due;
}

uint64_t Runtime::nextDueMs(uint64_t now) const
{
    uint64_t due = std::min(enetDueMs(now), silenceDueMs(now));
    auto soonest = [&due](uint64_t t) { due = std::min(due, t); };
    // While the dispatch thread watches the socket it releases the held relays (and is told of their deadline).
    if (uint64_t held = heldRelaysDue.load(); held && !socketWatched.load()) soonest(held);
    for (const auto& [h, op] : enums) soonest(op.nextSend);
    for (const auto& [p, l] : links)
        if ((l.kind == LinkKind::Incoming || l.kind == LinkKind::AwaitingHandler) && l.deadline) soonest(l.deadline + 1);
    if (role == Role::Connecting) soonest(std::min(connectDeadline + 1, nextConnectTry));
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
    const uint64_t now = nowMs(), due = nextDueMs(now);
    if (due >= netWakeAt.load()) return;
    if (due <= now) return wake();
    // Typically a reliable message's retransmission time: by then its acknowledgement has usually come in
    // (read by whoever watches the socket), and the network thread finds nothing to do.
    uint64_t asked = dueAsked.load();
    while ((asked == 0 || due < asked) && !dueAsked.compare_exchange_weak(asked, due)) {
    }
    wakeNetAt(due);
}

void Runtime::wakeNetAt(uint64_t at)
{
    auto soonEnough = [this, at] {
        const uint64_t armed = netTimerAt.load();
        return armed != 0 && armed <= at;
    };
    // Should it fire (and be forgotten) meanwhile, the network thread it wakes plans its next wake-up itself.
    if (netTimerFd < 0 || soonEnough()) return;
    std::lock_guard lk(netTimerMu);
    if (soonEnough()) return;
    netTimerAt = at;
    // steady_clock is CLOCK_MONOTONIC: nowMs times are the timer's own clock.
    itimerspec t{};
    t.it_value.tv_sec = time_t(at / 1000);
    t.it_value.tv_nsec = long(at % 1000) * 1000000L;
    timerfd_settime(netTimerFd, TFD_TIMER_ABSTIME, &t, nullptr);
}

void Runtime::netTimerFired()
{
    uint64_t expirations;
    [[maybe_unused]] auto n = ::read(netTimerFd, &expirations, sizeof expirations);
    std::lock_guard lk(netTimerMu);
    // A request made since it fired set it again (for a time not yet passed): that one still stands.
    if (netTimerAt <= nowMs()) netTimerAt = 0;
}

void Runtime::handlersBusy()
{
    const uint64_t now = nowMs();
    busySince.store(now);
    handlerWatch.store(kHandlerTimed);
    wakeNetAt(now + kNetTickMs);
}

void Runtime::checkHandlerWatch()
{
    if (handlerWatch.load() != kHandlerTimed) return;
    const uint64_t end = busySince.load() + kNetTickMs;
    if (nowMs() < end) return wakeNetAt(end);
    uint8_t timed = kHandlerTimed;
    handlerWatch.compare_exchange_strong(timed, kHandlerOverdue);
}

} // namespace session::detail
