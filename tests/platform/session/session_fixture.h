// Test helpers for the session layer: an event recorder with waits, a ready-made peer, and a lossy UDP relay.
#pragma once

#include "platform/session/peer_session.h"
#include "support/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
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

inline Options fastOptions()
{
    Options o;
    o.port = 0;
    o.enumRetryMs = 100;
    o.timeoutMs = 1500;  // short, yet safe on a loaded two-core machine running tests in parallel
    o.pingIntervalMs = 100;
    return o;
}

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
    static constexpr int kWaitMs = 20000;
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

    explicit TestPeer(const std::string& name, Options o = fastOptions(), RelayFilter relayFilter = {}) : s(o)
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
    int32_t join(const TestPeer& host, const std::string& password = "", int ms = 4000)
    {
        return joinAt(host.at(), password, ms);
    }
    int32_t joinAt(const std::string& where, const std::string& password = "", int ms = 4000)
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
    // From now on, every datagram from the client for which `lost` holds is lost, for `ms` from the first one.
    void loseFromClientIf(std::function<bool(std::string_view)> lost, uint64_t ms) { lose(fromClient_, std::move(lost), ms); }
    // From the server's first datagram that is not a cookie answer (its answer to the handshake), every
    // datagram from the client is lost for `ms`: the client's half of the handshake ends, the server's cannot.
    void muteClientOnceServerAnswers(uint64_t ms)
    {
        std::lock_guard lk(loseMu_);
        muteMs_ = ms;
        muteSince_ = {};
    }
    size_t dropped() const { return dropped_; }
    size_t fromServer() const { return fromServer_; }
    size_t passedFromClient() const { return passedFromClient_; }  // client datagrams passed on to the server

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
            if (u(rng_) < drop_ || lostOnPurpose(fromServer ? fromServerLoss_ : fromClient_, buf, size_t(n)) ||
                (!fromServer && muted())) {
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
        sendto(fd_, pkt.data(), pkt.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (to.sin_port == server_.sin_port && to.sin_addr.s_addr == server_.sin_addr.s_addr) ++passedFromClient_;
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
        if (muteMs_ && muteSince_ == std::chrono::steady_clock::time_point{} &&
            !(size >= 4 && std::memcmp(data, "VTCK", 4) == 0))
            muteSince_ = std::chrono::steady_clock::now();
    }
    bool muted()
    {
        std::lock_guard lk(loseMu_);
        return muteSince_ != std::chrono::steady_clock::time_point{} &&
               std::chrono::steady_clock::now() - muteSince_ < std::chrono::milliseconds(muteMs_);
    }

    std::mutex loseMu_;
    Loss fromClient_, fromServerLoss_;
    uint64_t muteMs_ = 0;
    std::chrono::steady_clock::time_point muteSince_{};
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
