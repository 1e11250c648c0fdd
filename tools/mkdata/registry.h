// Registry of data-set generators: each one writes its files under the data folder it is given.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace mkdata {

using Generator = std::function<void(const std::filesystem::path& dataDir)>;

struct GeneratorEntry {
    std::string name;
    int order; // lower runs first (config before files that read it, say)
    Generator run;
};

std::vector<GeneratorEntry>& generators();

// Declared at namespace scope in a generator's .cpp: static mkdata::Register r("images", 10, &writeImages);
struct Register {
    Register(std::string name, int order, Generator run);
};

} // namespace mkdata
