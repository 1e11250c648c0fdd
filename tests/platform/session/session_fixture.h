// Test helpers for the session layer: an event recorder with waits, a ready-made peer, and a lossy UDP relay.
#pragma once

#include "platform/session/connect_gate.h"
#include "platform/session/peer_session.h"
#include "platform/session/session_wire.h"
#include "support/udp_socket.h"
#include "support/wait_until.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sessiontest {

using namespace session;

inline const Guid kApp = *Guid::parse("{69FB063E-7655-220B-0115-276C968EA977}");

// A test peer's pace: discovery and keep-alives come quickly, and its link time-out is one only a dead peer
// reaches. A busy machine holds a thread for seconds (a 10 ms sleep woke 2.1 s late at load 160), and a live
// peer held that long is silent that long: with a short time-out every test would be one hold from red.
inline Options patientOptions()
{
    Options o;
    o.port = 0;
    o.enumRetryMs = 100;
    o.timeoutMs = testsupport::kGenerousWaitMs;
    o.pingIntervalMs = 100;
    return o;
}

// For a test about a time-out: the game's own, which the test judges with room (let go no sooner than this, and
// waited for until the generous deadline after it). A peer's silence is judged on the one link the test judges,
// which takes this time-out (PeerSession::setLinkTimeout) once the test is about to silence that peer, so that
// every other link keeps the patient one; a time-out of the whole peer (a connect's, a connection's that never
// joins) goes in its options (judgedOptions), which a busy machine can make a join outlast: a judged peer that
// must join first takes a longer one.
constexpr uint32_t kJudgedTimeoutMs = 5000;
inline Options judgedOptions(uint32_t timeoutMs = kJudgedTimeoutMs)
{
    Options o = patientOptions();
    o.timeoutMs = timeoutMs;
    return o;
}

// The least a session time-out of `ms` lasts as a test's clock sees it: the session's clock counts whole
// milliseconds, so its deadlines may fall up to one before the exact time.
inline std::chrono::milliseconds noSoonerThan(uint64_t ms) { return std::chrono::milliseconds(ms) - std::chrono::milliseconds(1); }

// How long a test waits for a join's outcome: past a patient join's own deadline, when it gives up by itself.
constexpr int kJoinWaitMs = 2 * testsupport::kGenerousWaitMs;

// The game's connect reply: map name at 0, download host at 256, 306 bytes.
inline std::vector<uint8_t> gameReply(const std::string& map, const std::string& dl)
{
    std::vector<uint8_t> r(306, 0);
    std::memcpy(r.data(), map.data(), std::min<size_t>(map.size(), 255));
    std::memcpy(r.data() + 256, dl.data(), std::min<size_t>(dl.size(), 49));
    return r;
}

class Recorder {
public:
    std::function<void(SessionEvent&)> extra;  // runs first, on the dispatch thread

    void operator()(SessionEvent& e)
    {
        if (extra) extra(e);
        std::lock_guard lk(mu_);
        events_.push_back(e);
        threads_.push_back(std::this_thread::get_id());
        cv_.notify_all();
    }

    // Waits until pred holds for the recorded events; false on time-out. The default deadline is generous: the
    // suite runs beside other work, and a wait that succeeds returns at once.
    static constexpr int kWaitMs = testsupport::kGenerousWaitMs;
    bool waitFor(const std::function<bool(const std::vector<SessionEvent>&)>& pred, int ms = kWaitMs)
    {
        std::unique_lock lk(mu_);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Looked at on every recorded event, and every 10 ms for conditions on more than the events.
        while (!pred(events_)) {
            if (std::chrono::steady_clock::now() >= end) return false;
            cv_.wait_for(lk, std::chrono::milliseconds(10));
        }
        return true;
    }

    bool waitCount(EventKind k, size_t n, int ms = kWaitMs)
    {
        return waitFor([&](auto& ev) { return countIn(ev, k) >= n; }, ms);
    }

    static size_t countIn(const std::vector<SessionEvent>& ev, EventKind k)
    {
        size_t n = 0;
        for (auto& e : ev)
            if (e.kind == k) ++n;
        return n;
    }

    std::vector<SessionEvent> events() const
    {
        std::lock_guard lk(mu_);
        return events_;
    }
    std::vector<std::thread::id> threads() const
    {
        std::lock_guard lk(mu_);
        return threads_;
    }
    size_t count(EventKind k) const { return countIn(events(), k); }
    std::vector<SessionEvent> of(EventKind k) const
    {
        std::vector<SessionEvent> out;
        for (auto& e : events())
            if (e.kind == k) out.push_back(e);
        return out;
    }

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<SessionEvent> events_;
    std::vector<std::thread::id> threads_;
};

// One peer with its recorder; the host side answers joins with the game's 306-byte reply.
struct TestPeer {
    Recorder rec;
    std::vector<uint8_t> reply = gameReply("de_dust", "dl.example");
    PeerSession s;  // last: closed first, while the recorder still exists

    explicit TestPeer(const std::string& name, Options o = patientOptions(), RelayFilter relayFilter = {}) : s(o)
    {
        rec.extra = [this](SessionEvent& e) {
            if (e.kind == EventKind::IndicateConnect) e.replyData = reply;
        };
        s.initialize([this](SessionEvent& e) { rec(e); }, std::move(relayFilter));
        s.setPeerInfo(name);
    }

    std::string at() const { return "127.0.0.1:" + std::to_string(s.listenPort()); }

    bool hostSession(const std::string& name, uint32_t maxPlayers = 0, const std::string& password = "")
    {
        SessionDesc d;
        d.application = kApp;
        d.name = name;
        d.maxPlayers = maxPlayers;
        d.password = password;
        d.applicationData.assign(100, 0);
        std::memcpy(d.applicationData.data(), "CFT 1 ****-**** 1", 17);
        if (s.host(d) != result::Ok) return false;
        return rec.waitCount(EventKind::CreatePlayer, 1);
    }

    // Joins and waits for the connect result; returns it.
    int32_t join(const TestPeer& host, const std::string& password = "", int ms = kJoinWaitMs)
    {
        return joinAt(host.at(), password, ms);
    }
    int32_t joinAt(const std::string& where, const std::string& password = "", int ms = kJoinWaitMs)
    {
        SessionDesc d;
        d.application = kApp;
        d.password = password;
        AsyncHandle h = 0;
        size_t before = rec.count(EventKind::ConnectComplete);
        int32_t r = s.connect(d, where, h);
        if (r != result::Pending) return r;
        if (!rec.waitCount(EventKind::ConnectComplete, before + 1, ms)) return 1;
        return rec.of(EventKind::ConnectComplete).back().result;
    }

    // Ids of the players this peer currently knows (created and not destroyed).
    std::vector<PlayerId> livePlayers() const { return liveIn(rec.events()); }
    static std::vector<PlayerId> liveIn(const std::vector<SessionEvent>& events)
    {
        std::vector<PlayerId> ids;
        for (auto& e : events) {
            if (e.kind == EventKind::CreatePlayer) ids.push_back(e.player);
            if (e.kind == EventKind::DestroyPlayer) std::erase(ids, e.player);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

// A stand-in host on a raw socket that one peer's search asks: its answers mark points in that peer's events.
// The peer's network thread reads its socket in order, and loopback delivers a datagram before sendto returns,
// so once the peer's handler has had an answer it has had the events of everything that reached the peer's
// socket before that answer was sent. "Nothing happened" is proven up to a mark, not after a pause.
class SearchMarker {
public:
    explicit SearchMarker(TestPeer& peer) : peer_(peer)
    {
        instance_ = Guid::random();
        started_ = peer.s.enumHosts("127.0.0.1:" + std::to_string(sock_.port()), kApp, search_) == result::Ok;
    }
    ~SearchMarker()
    {
        if (started_) peer_.s.cancelAsyncOperation(search_);
    }
    SearchMarker(const SearchMarker&) = delete;
    SearchMarker& operator=(const SearchMarker&) = delete;

    AsyncHandle search() const { return search_; }

    // Lets the peer ask `unanswered` times more without an answer (it asks once per Options::enumRetryMs of its
    // own time), counting from now, then answers its next question; succeeds once the peer's handler has had
    // that answer.
    ::testing::AssertionResult mark(int unanswered = 0)
    {
        if (!started_) return ::testing::AssertionFailure() << "the peer did not start the marker's search";
        uint8_t stale[2048];
        while (recv(sock_.fd(), stale, sizeof stale, MSG_DONTWAIT) > 0) {
        }
        wire::EnumRequest asked;
        for (int i = 0; i <= unanswered; ++i)
            if (!nextQuestion(asked)) return ::testing::AssertionFailure() << "the peer stopped asking the marker";
        const std::string name = "marque" + std::to_string(++marks_);
        answer(asked, name);
        // Loopback loses a datagram too when the peer's socket buffer is full, as a flood just before the mark
        // leaves it: each question the peer asks meanwhile gets the same answer, and whichever reaches the handler
        // first marks a point no earlier than the first answer's.
        const auto arrived = [&](const std::vector<SessionEvent>& ev) {
            return std::any_of(ev.begin(), ev.end(), [&](const SessionEvent& e) {
                return e.kind == EventKind::EnumHostsResponse && e.session.name == name;
            });
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kGenerousWaitMs);
        while (!peer_.rec.waitFor(arrived, kQuestionPollMs)) {
            if (std::chrono::steady_clock::now() >= end)
                return ::testing::AssertionFailure() << "the marker's answers never reached the peer's handler ("
                                                     << droppedAt(peer_.s.listenPort()) << " datagrams dropped at its socket)";
            if (takeQuestion(asked, 0)) answer(asked, name);
        }
        return ::testing::AssertionSuccess();
    }

private:
    static constexpr int kQuestionPollMs = 100;

    // The peer's next question, waiting for it up to waitMs (0: only one already here).
    bool takeQuestion(wire::EnumRequest& asked, int waitMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        uint8_t buf[2048];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{sock_.fd(), POLLIN, 0};
            if (poll(&p, 1, int(std::max<long long>(left.count(), 0))) <= 0) {
                if (left.count() <= 0) return false;
                continue;
            }
            const ssize_t n = recv(sock_.fd(), buf, sizeof buf, 0);
            wire::RawMessage m;
            if (n <= 0 || wire::decodeRaw(buf, size_t(n), m) != wire::DecodeError::Ok) continue;
            if (const auto* q = std::get_if<wire::EnumRequest>(&m)) {
                asked = *q;
                return true;
            }
        }
    }
    bool nextQuestion(wire::EnumRequest& asked) { return takeQuestion(asked, testsupport::kGenerousWaitMs); }

    void answer(const wire::EnumRequest& asked, const std::string& name)
    {
        wire::EnumReply mark;
        mark.application = kApp;
        mark.instance = instance_;
        mark.token = asked.token;
        mark.sentMs = asked.sentMs;
        mark.name = name;
        const auto bytes = wire::encodeRaw(mark);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(peer_.s.listenPort());
        sendto(sock_.fd(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    // The datagrams the kernel dropped at the UDP socket bound to this loopback port, full buffer and all, as
    // /proc/net/udp counts them; -1 when it is not listed.
    static long droppedAt(uint16_t port)
    {
        FILE* f = std::fopen("/proc/net/udp", "r");
        if (!f) return -1;
        char line[512];
        long drops = -1;
        while (std::fgets(line, sizeof line, f)) {
            unsigned localPort = 0;
            long d = 0;
            // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ref pointer drops
            if (std::sscanf(line, " %*d: %*x:%x %*x:%*x %*x %*x:%*x %*x:%*x %*x %*d %*d %*s %*d %*s %ld", &localPort, &d) == 2 && localPort == port)
                drops = d;
        }
        std::fclose(f);
        return drops;
    }

    TestPeer& peer_;
    testsupport::BoundUdpSocket sock_;
    Guid instance_;
    AsyncHandle search_ = 0;
    bool started_ = false;
    int marks_ = 0;
};

// UDP relay between a client and a server port that drops, duplicates and delays datagrams, seeded (with all
// three rates at 0, a plain relay that counts what the server sent).
class LossyRelay {
public:
    LossyRelay(uint16_t serverPort, uint32_t seed, double drop, double dup, double hold = 0.1)
        : rng_(seed), drop_(drop), dup_(dup), hold_(hold)
    {
        server_.sin_family = AF_INET;
        server_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        server_.sin_port = htons(serverPort);
        thread_ = std::thread([this] { run(); });
    }
    ~LossyRelay()
    {
        stop_ = true;
        thread_.join();
    }
    uint16_t port() const { return sock_.port(); }
    // From now on, every datagram from the client (or the server) that carries `marker` is lost, for `ms` from
    // the first one.
    void loseFromClient(const std::string& marker, uint64_t ms) { lose(fromClient_, carrying(marker), ms); }
    void loseFromServer(const std::string& marker, uint64_t ms) { lose(fromServerLoss_, carrying(marker), ms); }
    // From now on, every datagram from the client (or the server) for which `lost` holds is lost, for `ms` from
    // the first one. `lost` sees every datagram from that side, lost or not.
    void loseFromClientIf(std::function<bool(std::string_view)> lost, uint64_t ms) { lose(fromClient_, std::move(lost), ms); }
    void loseFromServerIf(std::function<bool(std::string_view)> lost, uint64_t ms) { lose(fromServerLoss_, std::move(lost), ms); }
    // From the server's first datagram that is not a cookie answer (its answer to the handshake), every
    // datagram from the client is lost until the client asks to connect again (a connection request under an
    // id it had not used), which passes: the client's half of the handshake ends, the server's cannot.
    void muteClientOnceServerAnswersUntilAskedAgain()
    {
        std::lock_guard lk(loseMu_);
        muting_ = Mute::Armed;
    }
    size_t dropped() const { return dropped_; }
    size_t fromServer() const { return fromServer_; }
    size_t passedFromClient() const { return passedFromClient_; }  // client datagrams passed on to the server
    // When each client datagram passed on to the server was sent on, from just before to just after: it reached
    // the server's socket in between.
    struct Passed {
        std::chrono::steady_clock::time_point before, after;
    };
    std::vector<Passed> passTimesFromClient()
    {
        std::lock_guard lk(loseMu_);
        return passTimes_;
    }

private:
    void run()
    {
        std::uniform_real_distribution<double> u(0, 1);
        std::vector<std::pair<std::vector<uint8_t>, sockaddr_in>> held;  // one-packet reordering
        uint8_t buf[65536];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) {
                for (auto& [h, t] : held) pass(h, t);
                held.clear();
                continue;
            }
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0) continue;
            bool fromServer = from.sin_port == server_.sin_port && from.sin_addr.s_addr == server_.sin_addr.s_addr;
            if (fromServer) ++fromServer_;
            if (fromServer) startMute(buf, size_t(n));
            if (!fromServer) client_ = from, haveClient_ = true;
            if (!haveClient_) continue;
            sockaddr_in to = fromServer ? client_ : server_;
            // Every datagram is shown to a test's loss and to the mute, whatever else loses it.
            const bool lostByTest = lostOnPurpose(fromServer ? fromServerLoss_ : fromClient_, buf, size_t(n));
            const bool lostToMute = !fromServer && muted(buf, size_t(n));
            if (u(rng_) < drop_ || lostByTest || lostToMute) {
                ++dropped_;
                continue;
            }
            std::vector<uint8_t> pkt(buf, buf + n);
            if (u(rng_) < hold_) {  // hold it back behind the next one
                held.emplace_back(pkt, to);
                continue;
            }
            pass(pkt, to);
            if (u(rng_) < dup_) pass(pkt, to);
            for (auto& [h, t] : held) pass(h, t);
            held.clear();
        }
    }

    void pass(const std::vector<uint8_t>& pkt, const sockaddr_in& to)
    {
        const auto before = std::chrono::steady_clock::now();
        sendto(fd_, pkt.data(), pkt.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (to.sin_port == server_.sin_port && to.sin_addr.s_addr == server_.sin_addr.s_addr) {
            ++passedFromClient_;
            std::lock_guard lk(loseMu_);
            passTimes_.push_back({before, std::chrono::steady_clock::now()});
        }
    }

    struct Loss {
        std::function<bool(std::string_view)> lost;
        uint64_t ms = 0;
        std::chrono::steady_clock::time_point since{};
    };
    static std::function<bool(std::string_view)> carrying(const std::string& marker)
    {
        return [marker](std::string_view d) { return d.find(marker) != std::string_view::npos; };
    }
    void lose(Loss& l, std::function<bool(std::string_view)> lost, uint64_t ms)
    {
        std::lock_guard lk(loseMu_);
        l = {std::move(lost), ms, {}};
    }
    bool lostOnPurpose(Loss& l, const uint8_t* data, size_t size)
    {
        std::lock_guard lk(loseMu_);
        if (!l.lost || !l.lost(std::string_view(reinterpret_cast<const char*>(data), size))) return false;
        const auto now = std::chrono::steady_clock::now();
        if (l.since == std::chrono::steady_clock::time_point{}) l.since = now;
        return now - l.since < std::chrono::milliseconds(l.ms);
    }

    void startMute(const uint8_t* data, size_t size)
    {
        std::lock_guard lk(loseMu_);
        if (muting_ == Mute::Armed && !(size >= 4 && std::memcmp(data, "VTCK", 4) == 0)) muting_ = Mute::On;
    }
    // Every client datagram: whether the mute loses it.
    bool muted(const uint8_t* data, size_t size)
    {
        std::lock_guard lk(loseMu_);
        session::detail::EnetConnectRequest request;
        const bool asks = session::detail::parseEnetConnect(data, size, request);
        if (muting_ != Mute::On) {
            if (asks) clientConnectIds_.push_back(request.connectId);
            return false;
        }
        if (!asks || std::find(clientConnectIds_.begin(), clientConnectIds_.end(), request.connectId) != clientConnectIds_.end())
            return true;
        muting_ = Mute::Off;
        return false;
    }

    std::mutex loseMu_;
    Loss fromClient_, fromServerLoss_;
    std::vector<Passed> passTimes_;
    enum class Mute { Off, Armed, On } muting_ = Mute::Off;
    std::vector<uint32_t> clientConnectIds_;  // of the connection requests the client sent before the mute
    testsupport::BoundUdpSocket sock_;
    const int fd_ = sock_.fd();
    sockaddr_in server_{}, client_{};
    bool haveClient_ = false;
    std::mt19937 rng_;
    double drop_, dup_, hold_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> dropped_{0}, fromServer_{0}, passedFromClient_{0};
    std::thread thread_;
};

} // namespace sessiontest
