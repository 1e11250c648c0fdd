// Feeds arbitrary bytes to the sound decoder: it must refuse or give whole frames of a usable format.
#include "platform/audio/audio_stream.h"
#include "tools/mkdata/sounds/sound_synth.h"

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::DecodedAudio audio;
    // A refusal is fine; only output the decoder accepts is checked.
    if (platform::decodeAudioMemory(data, size, audio)) {
        // Traps on a channel count outside 1 to 8, a zero rate, no samples, a partial last frame,
        // or more than kMaxDecodedSamples.
        if (audio.channels < 1 || audio.channels > 8 || audio.sampleRate < 1 || audio.samples.empty() ||
            audio.samples.size() % audio.channels != 0 || audio.samples.size() > platform::kMaxDecodedSamples)
            __builtin_trap();
    }
    return 0;
}

extern "C" std::vector<std::vector<uint8_t>> vtFuzzSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    // The process id keeps parallel fuzz processes from writing over each other's seed files.
    std::string base = "/tmp/vt_audio_fuzz_seed_" + std::to_string(::getpid());
    mkdata::Samples beep = mkdata::tone(880, 0.02, 0.5, 8000);
    for (const char* ext : {".wav", ".mp3"}) {
        std::string file = base + ext;
        // The writers only produce files, so each file is written, read back whole as a seed and
        // removed.
        if (std::string(ext) == ".wav")
            mkdata::writeWav16(file, beep, 8000);
        else
            mkdata::writeMp3(file, mkdata::tone(440, 0.1, 0.5, 22050), 22050);
        std::ifstream in(file, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ::unlink(file.c_str());
    }
    return seeds;
}
