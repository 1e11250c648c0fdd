// The shot hit test of one shotgun blast: eight pellets against 16 players standing in line (the generated
// outfit's hit boxes, posed), the world's impact beyond the line. Each player's +-70 cube rejects a pellet
// before its hit boxes are transformed; the baseline row tests every player's hit boxes without the cube.
#include "combat/aplayer.h"
#include "combat/model_mdl.h"
#include "combat/shot_hit.h"
#include "tools/mkdata/models/model_shapes.h"
#include "tools/mkdata/models/studio_writer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>

namespace {

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

const Model_MDL& outfit()
{
    static const Model_MDL m = [] {
        setTextureUploader([](const RgbaImage&) { return 1u; });
        const auto dir = std::filesystem::temp_directory_path() / "vt_shot_hittest_bench";
        std::filesystem::create_directories(dir);
        const auto path = dir / "outfit.mdl";
        studio::write(studio::outfitModel(0), path);
        Model_MDL out;
        out.load(path.string(), false);
        return out;
    }();
    return m;
}

// 16 players 150 units apart along +x, the shooter's eye 300 units before the first, slightly aside so the
// pellets cross some players' boxes and pass beside others.
PlayerList lineOfPlayers()
{
    PlayerList list;
    for (int i = 0; i < 16; ++i) {
        auto p = std::make_unique<Aplayer>();
        p->position = Vec3f(float(150 * i), float((i % 3) * 20 - 20), 0.f);
        p->present = true;
        p->dead = false;
        p->team = 1;
        p->skinModel = outfit();
        p->skinModel.origin = p->position;
        p->skinModel.setSequenceByName("idle1", 0);
        p->skinModel.setSequenceByName("idle1", 1);
        p->skinModel.drawPlayer(0);
        list.items.push_back(std::move(p));
    }
    return list;
}

struct Pellets {
    Vec3f eye{-300, 0, 50};
    Vec3f ends[8];
    Pellets()
    {
        std::mt19937 gen(7);
        std::uniform_real_distribution<float> spread(-0.02f, 0.02f);
        for (Vec3f& e : ends)
            e = eye + Vec3f(1.f, spread(gen), spread(gen)) * 14188.96f;
    }
};

// The same search without the cube: every player's hit boxes are transformed and tested.
int hitBoxesOnly(PlayerList& players, const Vec3f& eye, const Vec3f& end)
{
    Vec3f dir = end - eye;
    dir.normalize();
    int hits = 0;
    for (size_t i = 0; i < players.count(); ++i)
        hits += int(players.at(i)->skinModel.hitTest(eye, dir).size());
    return hits;
}

void BM_Shot8x16HitTest(benchmark::State& state)
{
    PlayerList players = lineOfPlayers();
    const Pellets pellets;
    const Vec3f wall(3000, 0, 50); // the world's impact, beyond the line
    double cpu = 0, wall_ms = 0, baseCpu = 0;
    long rounds = 0;
    int found = 0;
    for (auto _ : state) {
        // Alternated with the baseline over the same pellets, so both see the same load.
        const auto w0 = std::chrono::steady_clock::now();
        double c0 = threadCpuMs();
        for (const Vec3f& end : pellets.ends)
            found += findShotTarget(players, -1, pellets.eye, end, wall).index;
        cpu += threadCpuMs() - c0;
        wall_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count();
        c0 = threadCpuMs();
        for (const Vec3f& end : pellets.ends)
            found += hitBoxesOnly(players, pellets.eye, end);
        baseCpu += threadCpuMs() - c0;
        ++rounds;
    }
    benchmark::DoNotOptimize(found);
    state.counters["shot8x16_hittest_ms"] = cpu / double(rounds);
    state.counters["shot8x16_wall_ms"] = wall_ms / double(rounds);
    state.counters["all_hitboxes_shot8x16_ms"] = baseCpu / double(rounds);
    state.counters["cube_vs_all_hitboxes"] = cpu / baseCpu;
}

} // namespace

BENCHMARK(BM_Shot8x16HitTest)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_MAIN();
