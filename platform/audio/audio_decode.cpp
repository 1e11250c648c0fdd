// Whole-file decoding through libsndfile, from a path or from bytes in memory, with bounded allocation.
#include "platform/audio/audio_stream.h"
#include "platform/audio/sndfile_memory.h"

#include <sndfile.h>

#include <algorithm>

namespace platform {
namespace {

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// Both format limits are checked before anything is allocated. out is written only on success, so
// a failed decode leaves it as it was.
bool readAll(SNDFILE* file, const SF_INFO& info, DecodedAudio& out, std::string* error,
             size_t maxSamples = kMaxDecodedSamples)
{
    if (info.channels < 1 || info.channels > 8) {
        setError(error, "unsupported channel count");
        return false;
    }
    if (info.samplerate < 1 || info.samplerate > 384000) {
        setError(error, "unsupported sample rate");
        return false;
    }
    const size_t channels = size_t(info.channels);
    // The frame count in the header is only a hint (some formats do not know it, a bad file can lie):
    // read in blocks and stop at the cap.
    std::vector<int16_t> samples;
    // One block holds 4096 frames of every channel, for example 8192 samples for stereo, so the
    // result grows by at most that much per read.
    std::vector<int16_t> block(4096 * channels);
    for (;;) {
        sf_count_t got = sf_readf_short(file, block.data(), 4096);
        // Zero means the end of the data and a negative count an error; both stop the loop, and
        // sf_error tells them apart below.
        if (got <= 0)
            break;
        size_t n = size_t(got) * channels;
        // The cap is the smaller of the caller's limit and kMaxDecodedSamples, checked before
        // appending, so the buffer never goes past it. With 2^25 samples, a stereo file is refused
        // at its 4097th full block.
        if (samples.size() + n > std::min(maxSamples, kMaxDecodedSamples)) {
            setError(error, "sound too long");
            return false;
        }
        samples.insert(samples.end(), block.begin(), block.begin() + std::ptrdiff_t(n));
    }
    if (sf_error(file) != SF_ERR_NO_ERROR) {
        setError(error, sf_strerror(file));
        return false;
    }
    if (samples.empty()) {
        setError(error, "no samples");
        return false;
    }
    out.samples = std::move(samples);
    out.channels = unsigned(info.channels);
    out.sampleRate = unsigned(info.samplerate);
    return true;
}

} // namespace

bool decodeAudioFile(const std::string& path, DecodedAudio& out, std::string* error)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        // sf_strerror with a null handle reports why the last open failed.
        setError(error, std::string("cannot open ") + path + ": " + sf_strerror(nullptr));
        return false;
    }
    bool ok = readAll(file, info, out, error);
    sf_close(file);
    return ok;
}

bool decodeAudioMemory(const void* data, size_t size, DecodedAudio& out, std::string* error, size_t maxSamples)
{
    if (!data || size == 0) {
        setError(error, "empty input");
        return false;
    }
    // The cursor starts at offset 0 and lives in this stack frame, which is long enough because
    // the handle is closed before returning.
    sndmem::Cursor cursor{static_cast<const unsigned char*>(data), sf_count_t(size), 0};
    SF_VIRTUAL_IO io = sndmem::io();
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &cursor);
    if (!file) {
        setError(error, std::string("not a sound file: ") + sf_strerror(nullptr));
        return false;
    }
    bool ok = readAll(file, info, out, error, maxSamples);
    sf_close(file);
    return ok;
}

} // namespace platform
