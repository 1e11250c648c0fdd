// One music track decoded piece by piece (libsndfile), from a file or from bytes in memory: what the music
// stream's thread reads while a track plays.
#pragma once

#include "platform/audio/sndfile_memory.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class MusicDecoder {
public:
    MusicDecoder() = default;
    ~MusicDecoder();
    MusicDecoder(const MusicDecoder&) = delete;
    MusicDecoder& operator=(const MusicDecoder&) = delete;

    // False (with a reason in *error) when the track cannot be opened, is not mono or stereo at a usable
    // rate, or gives no first samples. openMemory reads `data` in place: it must outlive the decoder.
    bool openFile(const std::string& path, std::string* error = nullptr);
    bool openMemory(const void* data, size_t size, std::string* error = nullptr);

    unsigned channels() const { return unsigned(info_.channels); }
    unsigned sampleRate() const { return unsigned(info_.samplerate); }

    // Reads up to `frames` interleaved frames into out (frames * channels() samples): the count read, 0 at
    // the end, -1 when decoding failed.
    long readFrames(int16_t* out, size_t frames);
    // Goes back to `seconds` into the track, opening it again from its start when it cannot seek.
    void seek(double seconds);

private:
    bool reopen(std::string* error);
    bool checkFormat(std::string* error);

    std::string path_;
    sndmem::Cursor memory_{};
    bool fromMemory_ = false;
    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
};

} // namespace platform
