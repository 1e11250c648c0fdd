// Linked into each libFuzzer program: with VT_FUZZ_WRITE_SEEDS set to a folder, the program writes the seeds
// its target generates (vtFuzzSeeds) into that folder and exits, so the fuzz run starts from real files of
// the format without committing generated data.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" __attribute__((weak)) std::vector<std::vector<uint8_t>> vtFuzzSeeds();

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* dir = std::getenv("VT_FUZZ_WRITE_SEEDS");
    if (!dir || !*dir)
        return 0;
    std::size_t written = 0;
    if (vtFuzzSeeds) {
        const auto seeds = vtFuzzSeeds();
        for (const auto& s : seeds) {
            const std::filesystem::path p = std::filesystem::path(dir) / ("seed-" + std::to_string(written++));
            std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size()));
        }
    }
    std::printf("wrote %zu seeds to %s\n", written, dir);
    std::exit(0);
}
