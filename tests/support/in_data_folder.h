// Runs a GL test from the folder that holds the build's data/, as the game runs, and goes back afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>

struct InDataFolder {
    std::filesystem::path previous = std::filesystem::current_path();
    InDataFolder()
    {
        if (const char* data = std::getenv("VT_DATA_DIR"))
            std::filesystem::current_path(std::filesystem::path(data).parent_path());
    }
    ~InDataFolder() { std::filesystem::current_path(previous); }
};
