// Generation of the data set's sounds and music, and loading of every sound the table opens at start-up.
#include "core/sn_sound.h"
#include "core/sound_slots.h"
#include "tools/mkdata/sounds/sound_synth.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The folder sits in the system temp folder and its name ends with this process's id, so two bench
// runs at once never write into the same folder.
fs::path scratch(const char* what) { return fs::temp_directory_path() / (std::string(what) + std::to_string(::getpid())); }

double peakMiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MiB. It is the process's peak
    // since start, so a later benchmark's figure is never lower than an earlier one's.
    return u.ru_maxrss / 1024.0;
}

void BM_GenerateSounds(benchmark::State& state)
{
    fs::path dir = scratch("vt_audio_gen_");
    for (auto _ : state)
        mkdata::writeSoundEffects(dir);
    state.counters["peak_rss_MiB"] = peakMiB();
    fs::remove_all(dir);
}
BENCHMARK(BM_GenerateSounds)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_GenerateMusic(benchmark::State& state)
{
    fs::path dir = scratch("vt_music_gen_");
    for (auto _ : state)
        mkdata::writeMusicTracks(dir);
    state.counters["peak_rss_MiB"] = peakMiB();
    fs::remove_all(dir);
}
BENCHMARK(BM_GenerateMusic)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The 84 loads of the sound table (decode + upload to OpenAL buffers).
void BM_LoadSoundTable(benchmark::State& state)
{
    fs::path dir = scratch("vt_audio_load_");
    // The sounds are generated once, outside the timed loop, under data/ so that dir / load.path
    // reaches them.
    mkdata::writeSoundEffects(dir / "data");
    for (auto _ : state) {
        // Each pass loads into a fresh array of empty slots, and the previous pass's array is
        // destroyed with its sounds.
        auto sounds = std::make_unique<snSound[]>(kSoundSlotCount);
        for (const SoundSlotLoad& load : soundSlotLoads())
            benchmark::DoNotOptimize(sounds[size_t(load.slot)].load((dir / load.path).string()));
    }
    state.counters["peak_rss_MiB"] = peakMiB();
    fs::remove_all(dir);
}
BENCHMARK(BM_LoadSoundTable)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
