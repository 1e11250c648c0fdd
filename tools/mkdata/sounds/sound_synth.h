// Sound writers and synthesis helpers of the data generator; tests use them to make audio fixtures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mkdata {

// Mono samples in -1..1 (or interleaved frames when a writer is given more channels).
using Samples = std::vector<float>;

constexpr int kEffectRate = 22050;
constexpr int kMusicRate = 44100;

// 16-bit PCM WAV through libsndfile; parent folders are created. Throws std::runtime_error on failure.
void writeWav16(const std::filesystem::path& file, const Samples& samples, int rate, int channels = 1);
// MPEG layer III through libsndfile's encoder. Throws std::runtime_error on failure.
void writeMp3(const std::filesystem::path& file, const Samples& samples, int rate, int channels = 1);

// Deterministic noise source.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed ? seed : 0x9e3779b9u) {}
    float next(); // -1..1
private:
    uint32_t state_;
};

uint32_t seedOf(const std::string& text);

// Plain tone of `seconds` at `hz`, amplitude `level`, with short fades so it does not click.
Samples tone(double hz, double seconds, double level, int rate);

// French speech spoken by espeak-ng, resampled to `rate`; empty when espeak-ng is not available.
Samples speakFrench(const std::string& text, int rate);
// Speech when espeak-ng runs, else a voice-like babble of the same rhythm, so a build never fails.
Samples speakOrBabble(const std::string& text, int rate);

// One sound effect by the stem of its file name ("pl_dirt1", "AK-47", "radio/roger", "error", "frole").
// Throws std::runtime_error for a name it does not know.
Samples synthesiseEffect(const std::string& stem);

// Writes every effect the sound table and the weapons load, and data/sound/error.wav.
void writeSoundEffects(const std::filesystem::path& dataDir);

// Music: the shipped track names (the first is the offline profile's default) and their audio.
std::vector<std::string> musicTrackNames();
Samples synthesiseTrack(int index, double seconds, int rate);
void writeMusicTracks(const std::filesystem::path& dataDir);

} // namespace mkdata
