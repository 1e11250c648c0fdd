// Audio layer: every sound or music file is decoded by libsndfile (WAV, MP3, ...); music plays through a
// stream that reports its end as a user message, the way the media graph of the original design did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct DecodedAudio {
    std::vector<int16_t> samples; // interleaved
    unsigned channels = 0;
    unsigned sampleRate = 0;
};

// Longest sound effect accepted, in interleaved samples: a hostile header cannot make us allocate more.
constexpr size_t kMaxDecodedSamples = size_t(1) << 25;

// Decodes a whole file into 16-bit samples. False (with a reason in *error) when the file cannot be
// opened, is not audio, has no samples, or has an unusable channel count or rate.
bool decodeAudioFile(const std::string& path, DecodedAudio& out, std::string* error = nullptr);
// The same over bytes in memory (fuzz entry point), stopping at maxSamples (at most kMaxDecodedSamples).
bool decodeAudioMemory(const void* data, size_t size, DecodedAudio& out, std::string* error = nullptr,
                       size_t maxSamples = kMaxDecodedSamples);
// Samples a sound file of `fileBytes` may decode to: as many per byte as the densest ordinary format gives
// (a stereo MP3 at 32 kbit/s gives 22), with a floor for short files; silence packed tighter is refused.
constexpr size_t maxSamplesOfFile(uint64_t fileBytes)
{
    const uint64_t n = 24 * fileBytes + (size_t(1) << 20);
    return n < kMaxDecodedSamples ? size_t(n) : kMaxDecodedSamples;
}

enum class MusicEvent {
    EndOfStream, // the track has been heard to its end
    Error,       // decoding failed while playing; the stream stopped
};

// One music track at a time, decoded while it plays. Main thread only, except that the stream's own
// thread queues events (and posts kUserMessageMedia when notifications are on).
class MusicStream {
public:
    MusicStream();
    ~MusicStream();
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    // Opens a track and makes it current, stopping the one before. When the file does not decode, false
    // and the current track goes on untouched.
    bool open(const std::string& path, std::string* error = nullptr);
    bool isOpen() const;
    const std::string& path() const;

    // play/rewind/stop do nothing (false) without an open track.
    bool play();
    bool rewind();
    void stop();
    bool isPlaying() const;
    // Seconds heard of the current track (0 when stopped).
    double position() const;

    // 0 to 100, clamped.
    void setVolume(float volume);
    float volume() const;

    // From now on every queued event also posts platform::kUserMessageMedia.
    void setNotify(bool on);
    bool takeEvent(MusicEvent& event);
    void queueEvent(MusicEvent event);
    void clearEvents();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
