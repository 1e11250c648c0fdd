// Session layer on loopback: one-way delivery between two processes against bare ENet in the same run,
// in-process round trip, message rate, a 16-player relay, migration time.
#include "platform/session/peer_session.h"

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <enet/enet.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

using namespace session;
using Clock = std::chrono::steady_clock;

namespace {

const Guid kApp = *Guid::parse("{69FB063E-7655-220B-0115-276C968EA977}");

// CLOCK_MONOTONIC is one clock for every process of the machine: a send time carried in a record gives
// the one-way time at the receiver.
uint64_t monoNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

void put64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
uint64_t get64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

Options benchOptions()
{
    Options o;
    o.port = 0;
    o.enumRetryMs = 100;
    o.timeoutMs = 1000;
    o.pingIntervalMs = 100;
    // For comparing host read batch windows in the same conditions: VT_BENCH_HOST_READ_BATCH_MS=<ms>.
    if (const char* batch = std::getenv("VT_BENCH_HOST_READ_BATCH_MS")) o.hostReadBatchMs = uint32_t(std::atoi(batch));
    return o;
}

// A peer that counts messages and wakes a waiter on each.
struct BenchPeer {
    std::mutex mu;
    std::condition_variable cv;
    std::atomic<uint64_t> received{0};
    std::atomic<int> created{0};
    std::atomic<bool> connected{false}, migrated{false};
    bool echo = false;
    // Receive: records of 36 bytes or more carry the sender's CLOCK_MONOTONIC send time at [4] (ns); the
    // one-way times in µs are kept here, read once the session is closed.
    bool timeRecords = false;
    std::vector<double> onewayUs;
    PeerSession s;

    explicit BenchPeer(Options o = benchOptions()) : s(o)
    {
        s.initialize([this](SessionEvent& e) {
            if (e.kind == EventKind::IndicateConnect) e.replyData.assign(306, 0);
            if (e.kind == EventKind::CreatePlayer) ++created;
            if (e.kind == EventKind::ConnectComplete) connected = e.result == result::Ok;
            if (e.kind == EventKind::HostMigrate) migrated = true;
            if (e.kind == EventKind::Receive) {
                if (timeRecords && e.data.size() >= 36) onewayUs.push_back(double(monoNs() - get64(e.data.data() + 4)) / 1000.0);
                if (echo) s.sendTo(e.player, e.data.data(), e.data.size(), send::Guaranteed);
                ++received;
            }
            cv.notify_all();
        });
    }
    bool waitUntil(const std::function<bool()>& pred, int ms = 5000)
    {
        std::unique_lock lk(mu);
        return cv.wait_for(lk, std::chrono::milliseconds(ms), pred);
    }
    void host()
    {
        SessionDesc d;
        d.application = kApp;
        d.name = "bench";
        d.applicationData.assign(100, 0);
        s.host(d);
        waitUntil([&] { return created >= 1; });
    }
    bool join(uint16_t port)
    {
        SessionDesc d;
        d.application = kApp;
        AsyncHandle h;
        s.connect(d, "127.0.0.1:" + std::to_string(port), h);
        return waitUntil([&] { return connected.load(); });
    }
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void reportLatency(benchmark::State& state, std::vector<double>& us)
{
    state.counters["median_rtt_us"] = percentile(us, 0.5);
    state.counters["p99_rtt_us"] = percentile(us, 0.99);
    state.counters["median_oneway_us"] = percentile(us, 0.5) / 2;
}

// Bare ENet: an echo server thread and a client, both waiting on their sockets like the layer does.
void BM_BareEnetRoundTrip(benchmark::State& state)
{
    enet_initialize();
    ENetAddress any{ENET_HOST_ANY, 0};
    ENetHost* server = enet_host_create(&any, 4, 2, 0, 0);
    ENetAddress bound{};
    enet_socket_get_address(server->socket, &bound);
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        while (!stop) {
            pollfd p{server->socket, POLLIN, 0};
            poll(&p, 1, 10);
            ENetEvent ev;
            while (enet_host_service(server, &ev, 0) > 0) {
                if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                    enet_peer_send(ev.peer, ev.channelID,
                                   enet_packet_create(ev.packet->data, ev.packet->dataLength, ev.packet->flags));
                    enet_packet_destroy(ev.packet);
                }
            }
            enet_host_flush(server);
        }
    });
    ENetHost* client = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress to{};
    enet_address_set_host_ip(&to, "127.0.0.1");
    to.port = bound.port;
    ENetPeer* peer = enet_host_connect(client, &to, 2, 0);
    ENetEvent ev;
    while (enet_host_service(client, &ev, 100) >= 0 && ev.type != ENET_EVENT_TYPE_CONNECT) {}
    uint8_t msg[36] = {2};
    std::vector<double> us;
    bool reliable = state.range(0);
    for (auto _ : state) {
        auto t0 = Clock::now();
        enet_peer_send(peer, reliable ? 0 : 1, enet_packet_create(msg, sizeof msg, reliable ? ENET_PACKET_FLAG_RELIABLE : 0));
        enet_host_flush(client);
        bool got = false;
        while (!got) {
            pollfd p{client->socket, POLLIN, 0};
            poll(&p, 1, 10);
            while (enet_host_service(client, &ev, 0) > 0)
                if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                    enet_packet_destroy(ev.packet);
                    got = true;
                }
        }
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    reportLatency(state, us);
    stop = true;
    echo.join();
    enet_peer_disconnect_now(peer, 0);
    enet_host_destroy(client);
    enet_host_destroy(server);
}
BENCHMARK(BM_BareEnetRoundTrip)->Arg(1)->Arg(0)->Iterations(2000)->UseRealTime();

// The layer: the host's handler echoes each message back to its sender (handler to handler).
void BM_SessionRoundTrip(benchmark::State& state)
{
    BenchPeer host, client;
    host.echo = true;
    host.host();
    client.join(host.s.listenPort());
    PlayerId hid = host.s.localPlayerId();
    uint8_t msg[36] = {2};
    uint32_t flags = state.range(0) ? send::Guaranteed : 0;
    std::vector<double> us;
    for (auto _ : state) {
        uint64_t before = client.received;
        auto t0 = Clock::now();
        client.s.sendTo(hid, msg, sizeof msg, flags);
        if (!client.waitUntil([&] { return client.received > before; }, 1000)) continue;  // an unreliable loss
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    reportLatency(state, us);
}
BENCHMARK(BM_SessionRoundTrip)->Arg(1)->Arg(0)->Iterations(2000)->UseRealTime();

// Reliable 36-byte messages from a member to the host, as fast as they can be queued.
void BM_SessionMessagesPerSecond(benchmark::State& state)
{
    BenchPeer host, client;
    host.host();
    client.join(host.s.listenPort());
    PlayerId hid = host.s.localPlayerId();
    uint8_t msg[36] = {2};
    const int batch = 10000;
    for (auto _ : state) {
        uint64_t before = host.received;
        for (int i = 0; i < batch; ++i) client.s.sendTo(hid, msg, sizeof msg, send::Guaranteed);
        host.waitUntil([&] { return host.received >= before + batch; }, 20000);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * batch);
}
BENCHMARK(BM_SessionMessagesPerSecond)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// 16 players sending 36-byte state records at 20 Hz each for two seconds, relayed by one host.
void BM_Relay16Players(benchmark::State& state)
{
    BenchPeer host;
    host.host();
    std::vector<std::unique_ptr<BenchPeer>> players;
    for (int i = 0; i < 16; ++i) {
        players.push_back(std::make_unique<BenchPeer>());
        players.back()->join(host.s.listenPort());
    }
    for (auto& p : players) p->waitUntil([&] { return p->created >= 17; });
    uint8_t msg[36] = {2};
    for (auto _ : state) {
        uint64_t before = 0;
        for (auto& p : players) before += p->received;
        rusage r0{}, r1{};
        getrusage(RUSAGE_SELF, &r0);
        auto t0 = Clock::now();
        for (int tick = 0; tick < 40; ++tick) {
            for (auto& p : players) p->s.sendTo(kAllPlayers, msg, sizeof msg, 0x62);
            std::this_thread::sleep_until(t0 + std::chrono::milliseconds(50 * (tick + 1)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        getrusage(RUSAGE_SELF, &r1);
        double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        uint64_t after = 0;
        for (auto& p : players) after += p->received;
        auto cpu = [](const rusage& r) {
            return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + 1e-6 * double(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
        };
        state.counters["delivered_per_s"] = double(after - before) / wall;
        state.counters["delivered_fraction"] = double(after - before) / (16.0 * 15.0 * 40.0);
        state.counters["cpu_share_all_17_peers"] = (cpu(r1) - cpu(r0)) / wall;
    }
}
BENCHMARK(BM_Relay16Players)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef VTPEER_PATH
// Host process killed: time until both remaining members agree and traffic flows through the successor.
void BM_MigrationAfterHostKill(benchmark::State& state)
{
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        const char* argv[] = {VTPEER_PATH, "host", "bench", "20", nullptr};
        pid_t pid;
        posix_spawn(&pid, VTPEER_PATH, &fa, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        char line[64] = {};
        ssize_t n = read(fds[0], line, sizeof line - 1);
        ::close(fds[0]);
        unsigned port = 0;
        if (n <= 0 || std::sscanf(line, "PORT %u", &port) != 1) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            state.SkipWithError("vtpeer did not start");
            return;
        }
        BenchPeer a, b;
        a.join(uint16_t(port));
        b.join(uint16_t(port));
        a.waitUntil([&] { return a.created >= 3; });
        auto t0 = Clock::now();
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        a.waitUntil([&] { return a.migrated.load(); });
        b.waitUntil([&] { return b.migrated.load(); });
        double agreed = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        uint8_t msg[4] = {1};
        uint64_t before = a.received;
        bool flowing = false;
        for (int i = 0; i < 100 && !flowing; ++i) {
            b.s.sendTo(a.s.localPlayerId(), msg, sizeof msg, send::Guaranteed);
            flowing = a.waitUntil([&] { return a.received > before; }, 50);
        }
        double done = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        state.counters["peer_timeout_ms"] = 1000;
        state.counters["agreed_ms"] = agreed;
        state.counters["traffic_again_ms"] = done;
    }
}
BENCHMARK(BM_MigrationAfterHostKill)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

} // namespace

// ---- Two processes: this one and a copy of itself started as an echoing peer ----
//
// Each probe is a 36-byte record: [4] the sender's CLOCK_MONOTONIC send time (ns), [12] the one-way time the
// echoing peer measured on arrival, [20] the peer's own send time of the echo. CLOCK_MONOTONIC is the same
// clock in every process of one machine, so both directions give a one-way time. Probes are spaced by a gap
// so that every thread on the way has gone back to sleep, as between a game's 20 Hz records.
namespace {

constexpr int kProbeGapUs = 1000;

// The echoing peer: bare ENet, or the session layer hosting. Prints "PORT n", lives at most 60 s.
int childEnetEcho()
{
    enet_initialize();
    ENetAddress any{ENET_HOST_ANY, 0};
    ENetHost* server = enet_host_create(&any, 4, 2, 0, 0);
    if (!server) return 1;
    ENetAddress bound{};
    enet_socket_get_address(server->socket, &bound);
    std::printf("PORT %u\n", unsigned(bound.port));
    std::fflush(stdout);
    auto until = Clock::now() + std::chrono::seconds(60);
    bool seen = false;
    while (Clock::now() < until) {
        pollfd p{server->socket, POLLIN, 0};
        poll(&p, 1, 100);
        ENetEvent ev;
        while (enet_host_service(server, &ev, 0) > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT) seen = true;
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT && seen) {
                enet_host_destroy(server);
                return 0;
            }
            if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
            uint64_t now = monoNs();
            if (ev.packet->dataLength >= 36) {
                uint8_t* d = ev.packet->data;
                put64(d + 12, now - get64(d + 4));
                put64(d + 20, monoNs());
                enet_peer_send(ev.peer, ev.channelID, enet_packet_create(d, ev.packet->dataLength, ev.packet->flags));
            }
            enet_packet_destroy(ev.packet);
        }
        enet_host_flush(server);
    }
    enet_host_destroy(server);
    return 0;
}

int childSession(bool echo, uint32_t relayHoldMs, uint32_t pingMs)
{
    Options o = benchOptions();
    o.relayHoldMs = relayHoldMs;
    if (pingMs) o.pingIntervalMs = pingMs;
    PeerSession s(o);
    s.initialize([&s, echo](SessionEvent& e) {
        if (e.kind == EventKind::IndicateConnect) e.replyData.assign(306, 0);
        if (!echo || e.kind != EventKind::Receive || e.data.size() < 36) return;
        uint64_t now = monoNs();
        uint8_t* d = e.data.data();
        put64(d + 12, now - get64(d + 4));
        put64(d + 20, monoNs());
        s.sendTo(e.player, d, e.data.size(), d[1] ? send::Guaranteed : 0);
    });
    SessionDesc d;
    d.application = kApp;
    d.name = "echo";
    d.applicationData.assign(100, 0);
    if (s.host(d) != result::Ok) return 1;
    std::printf("PORT %u\n", unsigned(s.listenPort()));
    std::fflush(stdout);
    // Ends when the parent closes our stdin (or at the latest after 60 s).
    pollfd p{0, POLLIN, 0};
    poll(&p, 1, 60000);
    s.close();
    return 0;
}

struct EchoChild {
    pid_t pid = -1;
    int in = -1;  // our end of the child's stdin: closing it ends the child
    uint16_t port = 0;
    explicit EchoChild(const char* mode, const char* arg = nullptr, const char* arg2 = nullptr)
    {
        int out[2], inp[2];
        if (pipe(out) != 0 || pipe(inp) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_adddup2(&fa, inp[0], 0);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        posix_spawn_file_actions_addclose(&fa, inp[1]);
        const char* argv[] = {"session_bench", mode, arg, arg2, nullptr};
        if (posix_spawn(&pid, "/proc/self/exe", &fa, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        ::close(inp[0]);
        in = inp[1];
        char line[64] = {};
        pollfd p{out[0], POLLIN, 0};
        if (pid > 0 && poll(&p, 1, 5000) > 0) {
            ssize_t n = read(out[0], line, sizeof line - 1);
            unsigned v = 0;
            if (n > 0 && std::sscanf(line, "PORT %u", &v) == 1) port = uint16_t(v);
        }
        ::close(out[0]);
    }
    ~EchoChild()
    {
        if (in >= 0) ::close(in);
        if (pid > 0) {
            for (int i = 0; i < 100; ++i) {
                if (waitpid(pid, nullptr, WNOHANG) == pid) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

struct OneWay {
    std::vector<double> there, back, rtt;  // microseconds
    void add(const uint8_t* d, uint64_t sent, uint64_t arrived)
    {
        there.push_back(double(get64(d + 12)) / 1000.0);
        back.push_back(double(arrived - get64(d + 20)) / 1000.0);
        rtt.push_back(double(arrived - sent) / 1000.0);
    }
    void report(benchmark::State& state, const std::string& prefix, size_t probes) const
    {
        state.counters[prefix + "oneway_median_us"] = percentile(there, 0.5);
        state.counters[prefix + "oneway_p99_us"] = percentile(there, 0.99);
        state.counters[prefix + "back_median_us"] = percentile(back, 0.5);
        state.counters[prefix + "back_p99_us"] = percentile(back, 0.99);
        state.counters[prefix + "rtt_median_us"] = percentile(rtt, 0.5);
        state.counters[prefix + "rtt_p99_us"] = percentile(rtt, 0.99);
        state.counters[prefix + "lost"] = double(probes) - double(rtt.size());
        auto slow = [](const std::vector<double>& v) {
            return double(std::count_if(v.begin(), v.end(), [](double us) { return us > 1000; }));
        };
        state.counters[prefix + "oneway_over_1ms"] = slow(there);
        state.counters[prefix + "back_over_1ms"] = slow(back);
    }
};

// One way of sending a probe to an echoing peer and waiting for its echo.
struct ProbePath {
    OneWay w;
    virtual ~ProbePath() = default;
    virtual bool up() const = 0;
    virtual void probe(bool reliable) = 0;
};

// Bare ENet, one thread: it sends, then waits on the socket itself.
struct BareEnetPath : ProbePath {
    ENetHost* client = nullptr;
    ENetPeer* peer = nullptr;
    bool connected = false;
    explicit BareEnetPath(uint16_t port)
    {
        enet_initialize();
        client = enet_host_create(nullptr, 1, 2, 0, 0);
        ENetAddress to{};
        enet_address_set_host_ip(&to, "127.0.0.1");
        to.port = port;
        peer = client ? enet_host_connect(client, &to, 2, 0) : nullptr;
        ENetEvent ev;
        for (int i = 0; peer && i < 50 && !connected; ++i)
            connected = enet_host_service(client, &ev, 100) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT;
    }
    ~BareEnetPath() override
    {
        if (!client) return;
        if (connected) {
            enet_peer_disconnect(peer, 0);
            ENetEvent ev;
            for (int i = 0; i < 20 && enet_host_service(client, &ev, 10) >= 0; ++i)
                if (ev.type == ENET_EVENT_TYPE_DISCONNECT) break;
        }
        enet_host_destroy(client);
    }
    bool up() const override { return connected; }
    void send(bool reliable, uint64_t sent)
    {
        uint8_t msg[36] = {2, uint8_t(reliable)};
        put64(msg + 4, sent);
        enet_peer_send(peer, reliable ? 0 : 1,
                       enet_packet_create(msg, sizeof msg, reliable ? ENET_PACKET_FLAG_RELIABLE : 0));
        enet_host_flush(client);
    }
    // Services the host once; true when the echo of `sent` came in.
    bool receive(uint64_t sent)
    {
        bool got = false;
        ENetEvent ev;
        while (enet_host_service(client, &ev, 0) > 0) {
            if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
            uint64_t arrived = monoNs();
            if (ev.packet->dataLength >= 36 && get64(ev.packet->data + 4) == sent) {
                w.add(ev.packet->data, sent, arrived);
                got = true;
            }
            enet_packet_destroy(ev.packet);
        }
        return got;
    }
    void probe(bool reliable) override
    {
        uint64_t sent = monoNs();
        send(reliable, sent);
        auto until = Clock::now() + std::chrono::milliseconds(200);
        for (bool got = false; !got && Clock::now() < until;) {
            pollfd p{client->socket, POLLIN, 0};
            poll(&p, 1, 10);
            got = receive(sent);
        }
    }
};

// Bare ENet shaped like a game on the layer: the caller sends and sleeps, a second thread waits on the
// socket and receives. Separates what the layer costs from what that shape costs.
struct BareEnetReceiverThreadPath : BareEnetPath {
    std::mutex enetMu, mu;
    std::condition_variable cv;
    uint64_t waitingFor = 0;
    bool got = false;
    std::atomic<bool> stop{false};
    std::thread receiver;
    explicit BareEnetReceiverThreadPath(uint16_t port) : BareEnetPath(port)
    {
        if (!connected) return;
        receiver = std::thread([this] {
            while (!stop) {
                pollfd p{client->socket, POLLIN, 0};
                poll(&p, 1, 10);
                std::lock_guard net(enetMu);
                std::lock_guard lk(mu);
                if (receive(waitingFor)) {
                    got = true;
                    cv.notify_all();
                }
            }
        });
    }
    ~BareEnetReceiverThreadPath() override
    {
        stop = true;
        if (receiver.joinable()) receiver.join();
    }
    void probe(bool reliable) override
    {
        // The receiver thread takes enetMu, then mu: so does the probe (the other order deadlocks now and then).
        {
            std::lock_guard net(enetMu);
            {
                std::lock_guard lk(mu);
                got = false;
                waitingFor = monoNs();
            }
            send(reliable, waitingFor);
        }
        std::unique_lock lk(mu);
        cv.wait_for(lk, std::chrono::milliseconds(200), [&] { return got; });
    }
};

// The layer: the game thread sends, the echo comes back to the handler on the dispatch thread.
struct SessionPath : ProbePath {
    std::mutex mu;
    std::condition_variable cv;
    uint64_t waitingFor = 0;
    bool got = false;
    std::atomic<bool> connected{false};
    PlayerId hostId = 0;
    PeerSession s{benchOptions()};
    explicit SessionPath(uint16_t port)
    {
        s.initialize([this](SessionEvent& e) {
            if (e.kind == EventKind::ConnectComplete) connected = e.result == result::Ok;
            if (e.kind != EventKind::Receive || e.data.size() < 36) return;
            uint64_t arrived = monoNs();
            std::lock_guard lk(mu);
            if (get64(e.data.data() + 4) != waitingFor) return;
            w.add(e.data.data(), waitingFor, arrived);
            got = true;
            cv.notify_all();
        });
        SessionDesc d;
        d.application = kApp;
        AsyncHandle h;
        s.connect(d, "127.0.0.1:" + std::to_string(port), h);
        for (int i = 0; i < 500 && !connected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        hostId = s.hostPlayerId();
    }
    ~SessionPath() override { s.close(); }
    bool up() const override { return connected; }
    void probe(bool reliable) override
    {
        uint8_t msg[36] = {2, uint8_t(reliable)};
        std::unique_lock lk(mu);
        got = false;
        waitingFor = monoNs();
        put64(msg + 4, waitingFor);
        s.sendTo(hostId, msg, sizeof msg, reliable ? send::Guaranteed : 0);
        cv.wait_for(lk, std::chrono::milliseconds(200), [&] { return got; });
    }
};

// The three paths probed in turn, each probe after a gap, so that all three see the same machine: slow
// phases of a shared host fall on every path alike, and the ratios hold from run to run.
void BM_TwoProcessOneWay(benchmark::State& state)
{
    // One echoing process per path: a process left idle longer wakes up slower, so each must sit idle as
    // long as the others between its probes.
    EchoChild enetChild("--child-enet-echo"), enetChild2("--child-enet-echo");
    EchoChild sessionChild("--child-session-echo");
    if (!enetChild.port || !enetChild2.port || !sessionChild.port) return state.SkipWithError("echo peer did not start");
    BareEnetPath bare(enetChild.port);
    BareEnetReceiverThreadPath shaped(enetChild2.port);
    SessionPath layer(sessionChild.port);
    if (!bare.up() || !shaped.up() || !layer.up()) return state.SkipWithError("could not reach the echo peers");
    bool reliable = state.range(0);
    ProbePath* paths[] = {&bare, &shaped, &layer};
    for (auto _ : state)
        for (ProbePath* p : paths) {
            std::this_thread::sleep_for(std::chrono::microseconds(kProbeGapUs));
            p->probe(reliable);
        }
    size_t n = size_t(state.iterations());
    bare.w.report(state, "bare_", n);
    shaped.w.report(state, "bare_thread_", n);
    layer.w.report(state, "layer_", n);
    // One way against one way: the layer's send to the echoing process's handler, over bare ENet's send to
    // the echoing process's receive, probes alternated so that both see the same machine.
    double bareOneway = percentile(bare.w.there, 0.5), bareBack = percentile(bare.w.back, 0.5);
    if (bareOneway > 0) state.counters["layer_oneway_over_bare_oneway"] = percentile(layer.w.there, 0.5) / bareOneway;
    if (bareBack > 0) state.counters["layer_back_over_bare_back"] = percentile(layer.w.back, 0.5) / bareBack;
}
BENCHMARK(BM_TwoProcessOneWay)->ArgName("reliable")->Arg(1)->Arg(0)->Iterations(3000)->UseRealTime();

// CPU time of another process so far, in seconds: the sum over its threads (those named `thread` only, when
// given) of the scheduler's run time (nanoseconds), so a few seconds' window resolves well below the 10 ms of
// the clock-tick counters. `runs` gets the number of times those threads were put on a CPU.
double processCpuSeconds(pid_t pid, const char* thread = nullptr, double* runs = nullptr)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task", int(pid));
    DIR* dir = opendir(path);
    if (!dir) return 0;
    unsigned long long ns = 0, slices = 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        char stat[320];
        if (thread) {
            std::snprintf(stat, sizeof stat, "/proc/%d/task/%s/comm", int(pid), e->d_name);
            char name[64] = {};
            if (FILE* f = std::fopen(stat, "r")) {
                if (!std::fgets(name, sizeof name, f)) name[0] = 0;
                std::fclose(f);
            }
            name[std::strcspn(name, "\n")] = 0;
            if (std::strcmp(name, thread) != 0) continue;
        }
        std::snprintf(stat, sizeof stat, "/proc/%d/task/%s/schedstat", int(pid), e->d_name);
        if (FILE* f = std::fopen(stat, "r")) {
            unsigned long long run = 0, wait = 0, n = 0;
            if (std::fscanf(f, "%llu %llu %llu", &run, &wait, &n) == 3) ns += run, slices += n;
            std::fclose(f);
        }
    }
    closedir(dir);
    if (runs) *runs = double(slices);
    return double(ns) / 1e9;
}

// The host alone in its own process, 16 players here sending 36-byte records at 20 Hz to all for 5 s:
// what the host relays per second and the share of one core it takes.
void BM_Relay16PlayersHostProcess(benchmark::State& state)
{
    EchoChild child("--child-session-host");
    if (!child.port) return state.SkipWithError("host did not start");
    std::vector<std::unique_ptr<BenchPeer>> players;
    for (int i = 0; i < 16; ++i) {
        players.push_back(std::make_unique<BenchPeer>());
        if (!players.back()->join(child.port)) return state.SkipWithError("join failed");
    }
    for (auto& p : players) p->waitUntil([&] { return p->created >= 17; });
    uint8_t msg[36] = {2};
    const int ticks = 100;
    for (auto _ : state) {
        uint64_t before = 0;
        for (auto& p : players) before += p->received;
        double cpu0 = processCpuSeconds(child.pid);
        auto t0 = Clock::now();
        for (int tick = 0; tick < ticks; ++tick) {
            for (auto& p : players) p->s.sendTo(kAllPlayers, msg, sizeof msg, 0x62);
            std::this_thread::sleep_until(t0 + std::chrono::milliseconds(50 * (tick + 1)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        double cpu1 = processCpuSeconds(child.pid);
        uint64_t after = 0;
        for (auto& p : players) after += p->received;
        state.counters["relayed_per_s"] = double(after - before) / wall;
        state.counters["delivered_fraction"] = double(after - before) / (16.0 * 15.0 * ticks);
        state.counters["host_cpu_share"] = (cpu1 - cpu0) / wall;
    }
}
BENCHMARK(BM_Relay16PlayersHostProcess)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// One player in its own process: joins the host at `port`, says READY once all 17 players are in, stays
// silent for kIdleMs (the host's idle baseline), sends a 36-byte state record to all at 20 Hz for `ticks`,
// says DONE, waits for the others to finish, then prints how many records it received.
constexpr int kIdleMs = 2000, kLingerMs = 1500;

int childSessionPlayer(uint16_t port, int ticks, uint32_t pingMs, int phaseUs)
{
    Options o = benchOptions();
    if (pingMs) o.pingIntervalMs = pingMs;
    BenchPeer p(o);
    p.timeRecords = true;
    if (!p.join(port) || !p.waitUntil([&] { return p.created >= 17; }, 20000)) return 1;
    std::printf("READY\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs));
    uint8_t msg[36] = {2};
    // Players all start on the same event; a game's clients tick out of step with each other.
    auto t0 = Clock::now() + std::chrono::microseconds(phaseUs);
    std::this_thread::sleep_until(t0);
    for (int tick = 0; tick < ticks; ++tick) {
        put64(msg + 4, monoNs());
        p.s.sendTo(kAllPlayers, msg, sizeof msg, 0x62);
        std::this_thread::sleep_until(t0 + std::chrono::milliseconds(50 * (tick + 1)));
    }
    std::printf("DONE\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(kLingerMs));
    uint64_t received = p.received.load();
    p.s.close();
    std::printf("RECV %llu %.1f %.1f\n", (unsigned long long)received, percentile(p.onewayUs, 0.5),
                percentile(p.onewayUs, 0.99));
    std::fflush(stdout);
    return 0;
}

// 16 players in 16 processes and the host in its own, state records at the game's 20 Hz period for 5 s:
// the share of one core the host takes (host_cpu_pct), against the same host with the same players
// connected and silent, measured in the same run (host_cpu_pct_idle), and the fraction delivered.
void BM_Relay16PlayerProcesses(benchmark::State& state)
{
    const int ticks = 100, n = 16;
    std::string holdText = std::to_string(state.range(0)), pingText = std::to_string(state.range(1));
    for (auto _ : state) {
        EchoChild host("--child-session-host", holdText.c_str(), pingText.c_str());
        if (!host.port) return state.SkipWithError("host did not start");
        struct Player {
            pid_t pid = -1;
            int out = -1;
            std::string buf;
        };
        std::vector<Player> players(n);
        std::string portText = std::to_string(host.port), ticksText = std::to_string(ticks);
        for (size_t i = 0; i < players.size(); ++i) {
            Player& pl = players[i];
            // Evenly spread over the 50 ms period: the ticks of different players never line up.
            std::string phaseText = std::to_string(50000 * int(i) / n);
            int fds[2];
            if (pipe(fds) != 0) return state.SkipWithError("pipe");
            posix_spawn_file_actions_t fa;
            posix_spawn_file_actions_init(&fa);
            posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
            posix_spawn_file_actions_addclose(&fa, fds[0]);
            const char* argv[] = {"session_bench", "--child-session-player", portText.c_str(), ticksText.c_str(),
                                  pingText.c_str(), phaseText.c_str(), nullptr};
            posix_spawn(&pl.pid, "/proc/self/exe", &fa, nullptr, const_cast<char**>(argv), environ);
            posix_spawn_file_actions_destroy(&fa);
            ::close(fds[1]);
            pl.out = fds[0];
        }
        // Waits until every player printed a line starting with `word`; the time of the last one.
        auto waitAll = [&](const char* word, int ms) {
            auto until = Clock::now() + std::chrono::milliseconds(ms);
            std::vector<bool> seen(players.size(), false);
            size_t count = 0;
            while (count < players.size() && Clock::now() < until) {
                for (size_t i = 0; i < players.size(); ++i) {
                    if (seen[i]) continue;
                    pollfd p{players[i].out, POLLIN, 0};
                    if (poll(&p, 1, 1) > 0) {
                        char b[128];
                        ssize_t r = read(players[i].out, b, sizeof b);
                        if (r > 0) players[i].buf.append(b, size_t(r));
                    }
                    if (players[i].buf.find(word) != std::string::npos) {
                        seen[i] = true;
                        ++count;
                    }
                }
            }
            return count == players.size();
        };
        bool ok = waitAll("READY", 30000);
        double netRuns0 = 0, netRuns1 = 0;
        double idle0 = processCpuSeconds(host.pid), net0 = processCpuSeconds(host.pid, "session-net", &netRuns0);
        auto ti0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs * 3 / 4));
        double idle1 = processCpuSeconds(host.pid), net1 = processCpuSeconds(host.pid, "session-net", &netRuns1);
        double dispatch1 = processCpuSeconds(host.pid, "session-disp"), dispatchRuns1 = 0, busyNetRuns = 0;
        processCpuSeconds(host.pid, "session-disp", &dispatchRuns1);
        double idleWall = std::chrono::duration<double>(Clock::now() - ti0).count();
        ok = ok && waitAll("DONE", 20000);
        // The busy window: from the end of the idle phase to the last DONE.
        auto tb1 = Clock::now();
        double busy1 = processCpuSeconds(host.pid), busyNet = processCpuSeconds(host.pid, "session-net", &busyNetRuns);
        double busyDispatchRuns = 0, busyDispatch = processCpuSeconds(host.pid, "session-disp", &busyDispatchRuns);
        double busyWall = std::chrono::duration<double>(tb1 - ti0).count() - double(kIdleMs) / 1000.0;
        double busy0 = idle0 + (idle1 - idle0) * (double(kIdleMs) / 1000.0) / idleWall;
        ok = ok && waitAll("RECV", 10000);
        uint64_t received = 0;
        std::vector<double> medians, p99s;
        for (auto& pl : players) {
            auto at = pl.buf.find("RECV ");
            unsigned long long count = 0;
            double median = 0, p99 = 0;
            if (at != std::string::npos && std::sscanf(pl.buf.c_str() + at, "RECV %llu %lf %lf", &count, &median, &p99) == 3) {
                received += count;
                medians.push_back(median);
                p99s.push_back(p99);
            }
            ::close(pl.out);
            waitpid(pl.pid, nullptr, 0);
        }
        if (!ok) return state.SkipWithError("a player process did not finish");
        // The target is the game's own settings (Options' defaults); the other rows print theirs under another name.
        const bool gameSettings = state.range(0) == Options{}.relayHoldMs && state.range(1) == Options{}.pingIntervalMs;
        state.counters[gameSettings ? "host_cpu_pct" : "host_cpu_pct_these_settings"] =
            busyWall > 0 ? 100.0 * (busy1 - busy0) / busyWall : 0;
        state.counters["host_cpu_pct_idle"] = 100.0 * (idle1 - idle0) / idleWall;
        state.counters["idle_net_thread_cpu_pct"] = 100.0 * (net1 - net0) / idleWall;
        state.counters["idle_net_thread_runs_per_s"] = (netRuns1 - netRuns0) / idleWall;
        // Where the busy host's time goes: its two session threads over the busy window (from the end of the
        // idle measurement, so a little idle time is in them).
        const double busySpan = std::chrono::duration<double>(tb1 - ti0).count() - idleWall;
        if (busySpan > 0) {
            state.counters["busy_net_thread_cpu_pct"] = 100.0 * (busyNet - net1) / busySpan;
            state.counters["busy_net_thread_runs_per_s"] = (busyNetRuns - netRuns1) / busySpan;
            state.counters["busy_dispatch_thread_cpu_pct"] = 100.0 * (busyDispatch - dispatch1) / busySpan;
            state.counters["busy_dispatch_thread_runs_per_s"] = (busyDispatchRuns - dispatchRuns1) / busySpan;
        }
        state.counters["delivered_fraction"] = double(received) / (double(n) * double(n - 1) * ticks);
        // Sender to receiver through the host: the median of the players' medians, the worst player's p99.
        state.counters["relayed_oneway_median_us"] = percentile(medians, 0.5);
        state.counters["relayed_oneway_p99_us"] = p99s.empty() ? 0 : *std::max_element(p99s.begin(), p99s.end());
    }
}
// Arguments: the host's relay hold (Options::relayHoldMs; 0 relays every record at once) and every peer's
// keep-alive interval (100 ms as in the other benches, 500 ms as the game runs).
BENCHMARK(BM_Relay16PlayerProcesses)
    ->ArgNames({"hold_ms", "ping_ms"})
    ->Args({0, 100})
    ->Args({50, 100})
    ->Args({0, 500})
    ->Args({10, 500})
    ->Args({20, 500})
    ->Args({50, 500})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 6 && std::strcmp(argv[1], "--child-session-player") == 0)
        return childSessionPlayer(uint16_t(std::atoi(argv[2])), std::atoi(argv[3]), uint32_t(std::atoi(argv[4])),
                                  std::atoi(argv[5]));
    if (argc >= 2 && std::strcmp(argv[1], "--child-enet-echo") == 0) return childEnetEcho();
    // Hosts hold relayed broadcasts as a game host does, unless told otherwise.
    uint32_t holdMs = argc >= 3 ? uint32_t(std::atoi(argv[2])) : Options{}.relayHoldMs;
    uint32_t pingMs = argc >= 4 ? uint32_t(std::atoi(argv[3])) : 0;
    if (argc >= 2 && std::strcmp(argv[1], "--child-session-echo") == 0) return childSession(true, holdMs, pingMs);
    if (argc >= 2 && std::strcmp(argv[1], "--child-session-host") == 0) return childSession(false, holdMs, pingMs);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

