// The generated sounds and music (every path the sound table opens, right formats, audible), and the
// audio layer's decoder on good and hostile bytes.
#include "audio_fixtures.h"

#include "core/sound_slots.h"
#include "platform/audio/audio_stream.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

// Reads every byte of the file. A missing file gives an empty vector because the stream fails at
// once.
std::vector<unsigned char> readBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each sample is widened to int before std::abs, so -32768 gives 32768 without overflowing
// int16_t.
int peakOf(const platform::DecodedAudio& a)
{
    int peak = 0;
    for (int16_t s : a.samples)
        peak = std::max(peak, std::abs(int(s)));
    return peak;
}

// Returns libsndfile's format code, the major type ORed with the subtype. A file that cannot be
// opened gives 0, which matches no expected format.
int formatOf(const std::filesystem::path& p)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
    if (!f)
        return 0;
    sf_close(f);
    return info.format;
}

TEST(GeneratedAudio, EverySoundTheTableLoadsAndEveryTrackIsThereAndAudible)
{
    audiotest::TempDir dir("generated");
    mkdata::writeSoundEffects(dir.path() / "data");
    mkdata::writeMusicTracks(dir.path() / "data");

    // error.wav is not among soundSlotLoads(), but it is checked along with them.
    std::vector<std::string> paths{"data/sound/error.wav"};
    for (const SoundSlotLoad& load : soundSlotLoads())
        paths.push_back(load.path);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        std::filesystem::path file = dir.path() / path;
        ASSERT_TRUE(std::filesystem::exists(file));
        // .mp3 files must be MPEG layer III, and every other file 16-bit PCM WAV.
        int expected = file.extension() == ".mp3" ? (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III)
                                                  : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_EQ(formatOf(file), expected);
        platform::DecodedAudio audio;
        std::string error;
        ASSERT_TRUE(platform::decodeAudioFile(file.string(), audio, &error)) << error;
        EXPECT_EQ(audio.channels, 1u); // positional sounds must be mono
        // The sound is mono, so samples equal frames, and at least a twentieth of a second is
        // required. At 22050 Hz that is 1102 samples.
        EXPECT_GE(audio.samples.size(), audio.sampleRate / 20);
        // A peak above 8000 of 32767, about a quarter of full scale, rules out near-silent output.
        EXPECT_GT(peakOf(audio), 8000);
    }

    auto tracks = mkdata::musicTrackNames();
    EXPECT_GE(tracks.size(), 2u);
    EXPECT_NE(std::find(tracks.begin(), tracks.end(), "pexo_1"), tracks.end()); // the offline profile's track
    for (const std::string& name : tracks) {
        SCOPED_TRACE(name);
        platform::DecodedAudio audio;
        ASSERT_TRUE(platform::decodeAudioFile((dir.path() / "data/mp3" / (name + ".mp3")).string(), audio));
        // Length in seconds is samples / channels / sampleRate, which must be at least 3.
        EXPECT_GE(double(audio.samples.size()) / audio.channels / audio.sampleRate, 3.0);
        EXPECT_GT(peakOf(audio), 8000);
    }
}

TEST(GeneratedAudio, SameNameGivesTheSameSamples)
{
    for (const char* stem : {"weapon/AK-47", "pl_dirt3", "storm2", "radio/roger"})
        EXPECT_EQ(mkdata::synthesiseEffect(stem), mkdata::synthesiseEffect(stem)) << stem;
    EXPECT_THROW(mkdata::synthesiseEffect("no_such_sound"), std::runtime_error);
}

TEST(AudioDecoder, ReadsGoodBytesAndRejectsBadOnes)
{
    audiotest::TempDir dir("decoder");
    audiotest::writeBeep(dir.path() / "beep.wav", 0.1);
    std::vector<unsigned char> wav = readBytes(dir.path() / "beep.wav");

    platform::DecodedAudio good;
    ASSERT_TRUE(platform::decodeAudioMemory(wav.data(), wav.size(), good));
    EXPECT_EQ(good.channels, 1u);
    EXPECT_EQ(good.sampleRate, unsigned(mkdata::kEffectRate));
    // A 0.1-second mono beep decodes to kEffectRate / 10 samples.
    EXPECT_EQ(good.samples.size(), size_t(mkdata::kEffectRate / 10));

    // A canonical WAV header is 44 bytes. In that layout, offset 22 holds the channel count and
    // offsets 24 to 27 the little-endian sample rate, which the cases below overwrite.
    std::vector<unsigned char> header(wav.begin(), wav.begin() + 44); // header only: no samples
    std::vector<unsigned char> truncated(wav.begin(), wav.begin() + 30);
    std::vector<unsigned char> garbage(4096);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<unsigned char>(i * 131 + 7);
    std::vector<unsigned char> badRate = wav;
    badRate[24] = badRate[25] = badRate[26] = badRate[27] = 0; // 0 Hz
    std::vector<unsigned char> manyChannels = wav;
    manyChannels[22] = 200;

    struct Case {
        const char* name;
        const std::vector<unsigned char>* bytes;
    } cases[] = {{"header only", &header},  {"truncated header", &truncated}, {"garbage", &garbage},
                 {"zero rate", &badRate}, {"200 channels", &manyChannels}};
    for (const Case& c : cases) {
        platform::DecodedAudio out;
        std::string error;
        EXPECT_FALSE(platform::decodeAudioMemory(c.bytes->data(), c.bytes->size(), out, &error)) << c.name;
        // Every rejection must explain itself and leave no samples behind.
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_TRUE(out.samples.empty()) << c.name;
    }
    platform::DecodedAudio out;
    // A null buffer of size 0 and a missing file must both fail.
    EXPECT_FALSE(platform::decodeAudioMemory(nullptr, 0, out));
    EXPECT_FALSE(platform::decodeAudioFile((dir.path() / "missing.wav").string(), out));
}

TEST(AudioDecoder, WhatAFileMayDecodeToFollowsItsSize)
{
    // A minute of stereo silence packs into a few kilobytes of FLAC, yet decodes to 5.3 million samples.
    audiotest::TempDir dir("packed");
    const auto flac = dir.path() / "silence.flac";
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(flac.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    const std::vector<int16_t> second(2 * 44100, 0);
    for (int s = 0; s < 60; ++s)
        sf_writef_short(f, second.data(), 44100);
    sf_close(f);
    const std::vector<unsigned char> packed = readBytes(flac);
    // Under 200000 bytes of FLAC for 60 × 44100 × 2 = 5,292,000 samples.
    ASSERT_LT(packed.size(), 200000u);

    platform::DecodedAudio out;
    std::string error;
    // maxSamplesOfFile caps the decoded length by the input's byte size, so this high-ratio file
    // is refused with "sound too long".
    EXPECT_FALSE(platform::decodeAudioMemory(packed.data(), packed.size(), out, &error,
                                             platform::maxSamplesOfFile(packed.size())));
    EXPECT_EQ(error, "sound too long");
    EXPECT_TRUE(out.samples.empty());
    // The same samples at a usual density are read whole.
    audiotest::writeBeep(dir.path() / "beep.wav", 2.0);
    const std::vector<unsigned char> wav = readBytes(dir.path() / "beep.wav");
    // A 2-second mono WAV at kEffectRate fits within the cap for its own size. The same out is
    // reused after the failed call.
    ASSERT_TRUE(platform::decodeAudioMemory(wav.data(), wav.size(), out, nullptr, platform::maxSamplesOfFile(wav.size())));
    EXPECT_EQ(out.samples.size(), size_t(2 * mkdata::kEffectRate));
}

} // namespace
