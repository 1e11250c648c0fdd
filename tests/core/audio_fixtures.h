// Temporary folders and small audio files for the audio tests.
#pragma once

#include "tools/mkdata/sounds/sound_synth.h"

#include <filesystem>
#include <string>
#include <unistd.h>

namespace audiotest {

// A fresh folder under the test's scratch folder, removed at the end.
class TempDir {
public:
    explicit TempDir(const std::string& name)
        : path_(std::filesystem::current_path() / (name + "_" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Makes `dir` the working folder for the scope (the game opens data/... relative to it).
class ChangeDir {
public:
    explicit ChangeDir(const std::filesystem::path& dir) : old_(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~ChangeDir() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

inline void writeBeep(const std::filesystem::path& file, double seconds)
{
    mkdata::writeWav16(file, mkdata::tone(440, seconds, 0.5, mkdata::kEffectRate), mkdata::kEffectRate);
}

} // namespace audiotest
