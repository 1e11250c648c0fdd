// Music stream: the music decoder reads the track on SFML's streaming thread; the end is reported once the
// last real samples have been heard, through the event queue and the user-message queue.
#include "platform/audio/audio_stream.h"
#include "platform/audio/music_decoder.h"

#include "platform/core/user_messages.h"

#include <SFML/Audio/SoundStream.hpp>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

namespace platform {
namespace {

// SFML keeps this many buffers queued on the source; once as many silent chunks have been asked for
// after the last real one, every real sample has been played.
constexpr int kQueuedBuffers = 3;

class EventSink {
public:
    virtual void queue(MusicEvent event) = 0;

protected:
    ~EventSink() = default;
};

class TrackStream final : public sf::SoundStream {
public:
    TrackStream(EventSink& sink) : sink_(sink) {}

    ~TrackStream() override
    {
        // The streaming thread reads the decoder: stop it before the decoder goes.
        stop();
    }

    bool open(const std::string& path, std::string* error)
    {
        path_ = path;
        if (!decoder_.openFile(path, error))
            return false;
        chunk_.resize(size_t(decoder_.channels()) * size_t(decoder_.sampleRate() / 4 + 1));
        initialize(decoder_.channels(), decoder_.sampleRate());
        return true;
    }

    const std::string& path() const { return path_; }

protected:
    bool onGetData(Chunk& data) override
    {
        if (endReported_)
            return false;
        const size_t channels = size_t(decoder_.channels());
        if (!atEnd_) {
            const long got = decoder_.readFrames(chunk_.data(), chunk_.size() / channels);
            if (got > 0) {
                data.samples = chunk_.data();
                data.sampleCount = std::size_t(got) * channels;
                return true;
            }
            if (got < 0) {
                endReported_ = true;
                sink_.queue(MusicEvent::Error);
                return false;
            }
            atEnd_ = true;
        }
        if (++silentChunks_ >= kQueuedBuffers) {
            endReported_ = true;
            sink_.queue(MusicEvent::EndOfStream);
            return false;
        }
        // 20 ms of silence per chunk keeps the report close to the real end.
        size_t frames = std::max<size_t>(1, size_t(decoder_.sampleRate()) / 50);
        size_t n = std::min(chunk_.size(), frames * channels);
        std::fill(chunk_.begin(), chunk_.begin() + std::ptrdiff_t(n), int16_t(0));
        data.samples = chunk_.data();
        data.sampleCount = n;
        return true;
    }

    void onSeek(sf::Time offset) override
    {
        atEnd_ = false;
        endReported_ = false;
        silentChunks_ = 0;
        decoder_.seek(double(offset.asSeconds()));
    }

private:
    EventSink& sink_;
    std::string path_;
    MusicDecoder decoder_;
    std::vector<int16_t> chunk_;
    bool atEnd_ = false;
    bool endReported_ = false;
    int silentChunks_ = 0;
};

} // namespace

struct MusicStream::Impl final : EventSink {
    ~Impl() { current.reset(); }

    void queue(MusicEvent event) override
    {
        {
            std::lock_guard<std::mutex> g(lock);
            events.push_back(event);
        }
        if (notify.load())
            postUserMessage(kUserMessageMedia);
    }

    std::mutex lock;
    std::deque<MusicEvent> events;
    std::atomic<bool> notify{false};
    float volume = 100.f;
    std::string noPath;
    std::unique_ptr<TrackStream> current;
};

MusicStream::MusicStream() : impl_(std::make_unique<Impl>()) {}
MusicStream::~MusicStream() = default;

bool MusicStream::open(const std::string& path, std::string* error)
{
    auto next = std::make_unique<TrackStream>(*impl_);
    if (!next->open(path, error))
        return false;
    impl_->current.reset(); // stops the track before it and joins its thread
    clearEvents();          // whatever it reported belongs to it
    next->setVolume(impl_->volume);
    impl_->current = std::move(next);
    return true;
}

bool MusicStream::isOpen() const { return impl_->current != nullptr; }

const std::string& MusicStream::path() const { return impl_->current ? impl_->current->path() : impl_->noPath; }

bool MusicStream::play()
{
    if (!impl_->current)
        return false;
    impl_->current->play();
    return true;
}

bool MusicStream::rewind()
{
    if (!impl_->current)
        return false;
    impl_->current->setPlayingOffset(sf::Time::Zero);
    return true;
}

void MusicStream::stop()
{
    if (impl_->current)
        impl_->current->stop();
}

bool MusicStream::isPlaying() const
{
    return impl_->current && impl_->current->getStatus() == sf::SoundSource::Playing;
}

double MusicStream::position() const
{
    return impl_->current ? double(impl_->current->getPlayingOffset().asSeconds()) : 0.0;
}

void MusicStream::setVolume(float volume)
{
    impl_->volume = std::clamp(volume, 0.f, 100.f);
    if (impl_->current)
        impl_->current->setVolume(impl_->volume);
}

float MusicStream::volume() const { return impl_->volume; }

void MusicStream::setNotify(bool on) { impl_->notify.store(on); }

bool MusicStream::takeEvent(MusicEvent& event)
{
    std::lock_guard<std::mutex> g(impl_->lock);
    if (impl_->events.empty())
        return false;
    event = impl_->events.front();
    impl_->events.pop_front();
    return true;
}

void MusicStream::queueEvent(MusicEvent event) { impl_->queue(event); }

void MusicStream::clearEvents()
{
    std::lock_guard<std::mutex> g(impl_->lock);
    impl_->events.clear();
}

} // namespace platform
