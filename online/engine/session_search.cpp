// Session search: the enumeration of one host, the list its answers fill, their expiry and the list's end.
#include "core/engine.h"

#include "online/session_list.h"
#include "platform/core/clock.h"
#include "platform/session/peer_session.h"

namespace result = session::result;

int32_t Engine::prepareSessionSearch()
{
    if (!dpPeer)
        return result::NotInitialized;
    session::ServiceCaps caps;
    int32_t r = dpPeer->getServiceCaps(caps);
    if (r < 0)
        return r;
    sessionTimeout = int32_t(3 * caps.enumRetryIntervalMs);
    return result::Ok;
}

int32_t Engine::enumSessions()
{
    if (!dpPeer || !applicationGuid)
        return result::NotInitialized;
    // A new search lists its own answers only: one still running (a screen left without its back button)
    // ends, and what it found goes. The lock is held until the handle is known, so an answer is never
    // judged against the old one.
    std::lock_guard lk(sessionLock);
    if (const uint32_t running = enumHandle.exchange(0); running != 0)
        dpPeer->cancelAsyncOperation(running);
    sessionList->clear();
    session::AsyncHandle h = 0;
    int32_t r = dpPeer->enumHosts(searchHost, *applicationGuid, h);
    if (r < 0)
        return r;
    enumHandle = h;
    return result::Ok;
}

int32_t Engine::onEnumHostsResponse(const session::SessionEvent& answer)
{
    std::lock_guard lk(sessionLock);
    if (answer.handle != enumHandle)
        return result::Ok;  // a search that has ended
    privateGame = answer.session.passwordRequired;
    sessionList->record(answer.session, answer.senderAddress, answer.roundTripMs, platform::clockMs());
    return result::Ok;
}

void Engine::expireSessions()
{
    uint32_t now = platform::clockMs();
    std::lock_guard lk(sessionLock);
    sessionList->expire(now, uint32_t(sessionTimeout));
}

void Engine::freeSessionList()
{
    std::lock_guard lk(sessionLock);
    sessionList->clear();
}
