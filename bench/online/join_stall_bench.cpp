// The hosting Engine's frame steps while players join and leave and the account service takes 500 ms per
// answer; how late a record reaches its receiver meanwhile; the host's and a victim's frames under one peer's
// flood.
#include "tests/online/engine_session_fixture.h"

#include "online/game_events.h"
#include "online/session_threads.h"
#include "online/web_client.h"
#include "support/account_service/account_service_double.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace {

using enginetest::Node;

constexpr uint32_t kKey = 0x5eedu;
constexpr int kServiceDelayMs = 500;
// One joiner at a time: Engines made at once on two threads both print SFML's audio-device error through
// sf::err(), whose stream is not thread-safe and corrupts the heap; the game makes one Engine per process.
constexpr int kJoiners = 1;
constexpr int kCyclesPerJoiner = 4;

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A logged-in player outside LAN mode: its joins register with the service.
void registersWith(Node& n, const test::AccountServiceDouble& svc, int accountId)
{
    n.e->web = std::make_shared<WebClient>(kKey);
    n.e->web->setAccountHost(svc.host());
    n.e->profile->id = accountId;
    n.e->lanMode = false;
    n.frameStart();
}

// The host's frame step: the session's events, the frame's tasks and snapshot, then the frame's read of the
// players.
void hostFrame(Node& host)
{
    host.frameStart();
    for (auto& p : host.e->players->items)
        benchmark::DoNotOptimize(p->position);
}

double msSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

void BM_JoinLeaveWhileServiceIsSlow(benchmark::State& state)
{
    test::AccountServiceDouble svc{kKey};
    for (const char* method : {"set_server", "joinserver"})
        svc.answer(method, test::AccountServiceDouble::Answer{200, method[0] == 's' ? "<r>77</r>" : "<r>31</r>",
                                                              "text/xml", kServiceDelayMs});

    double stallMs = 0, stallCpuMs = 0, frames = 0, joins = 0, requests = 0;
    for (auto _ : state) {
        Node host("hote");
        host.e->realPlayers = true;
        registersWith(host, svc, 1);
        if (!enginetest::hostGame(host, "de_test", 8)) {
            state.SkipWithError("host failed");
            return;
        }
        svc.clearRequests();

        // Joiners join and leave on their own threads while the host steps its frames on this one.
        std::atomic<int> running{kJoiners}, joined{0};
        std::vector<std::thread> joiners;
        const std::string at = host.at();
        for (int j = 0; j < kJoiners; ++j)
            joiners.emplace_back([&, j] {
                for (int c = 0; c < kCyclesPerJoiner; ++c) {
                    Node joiner("invite");
                    joiner.e->realPlayers = true;
                    registersWith(joiner, svc, 10 + j);
                    if (enginetest::searchAndJoinAt(joiner, at) &&
                        enginetest::waitUntil([&] { return joiner.e->playerCount >= 2; }))
                        ++joined;
                    // Plays a moment, then leaves by closing its session.
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    joiner.peer->close();
                }
                --running;
            });

        double maxWall = 0, maxCpu = 0;
        int stepped = 0;
        while (running > 0) {
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = threadCpuMs();
            hostFrame(host);
            const double cpu = threadCpuMs() - c0;
            const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            maxWall = std::max(maxWall, wall);
            maxCpu = std::max(maxCpu, cpu);
            ++stepped;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (auto& t : joiners)
            t.join();
        stallMs = std::max(stallMs, maxWall);
        stallCpuMs = std::max(stallCpuMs, maxCpu);
        frames += stepped;
        joins += joined.load();
        requests += double(svc.requests().size());
    }
    const double runs = double(state.iterations());
    state.counters["join_frame_stall_ms_max"] = stallMs;
    state.counters["join_frame_cpu_ms_max"] = stallCpuMs;
    state.counters["frames_during_joins"] = frames / runs;
    state.counters["joins"] = joins / runs;
    state.counters["service_requests"] = requests / runs;
}
BENCHMARK(BM_JoinLeaveWhileServiceIsSlow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A joiner whose join waits 500 ms for the account service: the host sends it a shot every frame from the
// moment it connects, and each shot's delay is taken when the joiner's frame applies it. Frames every 16 ms.
void BM_RecordDelayWhileServiceIsSlow(benchmark::State& state)
{
    test::AccountServiceDouble svc{kKey};
    for (const char* method : {"set_server", "joinserver"})
        svc.answer(method, test::AccountServiceDouble::Answer{200, method[0] == 's' ? "<r>77</r>" : "<r>31</r>",
                                                              "text/xml", kServiceDelayMs});
    constexpr double kFrameMs = 16;
    double worst = 0, received = 0, sent = 0, pendingAtFirst = 0, longestFrame = 0;
    std::vector<double> delays;
    for (auto _ : state) {
        Node host("hote"), joiner("invite");
        registersWith(host, svc, 1);
        registersWith(joiner, svc, 2);
        if (!enginetest::hostGame(host, "de_test", 8) || !enginetest::searchAndJoin(joiner, host)) {
            state.SkipWithError("join failed");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        std::vector<double> sentAt;
        size_t seen = 0;
        while (msSince(start) < 3 * kServiceDelayMs) {
            const auto frameStart = std::chrono::steady_clock::now();
            if (host.e->playerCount >= 2) {
                // The shot's impact carries its number.
                host.e->broadcastShot(Vec3f(float(sentAt.size()), 0, 0), Vec3f(), Vec3f(0, 0, 1), 0);
                sentAt.push_back(msSince(start));
            }
            hostFrame(host);
            joiner.frameStart();
            const auto shots = joiner.e->callsOf("record3");
            const double now = msSince(start);
            for (; seen < shots.size(); ++seen) {
                float number = 0;
                std::memcpy(&number, shots[seen].bytes.data() + 4, sizeof number);
                const size_t n = size_t(number);
                if (n < sentAt.size()) {
                    worst = std::max(worst, now - sentAt[n]);
                    delays.push_back(now - sentAt[n]);
                }
                if (seen == 0)
                    pendingAtFirst = joiner.e->gameId == 0 ? 1 : 0;  // the service had not answered yet
            }
            const double spent = msSince(frameStart);
            if (spent < kFrameMs)
                std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(kFrameMs - spent));
            // A frame as long as the machine let it last, sleep included.
            if (!sentAt.empty())
                longestFrame = std::max(longestFrame, msSince(frameStart));
        }
        received += double(seen);
        sent += double(sentAt.size());
    }
    const double runs = double(state.iterations());
    state.counters["record_delay_ms_max"] = worst;
    std::sort(delays.begin(), delays.end());
    state.counters["record_delay_ms_median"] = delays.empty() ? 0 : delays[delays.size() / 2];
    state.counters["frame_period_ms"] = kFrameMs;
    state.counters["frame_ms_max"] = longestFrame;
    state.counters["records_sent"] = sent / runs;
    state.counters["records_applied"] = received / runs;
    state.counters["first_record_before_service_answer"] = pendingAtFirst;
}
BENCHMARK(BM_RecordDelayWhileServiceIsSlow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// This process's session threads (the network and dispatch threads every session names), by thread id.
std::set<std::string> sessionThreads()
{
    std::set<std::string> ids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && (name == "session-net" || name == "session-disp"))
            ids.insert(task.path().filename().string());
    }
    return ids;
}

// The time these threads have run, in ms (the scheduler's count, in ns; a thread gone counts 0).
double threadsRunMs(const std::set<std::string>& ids)
{
    double ms = 0;
    for (const auto& id : ids) {
        std::ifstream stat("/proc/self/task/" + id + "/schedstat");
        double ns = 0;
        if (stat >> ns)
            ms += ns / 1e6;
    }
    return ms;
}

// The session threads a Node started: those that exist now and did not before.
std::set<std::string> startedSince(const std::set<std::string>& before)
{
    std::set<std::string> ids;
    for (const auto& id : sessionThreads())
        if (!before.count(id))
            ids.insert(id);
    return ids;
}

// Frame and session figures of one flooded session, either with the host's relay bound or without it.
struct FloodFigures {
    double hostWall = 0, hostCpu = 0, victimWall = 0, victimCpu = 0;  // longest frame step
    double hostSessionPct = 0, victimSessionPct = 0;                  // the session threads' share of a core (mean)
    double hostRecords = 0, hostDropped = 0, victimRecords = 0, victimDropped = 0, frames = 0;
    bool ok = false;
};

// One peer sends 10,000 records a second to every player for two seconds (another thread paces them): player
// states and, one in two, a type the game does not read, as the hostile peer did. The host's and a victim's
// frames are stepped on this thread every 16 ms. Without the relay bound the host's session runs without the
// game's relay filter (the game's handler all the same).
FloodFigures floodOnce(bool queueBudget, bool relayBound)
{
    constexpr int kRate = 10000;
    constexpr double kSeconds = 2.0;
    FloodFigures f;
    auto before = sessionThreads();
    Node host("hote");
    if (!relayBound) {
        host.peer->close();
        host.peer->initialize([&e = *host.e](session::SessionEvent& ev) { directPlayMessageHandler(e, ev); });
    }
    const auto hostThreads = startedSince(before);
    before = sessionThreads();
    Node victim("cible");
    const auto victimThreads = startedSince(before);
    Node flooder("flot");
    for (Node* n : {&host, &victim, &flooder}) {
        n->e->realPlayers = true;
        n->e->gameEvents->limitFloods(queueBudget);
    }
    if (!enginetest::hostGame(host, "de_test", 8) || !enginetest::searchAndJoin(victim, host) ||
        !enginetest::searchAndJoin(flooder, host) ||
        !enginetest::waitUntil([&] {
            return host.e->playerCount == 3 && victim.e->playerCount == 3 && flooder.e->playerCount == 3;
        }))
        return f;
    netmsg::PlayerStateRecord rec;
    rec.bits = 1;
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        const auto start = std::chrono::steady_clock::now();
        const uint32_t flags = netmsg::sendRule(netmsg::PlayerState).flags;
        int n = 0;
        while (!stop) {
            for (; n < int(msSince(start) * kRate / 1000); ++n) {
                rec.tick = uint32_t(n);
                auto bytes = netmsg::encode(rec);
                if (n % 2)
                    bytes[0] = uint8_t(200 + n % 50);
                flooder.peer->sendTo(session::kAllPlayers, bytes.data(), bytes.size(), flags);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const size_t hostDroppedBefore = host.e->gameEvents->dropped(), victimDroppedBefore = victim.e->gameEvents->dropped();
    double measuredSince = -1, hostRun = 0, victimRun = 0;
    while (msSince(start) < kSeconds * 1000) {
        // Skip the first half second: the flood's first burst and the session's start.
        const bool measured = msSince(start) > 500;
        if (measured && measuredSince < 0) {
            measuredSince = msSince(start);
            hostRun = threadsRunMs(hostThreads);
            victimRun = threadsRunMs(victimThreads);
        }
        for (Node* n : {&host, &victim}) {
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = threadCpuMs();
            (n == &host ? f.hostRecords : f.victimRecords) += double(n->e->gameEvents->pending());
            hostFrame(*n);
            if (measured) {
                double& cpu = n == &host ? f.hostCpu : f.victimCpu;
                double& wall = n == &host ? f.hostWall : f.victimWall;
                cpu = std::max(cpu, threadCpuMs() - c0);
                wall = std::max(wall, msSince(t0));
            }
        }
        ++f.frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    const double span = msSince(start) - measuredSince;
    f.hostSessionPct = 100 * (threadsRunMs(hostThreads) - hostRun) / span;
    f.victimSessionPct = 100 * (threadsRunMs(victimThreads) - victimRun) / span;
    stop = true;
    flood.join();
    f.hostDropped = double(host.e->gameEvents->dropped() - hostDroppedBefore);
    f.victimDropped = double(victim.e->gameEvents->dropped() - victimDroppedBefore);
    f.ok = true;
    return f;
}

// The host's and a victim's frames under one peer's flood, with the receivers' per-sender budget (limit:1) and
// without it (limit:0); each with the host's relay bound and without it, the two alternated within the run.
void BM_HostFrameUnderFlood(benchmark::State& state)
{
    const bool limit = state.range(0) != 0;
    constexpr int kRounds = 2;
    FloodFigures bounded, unbounded;
    auto keepWorst = [](FloodFigures& into, const FloodFigures& f) {
        into.hostWall = std::max(into.hostWall, f.hostWall);
        into.hostCpu = std::max(into.hostCpu, f.hostCpu);
        into.victimWall = std::max(into.victimWall, f.victimWall);
        into.victimCpu = std::max(into.victimCpu, f.victimCpu);
        into.hostSessionPct += f.hostSessionPct / kRounds;
        into.victimSessionPct += f.victimSessionPct / kRounds;
        into.hostRecords += f.hostRecords / kRounds;
        into.hostDropped += f.hostDropped / kRounds;
        into.victimRecords += f.victimRecords / kRounds;
        into.victimDropped += f.victimDropped / kRounds;
        into.frames += f.frames / kRounds;
    };
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round)
            for (bool relayBound : {true, false}) {
                const FloodFigures f = floodOnce(limit, relayBound);
                if (!f.ok) {
                    state.SkipWithError("join failed");
                    return;
                }
                keepWorst(relayBound ? bounded : unbounded, f);
            }
    }
    auto put = [&](const std::string& prefix, const FloodFigures& f) {
        state.counters[prefix + "host_frame_ms_max"] = f.hostWall;
        state.counters[prefix + "host_frame_cpu_ms_max"] = f.hostCpu;
        state.counters[prefix + "victim_frame_ms_max"] = f.victimWall;
        state.counters[prefix + "victim_frame_cpu_ms_max"] = f.victimCpu;
        state.counters[prefix + "host_session_cpu_pct"] = f.hostSessionPct;
        state.counters[prefix + "victim_session_cpu_pct"] = f.victimSessionPct;
        state.counters[prefix + "records_applied"] = f.hostRecords;
        state.counters[prefix + "records_dropped"] = f.hostDropped;
        state.counters[prefix + "victim_records_applied"] = f.victimRecords;
        state.counters[prefix + "victim_records_dropped"] = f.victimDropped;
    };
    put("", bounded);
    put("no_relay_bound_", unbounded);
    state.counters["frames"] = bounded.frames;
}
BENCHMARK(BM_HostFrameUnderFlood)->ArgName("limit")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
