// Music decoding piece by piece: format checks at open, reads in frames, seeking or reopening to rewind.
#include "platform/audio/music_decoder.h"

#include <algorithm>
#include <vector>

namespace platform {

MusicDecoder::~MusicDecoder()
{
    if (file_)
        sf_close(file_);
}

bool MusicDecoder::openFile(const std::string& path, std::string* error)
{
    path_ = path;
    fromMemory_ = false;
    return reopen(error) && checkFormat(error);
}

bool MusicDecoder::openMemory(const void* data, size_t size, std::string* error)
{
    path_ = "(memory)";
    fromMemory_ = true;
    memory_ = sndmem::Cursor{static_cast<const unsigned char*>(data), sf_count_t(size), 0};
    if (!data || size == 0) {
        if (error)
            *error = "empty input";
        return false;
    }
    return reopen(error) && checkFormat(error);
}

bool MusicDecoder::reopen(std::string* error)
{
    if (file_)
        sf_close(file_);
    info_ = SF_INFO{};
    if (fromMemory_) {
        memory_.pos = 0;
        SF_VIRTUAL_IO io = sndmem::io();
        file_ = sf_open_virtual(&io, SFM_READ, &info_, &memory_);
    } else {
        file_ = sf_open(path_.c_str(), SFM_READ, &info_);
    }
    if (!file_ && error)
        *error = "cannot open " + path_ + ": " + sf_strerror(nullptr);
    return file_ != nullptr;
}

bool MusicDecoder::checkFormat(std::string* error)
{
    if (info_.channels < 1 || info_.channels > 2 || info_.samplerate < 1 || info_.samplerate > 384000) {
        if (error)
            *error = "unsupported music format";
        return false;
    }
    // An undecodable file can still open; ask for its first samples now so that the caller learns it.
    std::vector<int16_t> probe(size_t(info_.channels) * 64);
    if (sf_readf_short(file_, probe.data(), 64) <= 0) {
        if (error)
            *error = "no samples in " + path_;
        return false;
    }
    if (sf_seek(file_, 0, SEEK_SET) != 0 && !reopen(error))
        return false;
    return true;
}

long MusicDecoder::readFrames(int16_t* out, size_t frames)
{
    if (!file_)
        return -1;
    const sf_count_t got = sf_readf_short(file_, out, sf_count_t(frames));
    if (got > 0)
        return long(got);
    return sf_error(file_) != SF_ERR_NO_ERROR ? -1 : 0;
}

void MusicDecoder::seek(double seconds)
{
    const sf_count_t frame = sf_count_t(std::max(0.0, seconds) * info_.samplerate);
    if (file_ && sf_seek(file_, frame, SEEK_SET) >= 0)
        return;
    // Some decoders cannot seek: open the track again from its start.
    reopen(nullptr);
}

} // namespace platform
