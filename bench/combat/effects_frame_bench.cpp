// 2,000 live particles and 40 decal marks updated and drawn at 800x600, against an empty frame and against
// the same number of pixels filled by window-wide quads (what this GL's fill alone costs).
#include "combat/grenades.h"
#include "combat/mark_manager.h"
#include "combat/particles.h"
#include "core/tga_texture.h"
#include "tools/mkdata/images/images_gen.h"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/OpenGL.hpp>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include "bench/support/gl_frame_timer.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int W = 800, H = 600;

// The generated images live in a folder of this run, removed when the scene goes.
struct RunFolder {
    fs::path root, previous;
    ~RunFolder()
    {
        std::error_code ec;
        if (!root.empty())
            fs::remove_all(root, ec);
    }
};

struct Scene {
    RunFolder folder; // first member, so it is removed after everything that loaded from it
    sf::RenderWindow window{sf::VideoMode(W, H, 32), "bench", sf::Style::None, sf::ContextSettings(24, 8)};
    std::unique_ptr<pParticleManager_t> particles;
    std::unique_ptr<mMarkManager_t> marks;

    Scene()
    {
        folder.root = fs::temp_directory_path() / ("vt_effects_bench_" + std::to_string(::getpid()));
        mkdata::writeImages(folder.root / "data");
        folder.previous = fs::current_path();
        fs::current_path(folder.root);
        window.setActive(true);
        std::srand(1);
        particles = std::make_unique<pParticleManager_t>(Vec3f(0.f, 0.f, 0.f));
        for (int k = 0; k < 8; ++k)
            if (const char* path = worldParticleTexture(k))
                particles->textures[k] = texMan_t::load(path);
        marks = std::make_unique<mMarkManager_t>();
        marks->allocate(mMarkManager_t::poolSizeDefault);
        marks->textures[0] = texMan_t::load("data/img/particles/torch2.tga");
        marks->textures[1] = texMan_t::load("data/img/particles/blood2.tga");
        marks->textures[2] = texMan_t::load("data/img/particles/hegrenade.tga");
        fs::current_path(folder.previous); // everything is loaded; a relative VT_EFFECTS_SHOT lands where asked
    }

    // Ten smoke systems of 200 particles that never die, spread in front of the camera. Each source stands
    // among its own smoke: its first puff (the system's own size) is then no nearer than the rest.
    void fillLoad()
    {
        std::srand(1); // the same scene however often the bench library calls a benchmark
        particles->clear();
        for (int s = 0; s < 10; ++s) {
            auto* sys = new pSystemSmoke_t;
            particles->add(sys, {float(s * 40 - 180), 400.f, float(s % 3 * 60 - 60)}, false, {});
            while (pParticle_t* p = sys->takeParticle()) {
                p->deathTime = 0;
                p->position = {float(std::rand() % 400 - 200), 300.f + float(std::rand() % 200), float(std::rand() % 300 - 150)};
                p->size = 5.f + float(std::rand() % 20);
                p->alpha = 0.3f;
            }
        }
        addMarks();
        saved.clear();
        particles->forEachSystem([&](const pSystem_t& sys) { // every particle of each pool is live
            for (int i = 0; i < sys.poolSize; ++i)
                saved.push_back({&sys.pool[i], sys.pool[i]});
        });
    }

    void addMarks()
    {
        marks->clear();
        for (int k = 0; k < 40; ++k)
            marks->addMark({0.f, -1.f, 0.f}, {float(k * 10 - 200), 500.f, float(k % 5 * 20)}, k % 3 == 0 ? 1 : 0, 3.f);
    }

    // Puts the particles and marks back as fillLoad left them: an update grows smoke by its age and marks
    // fade and die on the clock, so without this a frame's load would depend on how many frames ran before.
    void restoreLoad()
    {
        for (const auto& [live, copy] : saved) {
            live->size = copy.size;
            live->position = copy.position;
            live->velocity = copy.velocity;
            live->alpha = copy.alpha;
        }
        addMarks();
    }

    std::vector<std::pair<pParticle_t*, pParticle_t>> saved;

    void begin()
    {
        glViewport(0, 0, W, H);
        glClearColor(0.1f, 0.1f, 0.15f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(70.0, double(W) / H, 1.0, 4000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0, -100, 0, 0, 400, 0, 0, 0, 1);
    }

    // One frame from the load fillLoad made; restoreLoad puts it back after (outside the timing).
    void effects(float dt)
    {
        particles->update(dt);
        particles->draw();
        marks->update(dt);
        marks->draw();
    }
};

Scene& scene();

// Fragments one effects frame writes, counted by an occlusion query: as drawn now, or (trim off) with every
// sprite filling its whole square and every fragment of no alpha drawn, as before the trimming.
uint32_t effectsFragments(bool trim = true)
{
    Scene& s = scene();
    s.fillLoad();
    s.particles->trimClear = s.marks->trimClear = trim;
    s.begin();
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_SAMPLES_PASSED, query);
    s.particles->draw();
    s.marks->draw();
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint n = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &n);
    glDeleteQueries(1, &query);
    s.particles->trimClear = s.marks->trimClear = true;
    return n;
}

// `fragments` pixels as whole-window quads (the last one cut to the rows left) of the smoke texture, with the
// particles' blending and depth test: the fill cost without any per-particle work.
void fillWindow(uint32_t fragments)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glDepthMask(GL_FALSE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, scene().particles->textures[6]);
    glColor4f(1.f, 1.f, 1.f, 0.3f);
    for (uint32_t left = fragments; left >= uint32_t(W);) {
        const uint32_t rows = std::min<uint32_t>(left / W, H);
        const float top = -1.f + 2.f * float(rows) / H;
        glBegin(GL_QUADS);
        glTexCoord2f(0.f, 0.f);
        glVertex3f(-1.f, -1.f, 0.f);
        glTexCoord2f(1.f, 0.f);
        glVertex3f(1.f, -1.f, 0.f);
        glTexCoord2f(1.f, 1.f);
        glVertex3f(1.f, top, 0.f);
        glTexCoord2f(0.f, 1.f);
        glVertex3f(-1.f, top, 0.f);
        glEnd();
        left -= rows * W;
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

Scene& scene()
{
    static Scene s;
    return s;
}

double timeFrames(benchmark::State& state, const std::function<void()>& draw)
{
    scene(); // made (and its pictures generated) before the clock starts
    return timeGlFrames(state, [] { scene().begin(); }, draw);
}

double g_emptyMs = 0.0;

void BM_EmptyFrame(benchmark::State& state)
{
    g_emptyMs = timeFrames(state, [] {});
    state.counters["empty_frame_ms"] = g_emptyMs;
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

double g_fillFloorMs = 0.0;

void BM_FillFloor(benchmark::State& state)
{
    const uint32_t fragments = effectsFragments();
    g_fillFloorMs = timeFrames(state, [fragments] { fillWindow(fragments); }) - g_emptyMs;
    state.counters["fill_floor_ms"] = g_fillFloorMs;
    state.counters["fill_fragments"] = fragments;
}
BENCHMARK(BM_FillFloor)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Wall, game-thread CPU and whole-process CPU milliseconds of one effects frame (the process's includes the GL's
// own drawing threads, where a software rasterizer fills), particles drawn with sprites or all as quads.
struct FrameTimes {
    double wall, cpu, processCpu;
};

double clockMs(clockid_t id)
{
    timespec t{};
    clock_gettime(id, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

FrameTimes effectsFrame(bool sprites, bool trim = true)
{
    scene().particles->drawSprites = sprites;
    scene().particles->trimClear = scene().marks->trimClear = trim;
    // The process clock (it sums every thread) is read outside the thread clock's window.
    const double p0 = clockMs(CLOCK_PROCESS_CPUTIME_ID), c0 = clockMs(CLOCK_THREAD_CPUTIME_ID);
    const auto t0 = std::chrono::steady_clock::now();
    scene().begin();
    scene().effects(1.f / 60.f);
    glFinish();
    const auto t1 = std::chrono::steady_clock::now();
    const double c1 = clockMs(CLOCK_THREAD_CPUTIME_ID), p1 = clockMs(CLOCK_PROCESS_CPUTIME_ID);
    scene().restoreLoad();
    scene().particles->drawSprites = true;
    scene().particles->trimClear = scene().marks->trimClear = true;
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(), c1 - c0, p1 - p0};
}

double median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The effects frame, the same frame drawn untrimmed (whole squares, clear fragments drawn: the drawing before
// the trimming), and the same frame with every particle drawn as two triangles as before point sprites. They
// alternate frame by frame, so that what else runs on a shared machine weighs on all alike; their ratios are
// taken from medians, which a few frames stalled by other processes do not move. The targets are the game
// thread's CPU time (effects_frame_cpu_ms) and the fragments drawn over the untrimmed drawing's
// (effects_fragments_ratio), which load does not move; the wall-clock figures are printed beside them.
void BM_EffectsFrame(benchmark::State& state)
{
    scene();
    const double trimmedFragments = effectsFragments(true), wholeFragments = effectsFragments(false);
    scene().fillLoad();
    std::vector<double> wall, cpu, quadWall, quadCpu, proc, wholeProc, wholeWall;
    for (auto _ : state) {
        const FrameTimes s = effectsFrame(true), w = effectsFrame(true, false), q = effectsFrame(false);
        wall.push_back(s.wall), cpu.push_back(s.cpu), quadWall.push_back(q.wall), quadCpu.push_back(q.cpu);
        proc.push_back(s.processCpu), wholeProc.push_back(w.processCpu), wholeWall.push_back(w.wall);
    }
    // The game thread's CPU time from frames drawn one after another as the game draws them: switching the
    // drawing between the three kinds every frame costs the GL's state validation time of its own. CPU time
    // needs no alternating, load does not stretch it.
    std::vector<double> steadyCpu, steadyUntrimmedCpu;
    for (int i = 0; i < 200; ++i)
        steadyUntrimmedCpu.push_back(effectsFrame(true, false).cpu);
    for (int i = 0; i < 200; ++i)
        steadyCpu.push_back(effectsFrame(true).cpu);
    double ms = 0.0;
    for (double w : wall)
        ms += w / double(wall.size());
    state.counters["effects_frame_ms"] = ms - g_emptyMs;
    state.counters["effects_to_empty_frame"] = g_emptyMs > 0 ? ms / g_emptyMs : 0.0;
    state.counters["effects_to_fill_floor"] = g_fillFloorMs > 0 ? (ms - g_emptyMs) / g_fillFloorMs : 0.0;
    state.counters["effects_frame_cpu_ms"] = median(steadyCpu);
    state.counters["alternated_frame_cpu_ms"] = median(cpu);
    state.counters["untrimmed_frame_cpu_ms"] = median(steadyUntrimmedCpu);
    state.counters["all_quads_game_thread_cpu_ms"] = median(quadCpu);
    state.counters["effects_fragments_ratio"] = wholeFragments > 0 ? trimmedFragments / wholeFragments : 0.0;
    state.counters["fragments"] = trimmedFragments;
    state.counters["untrimmed_fragments"] = wholeFragments;
    // What the fewer fragments save where the filling is done: all of this process's CPU time for the frame.
    state.counters["process_cpu_ms"] = median(proc);
    state.counters["untrimmed_process_cpu_ms"] = median(wholeProc);
    state.counters["untrimmed_frame_ms"] = median(wholeWall) - g_emptyMs;
    const double quads = median(quadWall) - g_emptyMs;
    state.counters["all_quads_frame_ms"] = quads;
    state.counters["effects_to_all_quads"] = quads > 0 ? (median(wall) - g_emptyMs) / quads : 0.0;
    int live = 0;
    scene().particles->forEachSystem([&](const pSystem_t& s) { live += s.activeCount(); });
    state.counters["live_particles"] = live;
}
BENCHMARK(BM_EffectsFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// With VT_EFFECTS_SHOT=<file.png>, saves one frame of a grenade exploding in front of a plain wall, with bullet
// holes and blood stains on the wall beside the blast.
void saveShot(const std::string& file)
{
    Scene& s = scene();
    const Vec3f blast(-110.f, 380.f, -20.f);
    pGrenadeManager_t grenades;
    grenades.explosions = s.particles.get();
    grenades.inWorld = [](const Vec3f&) { return true; };
    grenades.add(new pGrenSystemSimple_t, blast, {}, false, 1);
    std::vector<Vec3f> positions;
    std::vector<int> owners;
    GrenadeFrame frame;
    frame.explosionPositions = &positions;
    frame.explosionOwners = &owners;
    frame.physicsCentres = {blast + Vec3f(0.f, 0.f, 30.f)}; // a body right on it: primed at once
    grenades.update(0.f, frame);
    grenades.update(0.f, frame); // explodes: fire and a cloud
    s.particles->add(new pSystemBoom_t, blast, false, {0.f, -1.f, 0.3f});
    s.marks->clear();
    for (int k = 0; k < 12; ++k)
        s.marks->addMark({0.f, -1.f, 0.f}, {float(40 + k % 6 * 28), 480.f, float(k / 6 * 45 - 40 + k % 3 * 6)},
                         k % 3 == 0 ? 1 : 0, 3.f);
    for (int i = 0; i < 4; ++i)
        s.particles->update(1.f / 60.f);
    s.begin();
    glColor4f(0.55f, 0.53f, 0.5f, 1.f); // the wall
    glBegin(GL_QUADS);
    glVertex3f(-600.f, 481.f, -400.f);
    glVertex3f(600.f, 481.f, -400.f);
    glVertex3f(600.f, 481.f, 400.f);
    glVertex3f(-600.f, 481.f, 400.f);
    glEnd();
    s.marks->draw();
    s.particles->draw();
    glFinish();
    std::vector<uint8_t> px(size_t(W) * H * 4);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    sf::Image img;
    img.create(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t* p = &px[(size_t(H - 1 - y) * W + x) * 4];
            img.setPixel(x, y, sf::Color(p[0], p[1], p[2]));
        }
    img.saveToFile(file);
}

} // namespace

int main(int argc, char** argv)
{
    if (const char* file = std::getenv("VT_EFFECTS_SHOT")) {
        saveShot(file);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
