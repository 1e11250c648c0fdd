// Music player over the audio layer's music stream.
#include "core/cmp3.h"

#include "platform/audio/audio_stream.h"
#include "platform/core/data_path.h"

Cmp3::Cmp3(std::string musicDir)
    : musicDir_(std::move(musicDir)), stream_(std::make_unique<platform::MusicStream>())
{
}

Cmp3::~Cmp3()
{
    stop();
    stream_->setNotify(false);
}

int Cmp3::init()
{
    stream_->setNotify(true);
    return 0;
}

int Cmp3::playTrack(const std::string& name)
{
    // Track names come from the service and from downloads: never let one walk out of the music folder.
    if (!platform::isSafeResourceName(name))
        return kRefusedName;
    std::string path = platform::dataPath(musicDir_ + "/" + name + ".mp3");
    if (!platform::fileExists(path))
        return kMissingTrack;
    if (!stream_->open(path))
        return kPlaybackFailed;
    track_ = name;
    stream_->rewind();
    return stream_->play() ? kPlaying : kPlaybackFailed;
}

int Cmp3::stop()
{
    stream_->stop();
    // An end reported before the stop must not bring the track back.
    stream_->clearEvents();
    return stream_->isOpen() ? 0 : 1;
}

int Cmp3::restart()
{
    if (!stream_->isOpen())
        return 1;
    stream_->stop();
    stream_->rewind();
    return stream_->play() ? 0 : 1;
}

void Cmp3::handleEvents()
{
    bool ended = false;
    platform::MusicEvent event;
    while (stream_->takeEvent(event))
        if (event == platform::MusicEvent::EndOfStream)
            ended = true;
    if (ended)
        restart();
}

void Cmp3::setVolume(int volume) { stream_->setVolume(float(volume)); }

bool Cmp3::isPlaying() const { return stream_->isPlaying(); }
