// The hosting Engine's frame steps while players join and leave and the account service takes 500 ms per
// answer; how late a record reaches its receiver meanwhile; the host's and a victim's frames under one peer's
// flood, of records and of shots.
#include "tests/online/engine_session_fixture.h"

#include "combat/grenades.h"
#include "combat/mark_manager.h"
#include "combat/particles.h"
#include "core/sn_sound.h"
#include "core/tga_texture.h"
#include "online/game_events.h"
#include "online/session_threads.h"
#include "online/web_client.h"
#include "support/account_service/account_service_double.h"
#include "tools/mkdata/images/images_gen.h"
#include "tools/mkdata/sounds/sound_synth.h"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/OpenGL.hpp>
#include <GL/glu.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// Runs `once(bound)` kFloodRounds times with the bound on and off alternated, so that the machine's load falls
// on both alike, and hands each run's figures to `keep`; false (the bench skipped) when a run could not join.
constexpr int kFloodRounds = 2;
template <class Once, class Keep>
bool alternateBoundOnAndOff(benchmark::State& state, Once once, Keep keep)
{
    for (auto _ : state)
        for (int round = 0; round < kFloodRounds; ++round)
            for (bool bound : {true, false}) {
                const auto f = once(bound);
                if (!f.ok) {
                    state.SkipWithError("join failed");
                    return false;
                }
                keep(bound, f);
            }
    return true;
}

// The host's and a victim's frames under one peer's flood, with the receivers' per-sender budget (limit:1) and
// without it (limit:0); each with the host's relay bound and without it, the two alternated within the run.
void BM_HostFrameUnderFlood(benchmark::State& state)
{
    const bool limit = state.range(0) != 0;
    FloodFigures bounded, unbounded;
    auto keepWorst = [](FloodFigures& into, const FloodFigures& f) {
        into.hostWall = std::max(into.hostWall, f.hostWall);
        into.hostCpu = std::max(into.hostCpu, f.hostCpu);
        into.victimWall = std::max(into.victimWall, f.victimWall);
        into.victimCpu = std::max(into.victimCpu, f.victimCpu);
        into.hostSessionPct += f.hostSessionPct / kFloodRounds;
        into.victimSessionPct += f.victimSessionPct / kFloodRounds;
        into.hostRecords += f.hostRecords / kFloodRounds;
        into.hostDropped += f.hostDropped / kFloodRounds;
        into.victimRecords += f.victimRecords / kFloodRounds;
        into.victimDropped += f.victimDropped / kFloodRounds;
        into.frames += f.frames / kFloodRounds;
    };
    if (!alternateBoundOnAndOff(state, [&](bool relayBound) { return floodOnce(limit, relayBound); },
                                [&](bool relayBound, const FloodFigures& f) { keepWorst(relayBound ? bounded : unbounded, f); }))
        return;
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

// The pictures and sounds a victim's effects load, generated into a folder of this run (removed after).
struct EffectsData {
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("vt_shot_flood_" + std::to_string(::getpid()));
    EffectsData()
    {
        mkdata::writeImages(root / "data");
        mkdata::writeSoundEffects(root / "data");
    }
    ~EffectsData()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

// A victim that shows the shots it receives as the game's frame does: their marks, bursts and sounds, updated
// and drawn at 800 x 600 in a window of its own.
struct ShotView {
    static constexpr int W = 800, H = 600;
    sf::RenderWindow window{sf::VideoMode(W, H, 32), "victim", sf::Style::None, sf::ContextSettings(24, 8)};

    void load(Engine& e, const EffectsData& data)
    {
        window.setActive(true);
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(data.root);
        e.createParticleManagers();
        e.decals = std::make_unique<mMarkManager_t>();
        e.decals->allocate(mMarkManager_t::poolSizeDefault);
        e.decals->textures[0] = texMan_t::load("data/img/particles/torch2.tga");
        e.decals->textures[1] = texMan_t::load("data/img/particles/blood2.tga");
        e.loadSounds();
        std::filesystem::current_path(previous);
        // One shot shown before the timing: the software GL compiles its code for each drawing state the first
        // time it meets it, which costs one frame up to 200 ms.
        e.Engine::onRemoteShot(0, netmsg::EffectRecord{{1, 400, 0}, {0, -50, 0}, {0, -1, 0}, 0});
        effects(e, 0.016f);
        e.particles->clear();
        e.decals->clear();
    }

    // The effects' part of the frame: the world's particles and marks stepped and drawn, the frame finished.
    static void effects(Engine& e, float dt)
    {
        glViewport(0, 0, W, H);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(70.0, double(W) / H, 1.0, 4000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0, -100, 0, 0, 400, 0, 0, 0, 1);
        e.particles->update(dt);
        e.particles->draw();
        e.decals->update(dt);
        e.decals->draw();
        glFinish();
    }
};

struct ShotFloodFigures {
    double victimCpuMax = 0, victimCpuMedian = 0, victimWallMax = 0, victimWallMedian = 0;  // frame steps
    double victimSessionPct = 0, shotsApplied = 0, victimDropped = 0, hostRelayed = 0;
    bool ok = false;
};

// One peer sends 10,000 shots a second to every player for three seconds (each hitting a wall in front of the
// victim's view, as the game sends them), while the victim's frame applies them with its effects every 16 ms.
// Without the shot bound, the shots draw on the 400 records a second of the other records, at the host's
// relay and in the victim's queue, as they did before.
ShotFloodFigures shotFloodOnce(bool shotBound, const EffectsData& data, ShotView& view)
{
    constexpr int kRate = 10000;
    constexpr double kSeconds = 3.0;
    ShotFloodFigures f;
    // The game makes one Engine per process, and each Engine's sound table holds an OpenAL source per slot:
    // three would pass the device's 256. Only the victim keeps its sounds.
    Node host("hote");
    host.e->sounds.reset();
    host.e->gameEvents->budgetEffects(shotBound);
    host.peer->close();
    host.e->initializeSession();  // the relay filter follows the queue's budgets
    auto before = sessionThreads();
    Node victim("cible");
    const auto victimThreads = startedSince(before);
    Node flooder("flot");
    flooder.e->sounds.reset();
    victim.e->gameEvents->budgetEffects(shotBound);
    for (Node* n : {&host, &victim, &flooder})
        n->e->realPlayers = true;
    victim.e->realEffects = true;
    view.load(*victim.e, data);
    if (!enginetest::hostGame(host, "de_test", 8) || !enginetest::searchAndJoin(victim, host) ||
        !enginetest::searchAndJoin(flooder, host) ||
        !enginetest::waitUntil([&] {
            return host.e->playerCount == 3 && victim.e->playerCount == 3 && flooder.e->playerCount == 3;
        }))
        return f;
    const uint32_t floodId = uint32_t(flooder.e->localPlayerId);
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        const auto start = std::chrono::steady_clock::now();
        const uint32_t flags = netmsg::sendRule(netmsg::Shot).flags;
        int n = 0;
        while (!stop) {
            for (; n < int(msSince(start) * kRate / 1000); ++n) {
                const float x = float(n % 200 - 100);
                const auto bytes = netmsg::encodeEffect(
                    netmsg::Shot, netmsg::EffectRecord{{x, 400, float(n % 60 - 30)}, {0, -50, 0}, {0, -1, 0}, 0});
                flooder.peer->sendTo(session::kAllPlayers, bytes.data(), bytes.size(), flags);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    auto shotsFrom = [&](const Node& n) {
        size_t count = 0;
        for (const auto& c : n.e->callsOf("record3"))
            count += c.sender == floodId ? 1 : 0;
        return count;
    };
    const auto start = std::chrono::steady_clock::now();
    std::vector<double> cpu, wall;
    double measuredSince = -1, victimRun = 0;
    size_t shots0 = 0, hostShots0 = 0, dropped0 = 0;
    auto last = std::chrono::steady_clock::now();
    while (msSince(start) < kSeconds * 1000) {
        // Skip the first half second: the flood's first burst and the session's start.
        const bool measured = msSince(start) > 500;
        if (measured && measuredSince < 0) {
            measuredSince = msSince(start);
            victimRun = threadsRunMs(victimThreads);
            shots0 = shotsFrom(victim);
            hostShots0 = shotsFrom(host);
            dropped0 = victim.e->gameEvents->dropped();
        }
        hostFrame(host);
        const float dt = float(msSince(last) / 1000);
        last = std::chrono::steady_clock::now();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadCpuMs();
        victim.frameStart();
        ShotView::effects(*victim.e, dt);
        if (measured) {
            cpu.push_back(threadCpuMs() - c0);
            wall.push_back(msSince(t0));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    const double span = msSince(start) - measuredSince;
    f.victimSessionPct = 100 * (threadsRunMs(victimThreads) - victimRun) / span;
    f.shotsApplied = double(shotsFrom(victim) - shots0) * 1000 / span;
    f.hostRelayed = double(shotsFrom(host) - hostShots0) * 1000 / span;
    f.victimDropped = double(victim.e->gameEvents->dropped() - dropped0) * 1000 / span;
    stop = true;
    flood.join();
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    };
    f.victimCpuMax = cpu.empty() ? 0 : *std::max_element(cpu.begin(), cpu.end());
    f.victimWallMax = wall.empty() ? 0 : *std::max_element(wall.begin(), wall.end());
    f.victimCpuMedian = median(cpu);
    f.victimWallMedian = median(wall);
    // The effects go with this victim: the next one makes its own.
    victim.e->particles.reset();
    victim.e->viewParticles.reset();
    victim.e->grenades.reset();
    victim.e->decals.reset();
    f.ok = true;
    return f;
}

// A victim's frame under one peer's flood of shots, with the shot bound (the game's) and without it (shots on
// the other records' budget, as before), the two alternated within the run.
void BM_VictimFrameUnderShotFlood(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs a display (xvfb-run)");
        return;
    }
    // The software GL rasterizes on the thread that draws, so the frame's thread CPU time holds the pixels
    // too (its pool's hand-offs would follow the machine's load); read when the first context is made.
    setenv("LP_NUM_THREADS", "0", 0);
    const EffectsData data;
    ShotView view;
    ShotFloodFigures bounded, unbounded;
    auto keep = [](ShotFloodFigures& into, const ShotFloodFigures& f) {
        into.victimCpuMax = std::max(into.victimCpuMax, f.victimCpuMax);
        into.victimWallMax = std::max(into.victimWallMax, f.victimWallMax);
        into.victimCpuMedian += f.victimCpuMedian / kFloodRounds;
        into.victimWallMedian += f.victimWallMedian / kFloodRounds;
        into.victimSessionPct += f.victimSessionPct / kFloodRounds;
        into.shotsApplied += f.shotsApplied / kFloodRounds;
        into.hostRelayed += f.hostRelayed / kFloodRounds;
        into.victimDropped += f.victimDropped / kFloodRounds;
    };
    if (!alternateBoundOnAndOff(state, [&](bool shotBound) { return shotFloodOnce(shotBound, data, view); },
                                [&](bool shotBound, const ShotFloodFigures& f) { keep(shotBound ? bounded : unbounded, f); }))
        return;
    auto put = [&](const std::string& prefix, const ShotFloodFigures& f) {
        state.counters[prefix + "victim_frame_cpu_ms_max"] = f.victimCpuMax;
        state.counters[prefix + "victim_frame_cpu_ms_median"] = f.victimCpuMedian;
        state.counters[prefix + "victim_frame_ms_max"] = f.victimWallMax;
        state.counters[prefix + "victim_frame_ms_median"] = f.victimWallMedian;
        state.counters[prefix + "victim_session_cpu_pct"] = f.victimSessionPct;
        state.counters[prefix + "victim_shots_applied_per_s"] = f.shotsApplied;
        state.counters[prefix + "victim_dropped_per_s"] = f.victimDropped;
        state.counters[prefix + "host_shots_applied_per_s"] = f.hostRelayed;
    };
    put("", bounded);
    put("no_shot_bound_", unbounded);
}
BENCHMARK(BM_VictimFrameUnderShotFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
