// Generation of the data set's pictures and fonts, and decoding of the pictures the game opens at start.
#include "core/raw_image.h"
#include "core/tga_texture.h"
#include "tools/mkdata/images/images_gen.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path& dataDir()
{
    // Built on the first call only: fonts and images are written into a folder named after the
    // process id, so runs in parallel do not share files; main removes it at exit.
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("vt_media_bench_" + std::to_string(::getpid()));
        mkdata::writeFonts(d);
        mkdata::writeImages(d);
        return d;
    }();
    return dir;
}

double peakMiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MiB; it is the process's peak
    // so far, so it also covers what earlier benchmarks allocated.
    return u.ru_maxrss / 1024.0;
}

void BM_GenerateImagesAndFonts(benchmark::State& state)
{
    // A folder apart from dataDir's, rewritten by each iteration and deleted after the timed loop.
    const fs::path dir = fs::temp_directory_path() / ("vt_media_gen_" + std::to_string(::getpid()));
    for (auto _ : state) {
        mkdata::writeFonts(dir);
        mkdata::writeImages(dir);
    }
    state.counters["peak_rss_MiB"] = peakMiB();
    fs::remove_all(dir);
}
// Three iterations fixed, since each one regenerates the whole set.
BENCHMARK(BM_GenerateImagesAndFonts)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every picture onCreate and the widgets decode before the first frame (no GL upload).
void BM_DecodeStartupPictures(benchmark::State& state)
{
    std::vector<std::string> rgba = {"img/splash.png", "img/background.png", "img/viseurs/lescroix.bmp",
                                     "img/viseurs/sniper_rifle.png", "img/viseurs/sniper.png", "img/viseurs/noir.bmp",
                                     "img/hub/ammog.bmp", "img/hub/ammo.bmp", "img/hub/smoke2.bmp", "img/hub/vie.bmp",
                                     "img/hub/players.png", "img/hub/lazer1.bmp", "img/hub/missile.bmp", "img/hub/hud.png",
                                     "img/pings.bmp", "img/jeep1.bmp"};
    // Adds the grade pictures 1.png through 10.png.
    for (int n = 1; n <= 10; ++n)
        rgba.push_back("img/grades/" + std::to_string(n) + ".png");
    // The first dataDir call generates the data set here, before the timed loop; the btn and
    // particles lists then follow whatever files that generation wrote.
    for (const auto& e : fs::directory_iterator(dataDir() / "img" / "btn"))
        rgba.push_back("img/btn/" + e.path().filename().string());
    std::vector<std::string> tgas;
    for (const auto& e : fs::directory_iterator(dataDir() / "img" / "particles"))
        tgas.push_back("img/particles/" + e.path().filename().string());
    size_t bytes = 0;
    for (auto _ : state) {
        // Reset each pass so the pixel_MiB counter reports the bytes of one pass, not a sum over
        // iterations.
        bytes = 0;
        for (const std::string& rel : rgba) {
            RawImage img;
            img.load((dataDir() / rel).string().c_str());
            bytes += img.pixels.size();
        }
        for (const std::string& rel : tgas) {
            // Particle pictures are read as TGA through tga_t, the rest through RawImage.
            tga_t t;
            t.load((dataDir() / rel).string().c_str());
            bytes += t.pixels.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["files"] = static_cast<double>(rgba.size() + tgas.size());
    state.counters["pixel_MiB"] = bytes / 1048576.0;
}
BENCHMARK(BM_DecodeStartupPictures)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Calling dataDir here generates the data set if no benchmark did, then deletes it.
    fs::remove_all(dataDir());
    return 0;
}
