// Session search: the enumeration of one host (a typed name looked up off the frame first), the list its
// answers fill, their expiry, the list's end and the search's cancel.
#include "core/engine.h"

#include "online/session_list.h"
#include "platform/core/clock.h"
#include "platform/net/host_address.h"
#include "platform/session/peer_session.h"
#include "ui/cchat.h"

namespace result = session::result;
namespace net = platform::net;

namespace {

// A new search lists its own answers only: the running one (a screen left without its back button) ends
// and what it found goes. The caller holds sessionLock.
void endRunningSearch(Engine& e)
{
    if (const uint32_t running = e.enumHandle.exchange(0); running != 0)
        e.dpPeer->cancelAsyncOperation(running);
    e.sessionList->clear();
}

// Starts the enumeration of `where`, which names no host to look up. The lock is held until the handle is
// known, so an answer is never judged against the old one, and a search's end is never taken for this one's.
int32_t startEnumeration(Engine& e, const std::string& where)
{
    std::lock_guard lk(e.sessionLock);
    endRunningSearch(e);
    session::AsyncHandle h = 0;
    const int32_t r = e.dpPeer->enumHosts(where, *e.applicationGuid, h);
    if (r < 0)
        return r;
    e.enumHandle = h;
    return result::Ok;
}

} // namespace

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
    searchLookup.reset();
    // An address, the whole network (no host) or a text whose port is not one starts (or fails) at once; a
    // name waits for the name service on a thread of its own, never on the frame or under the lock.
    std::string host;
    uint16_t port = 0;
    bool portGiven = false;
    if (!net::splitHostPort(searchHost, 0, host, port, &portGiven) || host.empty() || net::parseIPv4(host))
        return startEnumeration(*this, searchHost);
    {
        std::lock_guard lk(sessionLock);
        endRunningSearch(*this);
    }
    searchLookupPort = portGiven ? ":" + std::to_string(port) : std::string();
    searchLookup = std::make_shared<net::HostLookup>(host, nameResolver);
    return result::Ok;
}

void Engine::stepSessionSearch()
{
    if (!searchLookup)
        return;
    const net::HostLookup::Status found = searchLookup->status();
    if (found == net::HostLookup::Status::Pending)
        return;
    const std::string where = net::formatIPv4(searchLookup->address()) + searchLookupPort;
    searchLookup.reset();
    int32_t r = result::PlayerNotReachable;
    if (found == net::HostLookup::Status::Found && dpPeer && applicationGuid)
        r = startEnumeration(*this, where);
    // A search that could not start ends where the LAN menu ends one that fails at once; the internet list
    // shows nothing more than the search screen.
    if (r < 0 && lanMode && (state == MenuState::SessionSearch || state == MenuState::LanMenu)) {
        if (messagePanel)
            messagePanel->add("SessionsDlgEnumHosts error", 2);
        setState(MenuState::LanMenu);
    }
}

void Engine::cancelSessionSearch()
{
    searchLookup.reset();
    if (const uint32_t handle = enumHandle.load(); handle != 0 && dpPeer)
        dpPeer->cancelAsyncOperation(handle);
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

void Engine::onSessionSearchEnded(uint32_t handle)
{
    // Compared and cleared under the lock a search's start holds: a search started since the handle was
    // read keeps its handle and its answers.
    std::lock_guard lk(sessionLock);
    if (handle != enumHandle)
        return;
    sessionList->clear();
    enumHandle = 0;
}

void Engine::expireSessions()
{
    uint32_t now = platform::clockMs();
    std::lock_guard lk(sessionLock);
    sessionList->expire(now, uint32_t(sessionTimeout));
}
