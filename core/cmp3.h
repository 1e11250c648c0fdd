// Cmp3: the music player. One track at a time, looped: the stream reports its end through the user-message
// queue, and handleEvents starts the track again.
#pragma once

#include <memory>
#include <string>

namespace platform {
class MusicStream;
}

class Cmp3 {
public:
    // playTrack results.
    static constexpr int kPlaying = 0;
    static constexpr int kPlaybackFailed = 1; // the file exists but does not decode; the music before goes on
    static constexpr int kMissingTrack = 2;
    static constexpr int kRefusedName = 3; // not a plain track name

    // Tracks are <musicDir>/<name>.mp3.
    explicit Cmp3(std::string musicDir = "data/mp3");
    virtual ~Cmp3();
    Cmp3(const Cmp3&) = delete;
    Cmp3& operator=(const Cmp3&) = delete;

    // Turns on the user message the stream posts for each event. 0.
    int init();
    int playTrack(const std::string& name);
    // 0, or 1 without a track.
    int stop();
    int restart();
    // Drains the stream's events; an end of stream among them plays the track again from its start.
    void handleEvents();

    // 0 to 100.
    void setVolume(int volume);
    bool isPlaying() const;
    // Name of the current track, empty before the first successful playTrack.
    const std::string& currentTrack() const { return track_; }
    platform::MusicStream& stream() { return *stream_; }

private:
    std::string musicDir_;
    std::string track_;
    std::unique_ptr<platform::MusicStream> stream_;
};
