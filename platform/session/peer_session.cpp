// PeerSession's calls: argument checks, then commands posted to the session's network thread; and Guid.
#include "platform/session/peer_session.h"

#include "platform/net/host_address.h"
#include "platform/session/session_crypto.h"
#include "platform/session/session_runtime.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

namespace session {

using detail::Runtime;

// ---------------------------------------------------------------------------------------------------
// Guid

bool Guid::isNull() const
{
    // True only when all 16 bytes are zero, which is the state of a default-constructed Guid.
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

std::optional<Guid> Guid::parse(std::string_view t)
{
    // The braced form is 38 characters. Stripping the braces leaves the same 36-character
    // hyphenated body that the unbraced form must have.
    if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
    // Any other length fails, including 32 hex digits with no hyphens.
    if (t.size() != 36) return std::nullopt;
    Guid g;
    size_t k = 0;
    // i walks the text and k walks the bytes. 32 hex digits and 4 hyphens fill the 36 characters,
    // so k ends at exactly 16.
    for (size_t i = 0; i < 36;) {
        // Hyphens must sit at 8, 13, 18 and 23, giving groups of 8-4-4-4-12 digits.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (t[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        // Each group has an even length, so i always lands on a digit pair and t[i + 1] stays
        // inside the text. Bytes are stored in text order with no swapping; for example "1a" gives
        // 1 * 16 + 10 = 26.
        int hi = hex(t[i]), lo = hex(t[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        g.bytes[k++] = uint8_t(hi * 16 + lo);
        i += 2;
    }
    return g;
}

std::string Guid::toString() const
{
    // The braced text is 38 characters plus the terminator, which fits in 40.
    char buf[40];
    const auto& b = bytes;
    // Uppercase, braced, and in the same byte order parse() reads, so parse(g.toString()) gives g
    // back.
    std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return buf;
}

Guid Guid::random()
{
    Guid g;
    crypto::randomBytes(g.bytes.data(), g.bytes.size());
    // Byte 6 keeps its low nibble, and its high nibble becomes 4.
    g.bytes[6] = uint8_t((g.bytes[6] & 0x0F) | 0x40);  // version 4
    // Byte 8 keeps its low six random bits, and its top two bits become binary 10.
    g.bytes[8] = uint8_t((g.bytes[8] & 0x3F) | 0x80);
    return g;
}


namespace {

// Splits "host[:port]" and resolves it (IPv4) in the caller's thread; an empty host means the local
// broadcast address.
int32_t resolve(const std::string& text, uint16_t defaultPort, bool allowBroadcast, ENetAddress& out, bool& broadcast,
                bool* portGiven = nullptr)
{
    std::string hostPart;
    uint16_t port = defaultPort;
    // A text that does not split fails before any lookup, and port falls back to defaultPort when
    // none is given.
    if (!platform::net::splitHostPort(text, defaultPort, hostPart, port, portGiven))
        return result::InvalidHostAddress;
    out.port = port;
    // An empty host part is the broadcast case.
    broadcast = hostPart.empty();
    if (broadcast) {
        if (!allowBroadcast) return result::InvalidHostAddress;
        out.host = ENET_HOST_BROADCAST;
        return result::Ok;
    }
    // A name that does not resolve gets its own code, so connect() can report it later in the
    // completion event instead of returning it.
    if (enet_address_set_host(&out, hostPart.c_str()) != 0) return result::PlayerNotReachable;
    return result::Ok;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// PeerSession

struct PeerSession::Impl {
    Options opt;
    // Serialises the calls that replace or drop rt. It is always taken before rtMu.
    std::mutex lifeMu;  // initialize / close / reopen
    // Guards rt and name. It is mutable so that the const current() can lock it.
    mutable std::mutex rtMu;
    // Callers work on a copy from current(), so a runtime that close() or reopenInRange() swaps
    // out stays alive until their call returns.
    std::shared_ptr<Runtime> rt;
    std::string name;  // under rtMu

    std::shared_ptr<Runtime> current() const
    {
        std::lock_guard lk(rtMu);
        return rt;
    }

    bool holdsRangePort(const Runtime& r) const
    {
        // Port 0 accepts any bound port, and a portRange of 0 counts as 1. For example, port 2302
        // with range 8 accepts 2302 through 2309.
        return opt.port == 0 || detail::inPortRange(r.port, opt.port, std::max<uint16_t>(opt.portRange, 1));
    }

    // A socket opened while every port of the range was taken stays where it is, unreachable for joiners who
    // ask the range: open another, and when it gets a port of the range, it takes the old one's place (whose
    // running searches end). Nothing changes while a session runs or when the range is still full. Called
    // with lifeMu held, never on the dispatch thread (stopping joins it).
    bool reopenInRange(EventHandler handler)
    {
        std::shared_ptr<Runtime> old = current();
        if (!old || holdsRangePort(*old) || old->dispatchId.load() == std::this_thread::get_id())
            return false;
        {
            std::lock_guard lk(old->snapMu);
            if (old->snap.inSession)
                return false;
        }
        auto fresh = std::make_shared<Runtime>();
        fresh->opt = opt;
        // host() passes nullptr, so the old handler carries over. initialize() passes its own
        // handler.
        fresh->handler = handler ? std::move(handler) : old->handler;
        // The first filter is kept, and the filter given to a later initialize() is never used.
        fresh->relayFilter = old->relayFilter;
        // Handles go on from the old numbers: one the caller still holds never names a new operation.
        fresh->nextHandle = old->nextHandle.load();
        // If the new socket fails to open, the old runtime stays in place untouched.
        if (fresh->start() != result::Ok)
            return false;
        // The fresh socket also missed the range, so it is discarded and the old one is kept.
        if (!holdsRangePort(*fresh)) {
            fresh->stop();
            return false;
        }
        {
            // The fresh runtime is published before the old one is stopped, so new calls reach it
            // while the old threads are joined. stop() runs outside rtMu, so current() never waits
            // on it.
            std::lock_guard lk(rtMu);
            rt = fresh;
        }
        old->stop();
        return true;
    }
};

PeerSession::PeerSession(Options options) : impl_(std::make_unique<Impl>())
{
    // Each runtime started later gets its own copy of these options.
    impl_->opt = std::move(options);
}

PeerSession::~PeerSession()
{
    // On a never-initialised or already-closed peer, close() just returns NotInitialized.
    close();
}

int32_t PeerSession::initialize(EventHandler handler, RelayFilter relayFilter)
{
    std::lock_guard life(impl_->lifeMu);
    // Once a runtime exists, only a successful reopen gives Ok.
    if (impl_->current()) return impl_->reopenInRange(std::move(handler)) ? result::Ok : result::AlreadyInitialized;
    auto rt = std::make_shared<Runtime>();
    rt->opt = impl_->opt;
    rt->handler = std::move(handler);
    rt->relayFilter = std::move(relayFilter);
    // On failure nothing is stored and rt stays empty, so initialize() may be called again.
    int32_t r = rt->start();
    if (r != result::Ok) return r;
    std::lock_guard lk(impl_->rtMu);
    impl_->rt = std::move(rt);
    return result::Ok;
}

int32_t PeerSession::getServiceCaps(ServiceCaps& caps) const
{
    // Reads only Options, so it works before initialize() and after close().
    caps.enumRetryIntervalMs = impl_->opt.enumRetryMs;
    caps.defaultPort = impl_->opt.defaultPort;
    return result::Ok;
}

int32_t PeerSession::setPeerInfo(const std::string& name)
{
    std::lock_guard lk(impl_->rtMu);
    // Kept in Impl rather than the runtime, so the name outlives close() and reopening. It is read
    // when host() or connect() runs, so a later change does not touch a session already started.
    impl_->name = name.substr(0, wire::kMaxName);
    return result::Ok;
}

int32_t PeerSession::getPeerInfo(PlayerId id, PlayerInfo& info) const
{
    auto rt = impl_->current();
    if (!rt) return result::NotInitialized;
    // Reads the snapshot of players kept in the runtime, under snapMu, not the network thread's
    // own state.
    std::lock_guard lk(rt->snapMu);
    auto it = rt->snap.players.find(id);
    if (it == rt->snap.players.end()) return result::InvalidPlayer;
    info = it->second;
    return result::Ok;
}

int32_t PeerSession::host(const SessionDesc& desc)
{
    {
        // The range may have freed up since the socket opened.
        std::lock_guard life(impl_->lifeMu);
        // The outcome is ignored here, because the range check further down refuses a port still
        // outside the range.
        impl_->reopenInRange(nullptr);
    }
    // Read after the reopen, which may have replaced the runtime.
    auto rt = impl_->current();
    if (!rt) return result::NotInitialized;
    // Size limits are checked before inSession is claimed, so a refusal here leaves the state
    // unchanged.
    if (desc.name.size() > wire::kMaxName || desc.applicationData.size() > wire::kMaxApplicationData)
        return result::InvalidArgument;
    {
        std::lock_guard lk(rt->snapMu);
        if (rt->snap.inSession) return result::AlreadyInSession;
        rt->snap.inSession = true;  // a second host() before the first ran is refused too
    }
    std::string name;
    {
        std::lock_guard lk(impl_->rtMu);
        name = impl_->name;
    }
    // Joiners look for the session on the ports of the range: hosting elsewhere would leave it unreachable.
    if (!impl_->holdsRangePort(*rt)) {
        std::lock_guard lk(rt->snapMu);
        // Releases the claim taken above, so a later host() or connect() can still run.
        rt->snap.inSession = false;
        return result::PortUnavailable;
    }
    // The high half is 1 to 0x7FFF and the low half is 1, so the id is never 0. For example, a
    // random value of 65536 gives 65536 % 32767 = 2, plus 1 = 3, so the id is 0x00030001.
    PlayerId first = ((crypto::randomU32() % 0x7FFF) + 1) << 16 | 1;
    // desc and name are captured by value, so the caller may change its own copies once host()
    // returns.
    rt->post([rt = rt.get(), desc, name, first] { rt->cmdHost(desc, name, first); });
    return result::Ok;
}

int32_t PeerSession::enumHosts(const std::string& hostAndPort, const Guid& application, AsyncHandle& handle)
{
    auto rt = impl_->current();
    if (!rt) return result::NotInitialized;
    ENetAddress addr{};
    bool broadcast = false, portGiven = false;
    int32_t r = resolve(hostAndPort, impl_->opt.defaultPort, impl_->opt.allowBroadcast, addr, broadcast, &portGiven);
    if (r != result::Ok) return r;
    // With no port given and defaultPortRange 8, eight ports from defaultPort are asked. A range
    // of 0 still asks one port, and an explicit port asks only that one.
    const uint16_t ports = portGiven ? 1 : std::max<uint16_t>(impl_->opt.defaultPortRange, 1);
    // Each call takes the next number from the runtime's counter, which reopenInRange() carries
    // over.
    handle = rt->nextHandle++;
    AsyncHandle h = handle;
    rt->post([rt = rt.get(), h, addr, ports, broadcast, application] { rt->cmdEnum(h, addr, ports, broadcast, application); });
    // The enumeration has started: the caller treats any negative result as a failed search.
    return result::Ok;
}

int32_t PeerSession::cancelAsyncOperation(AsyncHandle handle)
{
    auto rt = impl_->current();
    if (!rt) return result::NotInitialized;
    // Only 0 is refused here. Any other handle is posted, and the network thread decides whether
    // it names anything.
    if (handle == 0) return result::InvalidHandle;
    rt->post([rt = rt.get(), handle] { rt->cmdCancel(handle); });
    return result::Ok;
}

int32_t PeerSession::connect(const SessionDesc& desc, const std::string& hostAndPort, AsyncHandle& handle)
{
    auto rt = impl_->current();
    if (!rt) return result::NotInitialized;
    ENetAddress addr{};
    bool broadcast = false;
    // Broadcast is never allowed for a connect, whatever Options say.
    int32_t r = resolve(hostAndPort, impl_->opt.defaultPort, false, addr, broadcast);
    if (r != result::Ok && r != result::PlayerNotReachable) return r;
    {
        std::lock_guard lk(rt->snapMu);
        if (rt->snap.inSession) return result::AlreadyInSession;
        // Only a resolved address claims the session. An unresolved one completes with a failure
        // without ever having held it.
        if (r == result::Ok) rt->snap.inSession = true;
    }
    std::string name;
    {
        std::lock_guard lk(impl_->rtMu);
        name = impl_->name;
    }
    handle = rt->nextHandle++;
    AsyncHandle h = handle;
    if (r == result::PlayerNotReachable) {
        // A host name that does not resolve is reported where a failed connect is: in its completion.
        rt->post([rt = rt.get(), h] {
            // The handle is stored before emitConnectComplete, which is given only the result.
            rt->connectHandle = h;
            rt->emitConnectComplete(result::PlayerNotReachable);
        });
        return result::Pending;
    }
    rt->post([rt = rt.get(), desc, addr, name, h] { rt->cmdConnect(desc, addr, name, h); });
    return result::Pending;
}

int32_t PeerSession::sendTo(PlayerId target, const void* data, size_t size, uint32_t flags)
{
    auto rt = impl_->current();
    if (!rt) return result::NotInitialized;
    // The size is checked first, so a zero-length send with null data is accepted.
    if (size > wire::kMaxPayload) return result::SendTooLarge;
    if (size && !data) return result::InvalidArgument;
    return rt->sendFromCaller(target, flags, {static_cast<const uint8_t*>(data), size});
}

int32_t PeerSession::getRoundTripMs(PlayerId id, uint32_t& ms) const
{
    auto rt = impl_->current();
    if (!rt) return result::NotInitialized;
    std::lock_guard lk(rt->snapMu);
    // Round-trip times come from the published snapshot.
    auto it = rt->snap.rtt.find(id);
    if (it == rt->snap.rtt.end()) return result::InvalidPlayer;
    ms = it->second;
    return result::Ok;
}

int32_t PeerSession::setLinkTimeout(PlayerId id, uint32_t ms)
{
    auto rt = impl_->current();
    if (!rt) return result::NotInitialized;
    {
        std::lock_guard lk(rt->snapMu);
        // While hosting, any other known member qualifies. A member may only name the host. Calls
        // made before joining, or naming itself, fail.
        const bool linked = rt->snap.joined && id != rt->snap.localId && rt->snap.players.count(id) &&
                            (rt->snap.localId == rt->snap.hostId || id == rt->snap.hostId);
        if (!linked) return result::InvalidPlayer;
    }
    rt->post([rt = rt.get(), id, ms] { rt->cmdLinkTimeout(id, ms); });
    return result::Ok;
}

int32_t PeerSession::terminateSession()
{
    auto rt = impl_->current();
    if (!rt) return result::NotInitialized;
    {
        std::lock_guard lk(rt->snapMu);
        if (!rt->snap.joined) return result::NoSession;
        // Only the host may end the session.
        if (rt->snap.localId != rt->snap.hostId) return result::NotHost;
    }
    rt->post([rt = rt.get()] { rt->cmdTerminate(); });
    return result::Ok;
}

int32_t PeerSession::close()
{
    std::lock_guard life(impl_->lifeMu);
    std::shared_ptr<Runtime> rt = impl_->current();
    if (!rt) return result::NotInitialized;
    // From the dispatch thread, stop() would have to join the thread it runs on.
    if (rt->dispatchId.load() == std::this_thread::get_id()) return result::WrongThread;
    {
        std::lock_guard lk(impl_->rtMu);
        // The pointer is cleared first, so calls arriving from here on get NotInitialized while
        // stop() joins the threads.
        impl_->rt.reset();
    }
    rt->stop();
    return result::Ok;
}

PlayerId PeerSession::localPlayerId() const
{
    auto rt = impl_->current();
    // 0 stands for nobody, as it does before initialize() or before joining.
    if (!rt) return 0;
    std::lock_guard lk(rt->snapMu);
    return rt->snap.localId;
}

PlayerId PeerSession::hostPlayerId() const
{
    auto rt = impl_->current();
    if (!rt) return 0;
    std::lock_guard lk(rt->snapMu);
    return rt->snap.hostId;
}

bool PeerSession::isHost() const
{
    auto rt = impl_->current();
    if (!rt) return false;
    std::lock_guard lk(rt->snapMu);
    // localId is 0 until hosting or joining, so an unjoined peer is not the host even when hostId
    // is also 0.
    return rt->snap.localId != 0 && rt->snap.localId == rt->snap.hostId;
}

uint16_t PeerSession::listenPort() const
{
    auto rt = impl_->current();
    // Reads port without taking snapMu.
    return rt ? rt->port : 0;
}


} // namespace session
