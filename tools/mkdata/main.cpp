// mkdata DATA_DIR [generator...]: writes the original data set (or only the named generators).
#include "tools/mkdata/registry.h"

#include <algorithm>
#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    // With no data directory given, this prints the usage and exits with status 2, which is kept
    // apart from the status 1 used when a generator throws.
    if (argc < 2) {
        std::fprintf(stderr, "usage: mkdata DATA_DIR [generator...]\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    auto all = mkdata::generators();
    // Generators run in ascending order; stable_sort keeps generators with equal orders in the
    // sequence generators() returned them.
    std::stable_sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.order < b.order; });
    for (auto& g : all) {
        // With only the directory given, every generator runs. Otherwise a generator runs when its
        // name equals any later argument, and names that match none are ignored.
        bool wanted = argc == 2;
        for (int i = 2; i < argc; ++i)
            wanted = wanted || g.name == argv[i];
        if (!wanted)
            continue;
        try {
            g.run(dir);
            std::printf("mkdata: %s done\n", g.name.c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "mkdata: %s failed: %s\n", g.name.c_str(), e.what());
            // The first generator that throws ends the run: later generators do not run, and files
            // written before the failure stay on disk.
            return 1;
        }
    }
    return 0;
}
