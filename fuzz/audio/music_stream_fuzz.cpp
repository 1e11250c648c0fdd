// Feeds arbitrary bytes to the music decoder as the stream's thread would read them: open, read to the end
// in chunks, rewind, read again. It must refuse, or give whole frames of mono or stereo at a usable rate.
#include "platform/audio/music_decoder.h"
#include "tools/mkdata/sounds/sound_synth.h"

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::MusicDecoder decoder;
    if (!decoder.openMemory(data, size))
        return 0;
    const size_t channels = decoder.channels();
    if (channels < 1 || channels > 2 || decoder.sampleRate() < 1 || decoder.sampleRate() > 384000)
        __builtin_trap();
    // A quarter second a chunk, as the stream asks; a hostile header may promise far more than the bytes
    // hold, so the reading stops after about four minutes at 22 kHz.
    std::vector<int16_t> chunk(channels * 5513);
    for (int reads = 0; reads < 1000; ++reads) {
        const long got = decoder.readFrames(chunk.data(), chunk.size() / channels);
        if (got <= 0)
            break;
        if (size_t(got) > chunk.size() / channels)
            __builtin_trap();
    }
    decoder.seek(0);
    decoder.readFrames(chunk.data(), chunk.size() / channels);
    decoder.seek(0.5);
    decoder.readFrames(chunk.data(), chunk.size() / channels);
    return 0;
}

extern "C" std::vector<std::vector<uint8_t>> vtFuzzSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    const std::string base = "/tmp/vt_music_fuzz_seed_" + std::to_string(::getpid());
    const mkdata::Samples mono = mkdata::tone(330, 0.3, 0.5, 11025);
    mkdata::Samples stereo;
    for (float s : mkdata::tone(440, 0.2, 0.5, 22050)) {
        stereo.push_back(s);
        stereo.push_back(-s);
    }
    const std::string wav = base + ".wav", mp3 = base + ".mp3", mp3s = base + "_s.mp3";
    mkdata::writeWav16(wav, mono, 11025);
    mkdata::writeMp3(mp3, mono, 11025);
    mkdata::writeMp3(mp3s, stereo, 22050, 2);
    for (const std::string& file : {wav, mp3, mp3s}) {
        std::ifstream in(file, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ::unlink(file.c_str());
    }
    return seeds;
}
