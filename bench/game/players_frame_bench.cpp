// Players in the running game, on the data set's models and maps: 16 remote players updated and posed per
// frame from a stream of states (headless); the in-game frame at 800 x 600 with 16 players, their names and
// the HUD, alternated frame by frame with the same view of the world alone; and the whole frame, swap
// included, from five fixed views of each map (Xvfb).
#include "bench/support/self_child.h"
#include "combat/aplayer.h"
#include "core/engine.h"
#include "core/frame_timer.h"
#include "core/weapon_list.h"
#include "ui/news_ticker.h"
#include "ui/score_board.h"
#include "world/world.h"
#include "world/world_map.h"

#include <SFML/Graphics/Image.hpp>
#include <SFML/OpenGL.hpp>
#include <benchmark/benchmark.h>

#include <GL/freeglut.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kW = 800, kH = 600;
constexpr int kRemotePlayers = 16;
constexpr float kDt = 1.f / 60.f;

double cpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double wallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

double mean(const std::vector<double>& v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return v.empty() ? 0 : s / double(v.size());
}

// The game runs from the folder that holds data/: the build's, or the one VT_DATA_DIR names.
bool enterDataFolder()
{
    const char* env = std::getenv("VT_DATA_DIR");
    const fs::path data = env ? fs::path(env) : fs::path(VT_BENCH_DATA_DIR);
    if (!fs::exists(data / "map" / "entrepot.bsp"))
        return false;
    fs::current_path(data.parent_path());
    return true;
}

int sequenceIndex(const Model_MDL& m, const std::string& label)
{
    const StudioData* d = m.data();
    for (size_t i = 0; d && i < d->sequences.size(); ++i)
        if (d->sequences[i].label == label)
            return int(i);
    return 0;
}

// What a peer sends 20 times a second while it runs in a circle and shoots: its position, turn and frames.
struct StateStream {
    Vec3f centre;
    float phase = 0;
    uint32_t tick = 100000;
    int sent = 0;

    PlayerSnapshot next(const Aplayer& p)
    {
        PlayerSnapshot s;
        tick += 50;
        ++sent;
        const float a = phase + float(sent) * 0.15f;
        s.tick = tick;
        s.position = centre + Vec3f(std::cos(a) * 60.f, std::sin(a) * 60.f, 0.f);
        s.angles = Vec3f(0, std::fmod(a * 57.3f + 90.f, 360.f), 0);
        s.pitch = 10 * std::sin(a);
        s.lowerSequence = sequenceIndex(p.skinModel, "run");
        s.lowerFrame = (sent * 3) % std::max(1, p.skinModel.frameCount(s.lowerSequence) - 1);
        s.upperSequence = sequenceIndex(p.skinModel, std::string("ref_shoot") + p.weaponModel.animSuffix);
        s.upperFrame = (sent * 2) % std::max(1, p.skinModel.frameCount(s.upperSequence) - 1);
        s.walking = true;
        s.dead = false;
        s.direction = 1;
        return s;
    }
};

std::unique_ptr<Aplayer> remotePlayer(Engine& e, int i, const Vec3f& at)
{
    auto p = std::make_unique<Aplayer>();
    p->id = uint32_t(100 + i);
    p->present = true;
    p->dead = false;
    p->spectator = false;
    p->position = at;
    p->selectSkin(e.skinModels, i % 22, 22);
    p->remoteSkin = p->skin;
    p->selectWeapon(e.weaponModels, 1 + (i * 5) % 20, kWeaponCount);
    p->remoteWeapon = p->weapon;
    std::snprintf(p->name, sizeof p->name, "joueur_%02d", i);
    return p;
}

// ---- 16 remote players, updated and posed (no GL: the pose-only mode)

void BM_Players16Update(benchmark::State& state)
{
    if (!enterDataFolder()) {
        state.SkipWithError("no data folder: build vt_data or set VT_DATA_DIR");
        return;
    }
    setTextureUploader([](const RgbaImage&) { return 1u; });
    auto e = std::make_unique<Engine>();
    e->loadModelsAndWeapons();
    std::vector<std::unique_ptr<Aplayer>> players;
    std::vector<StateStream> streams;
    for (int i = 0; i < kRemotePlayers; ++i) {
        const Vec3f centre(float(i % 4) * 150.f, float(i / 4) * 150.f, 0.f);
        players.push_back(remotePlayer(*e, i, centre));
        streams.push_back({centre, float(i)});
        players.back()->snapshots.push_back(streams.back().next(*players.back()));
    }
    std::vector<double> cpu, wall;
    int frame = 0;
    for (auto _ : state) {
        // States arrive every third frame of 60 per second, as the session's receiver queues them.
        if (frame++ % 3 == 0)
            for (size_t i = 0; i < players.size(); ++i)
                players[i]->snapshots.push_back(streams[i].next(*players[i]));
        const double c0 = cpuMs(CLOCK_THREAD_CPUTIME_ID), w0 = wallMs();
        for (auto& p : players) {
            p->drawMode = 0;
            p->update(kDt);
        }
        cpu.push_back(cpuMs(CLOCK_THREAD_CPUTIME_ID) - c0);
        wall.push_back(wallMs() - w0);
    }
    size_t queued = 0;
    for (const auto& p : players)
        queued = std::max(queued, p->snapshots.size());
    state.counters["players16_update_ms"] = median(cpu); // thread CPU: the target
    state.counters["players16_update_wall_ms"] = mean(wall);
    state.counters["longest_queue"] = double(queued);
    e.reset();
    setTextureUploader(nullptr);
}

// ---- the in-game frame on a real window

struct View {
    Vec3f eye, target;
};

// Five views, once the map is loaded: from the spawn points of both sides, then the armouries, each looking
// along the most open of 16 directions (the players ahead of it stand in that open space).
std::vector<View> fixedViews(const std::string& map)
{
    WorldMap w;
    w.addWad("data/map/" + map + ".wad");
    w.load("data/map/" + map + ".bsp");
    // Both sides in turn, then the armouries.
    std::vector<Vec3f> from;
    for (size_t i = 0; i < std::max(w.spawnsGign.size(), w.spawnsTerro.size()); ++i)
        for (const auto* side : {&w.spawnsGign, &w.spawnsTerro})
            if (i < side->size())
                from.push_back((*side)[i]);
    from.insert(from.end(), w.armouries.begin(), w.armouries.end());
    std::vector<View> v;
    for (const Vec3f& s : from) {
        if (v.size() == 5)
            break;
        float best = -1;
        Vec3f bestDir;
        for (int k = 0; k < 16; ++k) {
            const float a = float(k) * 3.14159265f / 8;
            const Vec3f dir(std::cos(a), std::sin(a), 0);
            const TraceHit hit = world::traceEffect(s, dir * 1200.f);
            const float free = hit.hit ? (hit.point - s).length() : 1200.f;
            if (free > best)
                best = free, bestDir = dir;
        }
        v.push_back({s, s + bestDir * best});
    }
    return v;
}

struct Game {
    std::unique_ptr<Engine> e;
    std::vector<StateStream> streams;
    int frames = 0;

    explicit Game(const std::string& map)
    {
        e = std::make_unique<Engine>();
        g_engine = e.get();
        e->create(kW, kH, 32, 0, false);
        e->frameTimer = std::make_unique<FrameTimer>(0); // no limiter: the frames run back to back
        e->loadMap(map);
        world::setViewport(kW, kH);
        e->setState(MenuState::Hosting);
        e->menuMode = false;
        // Entering the game slides the menus' backdrop up, as the menu's enter button does.
        if (e->newsTicker) {
            e->newsTicker->close();
            e->newsTicker->draw(0, 0, kW, kH, 2.f, MenuState::Hosting);
        }
        e->localPlayerId = 1;
        e->showScores = true;
        auto me = std::make_unique<Aplayer>();
        me->id = 1;
        me->isLocal = true;
        me->present = true;
        me->dead = false;
        me->spectator = false;
        me->selectSkin(e->skinModels, 2, 22);
        me->selectWeapon(e->weaponModels, 1, kWeaponCount);
        me->weaponModel.ammo = me->weaponModel.tirs;
        std::snprintf(me->name, sizeof me->name, "moi");
        e->players->items.push_back(std::move(me));
        e->localPlayer = 0;
        e->playerCount = 1;
    }
    ~Game()
    {
        e->release();
        e.reset();
        g_engine = nullptr;
    }

    // The local player stands at the view's eye looking at its target; with `others`, 16 players run in
    // circles ahead of it, within the 700 units that show their names.
    void place(const View& v, bool others)
    {
        {
            e->players->items.resize(1);
            Aplayer& me = *e->players->at(0);
            me.position = v.eye;
            e->moveCamera.setPosition(v.eye);
            e->aimCamera.setPosition(v.eye);
            const Vec3f d = v.target - v.eye;
            e->moveCamera.angles.z = std::atan2(-d.y, d.x) * 180.f / 3.14159265f;
            e->aimCamera.angles = Vec3f();
            e->bodyTurn = 0;
            streams.clear();
            if (others) {
                const float len = std::max(1.f, std::hypot(d.x, d.y));
                const Vec3f ahead(d.x / len, d.y / len, 0), side(-ahead.y, ahead.x, 0);
                // Four rows of four, from 120 units to the open space's end (at most the 700 of the names).
                const float depth = std::clamp(len - 80.f, 200.f, 650.f);
                for (int i = 0; i < kRemotePlayers; ++i) {
                    const Vec3f centre = v.eye + ahead * (120.f + (depth - 120.f) * float(i / 4) / 3.f) +
                                         side * (float(i % 4) - 1.5f) * 45.f;
                    auto p = remotePlayer(*e, i, centre);
                    streams.push_back({centre, float(i)});
                    p->snapshots.push_back(streams.back().next(*p));
                    e->players->items.push_back(std::move(p));
                }
            }
            e->playerCount = int32_t(e->players->count());
        }
        // The score board has shown its five seconds since the round started; the names stay.
        if (e->scoreBoard)
            e->scoreBoard->tick(6.f);
        // Settle: the player lands, the others reach their first states.
        for (int i = 0; i < 4; ++i)
            gameFrame();
        const Vec3f seen = e->viewTarget - e->viewEye, meant = v.target - v.eye;
        if (seen.x * meant.x + seen.y * meant.y < 0.9f * std::hypot(seen.x, seen.y) * std::hypot(meant.x, meant.y))
            std::fprintf(stderr, "view turned away from its target: (%g %g) for (%g %g)\n", seen.x, seen.y, meant.x, meant.y);
    }

    void feed()
    {
        // The pointer rests at the window's centre: the view does not turn.
        e->mouseX = e->windowCenterX;
        e->mouseY = e->windowCenterY;
        if (frames++ % 3 != 0)
            return;
        for (size_t i = 0; i < streams.size(); ++i)
            if (Aplayer* p = e->players->at(i + 1))
                p->snapshots.push_back(streams[i].next(*p));
    }

    // The in-game frame without the swap: clears, the in-game pass, the overlay (HUD, crosshair, names drawn
    // in the pass), finished.
    void gameFrame()
    {
        feed();
        world::setViewport(kW, kH);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        e->inGamePass(kDt);
        e->overlayPass(kDt);
        glFinish();
    }

    // The same view of the world alone: the same clears and world step from the camera the pass left.
    void worldFrame()
    {
        world::setViewport(kW, kH);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        e->viewCamera.view.load();
        world::drawGameView(e->viewCamera, kDt, e->eyeOutsideMap, false, false);
        glFinish();
    }
};

// With VT_PLAYERS_SHOT=<prefix>, the first game frame of each view is saved as <prefix><map>_<view>.png.
void saveShot(const std::string& map, int view)
{
    const char* prefix = std::getenv("VT_PLAYERS_SHOT");
    if (!prefix)
        return;
    std::vector<uint8_t> px(size_t(kW) * kH * 4);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    sf::Image img;
    img.create(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* c = &px[(size_t(kH - 1 - y) * kW + size_t(x)) * 4];
            img.setPixel(unsigned(x), unsigned(y), sf::Color(c[0], c[1], c[2]));
        }
    img.saveToFile(std::string(prefix) + map + "_" + std::to_string(view) + ".png");
}

struct Sample {
    std::vector<double> wall, thread, process;
    void time(const std::function<void()>& f)
    {
        const double t0 = cpuMs(CLOCK_THREAD_CPUTIME_ID), p0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID), w0 = wallMs();
        f();
        wall.push_back(wallMs() - w0);
        thread.push_back(cpuMs(CLOCK_THREAD_CPUTIME_ID) - t0);
        process.push_back(cpuMs(CLOCK_PROCESS_CPUTIME_ID) - p0);
    }
};

// The frame figures of one map: the game frame against the world alone over the fixed views, and the whole frame
// as the main loop runs it.
struct FrameFigures {
    double ratioMax = 0, ratioCpuMax = 0, worldCpuMax = 0, gameCpuMax = 0, fpsMin = 1e9, frameCpuMax = 0,
           gameWallMax = 0, worldWallMax = 0;
    int facesMax = 0;
    size_t views = 0;
};

// The two measured frames, each a function of its own that a profiler can tell apart from the settling frames
// (valgrind --tool=callgrind --toggle-collect='*timedGameFrame*').
__attribute__((noinline)) void timedGameFrame(Game& g) { g.gameFrame(); }
__attribute__((noinline)) void timedWorldFrame(Game& g) { g.worldFrame(); }

// A count from the environment (a profiler's short run), or the default.
int countFromEnv(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}

FrameFigures measureFrames(const std::string& map, bool wholeFrames)
{
    FrameFigures f;
    Game g(map);
    std::vector<View> views = fixedViews(map);
    // VT_PLAYERS_VIEWS=<n> keeps the first n views, VT_PLAYERS_FRAMES=<n> times n frames of each kind a view.
    views.resize(std::min(views.size(), size_t(countFromEnv("VT_PLAYERS_VIEWS", int(views.size())))));
    f.views = views.size();
    const int kFrames = countFromEnv("VT_PLAYERS_FRAMES", 90);
    for (size_t vi = 0; vi < views.size(); ++vi) {
        const View& v = views[vi];
        // 16 players, names and HUD against the world alone, frame by frame in turn.
        g.place(v, true);
        saveShot(map, int(vi));
        Sample game, alone;
        for (int i = 0; i < kFrames; ++i) {
            game.time([&] { timedGameFrame(g); });
            alone.time([&] { timedWorldFrame(g); });
        }
        f.facesMax = std::max(f.facesMax, world::drawnFaceCount());
        f.ratioMax = std::max(f.ratioMax, median(game.wall) / median(alone.wall));
        f.ratioCpuMax = std::max(f.ratioCpuMax, median(game.process) / median(alone.process));
        f.worldCpuMax = std::max(f.worldCpuMax, median(alone.process));
        f.gameCpuMax = std::max(f.gameCpuMax, median(game.process));
        f.gameWallMax = std::max(f.gameWallMax, median(game.wall));
        f.worldWallMax = std::max(f.worldWallMax, median(alone.wall));
        if (!wholeFrames)
            continue;
        // The whole frame as the main loop runs it, swap included.
        Sample whole;
        for (int i = 0; i < kFrames; ++i)
            whole.time([&] {
                g.feed();
                g.e->frame();
            });
        f.fpsMin = std::min(f.fpsMin, 1000.0 / mean(whole.wall));
        f.frameCpuMax = std::max(f.frameCpuMax, median(whole.thread));
    }
    return f;
}

// The ratio again in a process of its own whose software GL rasterizes on the game thread (LP_NUM_THREADS=0):
// the same work, without the rasterizer pool's hand-offs, whose cost follows the machine's load (the pooled
// ratio of one build moved from 1.23 to 1.40 between runs). Negative when the child could not say.
double singleThreadRatio(const std::string& map)
{
    const auto printed = runSelfAgain({"--ratio-child", map}, {"LP_NUM_THREADS=0"});
    const double ratio = printed ? std::atof(printed->c_str()) : 0;
    return ratio > 0 ? ratio : -1;
}

void BM_GameFrame(benchmark::State& state, const std::string& map)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs a display: run under xvfb-run");
        return;
    }
    if (!enterDataFolder()) {
        state.SkipWithError("no data folder: build vt_data or set VT_DATA_DIR");
        return;
    }
    if (fixedViews(map).empty()) {
        state.SkipWithError("map without spawn points");
        return;
    }
    FrameFigures f;
    double target = -1;
    for (auto _ : state) {
        f = measureFrames(map, true);
        target = singleThreadRatio(map);
    }
    if (target < 0) {
        state.SkipWithError("the single-thread child reported nothing");
        return;
    }
    // The target: CPU time per frame with the rasterizer on the game thread, medians of the two frames
    // alternated in one run, the worst view. Beside it the same ratio in this process, whose rasterizer runs on
    // its pool of threads (process CPU), and the wall-clock one; both move with the machine's load.
    state.counters["game_over_world_frame"] = target;
    state.counters["game_over_world_frame_pooled"] = f.ratioCpuMax;
    state.counters["game_over_world_frame_wall"] = f.ratioMax;
    state.counters["game_frame_process_cpu_ms_max"] = f.gameCpuMax;
    state.counters["world_frame_process_cpu_ms_max"] = f.worldCpuMax;
    state.counters["game_frame_ms_max"] = f.gameWallMax;
    state.counters["world_frame_ms_max"] = f.worldWallMax;
    state.counters["game_fps_min"] = f.fpsMin;
    state.counters["game_frame_thread_cpu_ms_max"] = f.frameCpuMax;
    state.counters["faces_drawn_max"] = f.facesMax;
    state.counters["views"] = double(f.views);
}

} // namespace

BENCHMARK(BM_Players16Update)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_GameFrame, entrepot, std::string("entrepot"))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_GameFrame, citadelle, std::string("citadelle"))->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    // The names are GLUT bitmap texts; without a display only the headless row runs.
    if (std::getenv("DISPLAY"))
        glutInit(&argc, argv);
    if (argc == 3 && std::string_view(argv[1]) == "--ratio-child") {
        if (!enterDataFolder() || fixedViews(argv[2]).empty())
            return 1;
        std::printf("%.6f\n", measureFrames(argv[2], false).ratioCpuMax);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
