// snSound: one sound effect (its own samples, decoded by libsndfile) with a main voice and overlapping
// voices, placed in the world or at the listener; a shared fallback buffer stands in when the file fails.
#pragma once

#include <SFML/Audio/Sound.hpp>
#include <SFML/Audio/SoundBuffer.hpp>

#include <cstddef>
#include <deque>
#include <string>

// Loads any file libsndfile reads (WAV, MP3, ...) into an SFML buffer; false leaves the buffer as it was.
bool loadSoundBuffer(sf::SoundBuffer& buffer, const std::string& path);

// Sounds are loaded, set and played by the frame alone (the voice queues and the budget are not locked).
class snSound : public sf::SoundBuffer {
public:
    // Every OpenAL source is a voice: the table's main voices plus these bounds stay well below the
    // 256 sources the OpenAL device offers.
    static constexpr std::size_t kMaxVoicesPerSound = 12;
    static constexpr std::size_t kMaxVoicesTotal = 96;

    snSound();
    snSound(const snSound& other);
    snSound& operator=(const snSound& other);
    virtual ~snSound();

    bool load(const std::string& path);
    void setSharedBuffer(const sf::SoundBuffer* buffer) { sharedBuffer = buffer; }
    void setVolume(double v);
    void setMinDistance(double d);
    void setAttenuation(double a);

    bool isPlaying() const;
    void restart();
    // A fresh voice at the back of the queue, or null when this sound has nothing to play (or memory ran
    // out). Stopped voices are dropped first, wherever they are in the queue; when a bound is reached the
    // oldest voice of this sound (or of the sound holding the most voices) gives way. The pointer is good
    // until the next play of any sound.
    sf::Sound* newVoice();
    sf::Sound* play();
    // World coordinates (z up); the audio source gets (x, z, y).
    sf::Sound* playAt(float x, float y, float z);

    // The buffer a voice plays: the own samples when loaded, else the shared fallback (may be null).
    const sf::SoundBuffer* activeBuffer() const;

    // Voices alive across every snSound.
    static std::size_t liveVoices();

    bool loaded = false;
    double volume = 100.0;
    double minDistance = 1.0;
    double attenuation = 1.0;
    sf::Sound mainVoice;
    const sf::SoundBuffer* sharedBuffer = nullptr;
    std::deque<sf::Sound> voices;

private:
    void copyFieldsFrom(const snSound& other);
    void pruneStoppedVoices();
    void dropOldestVoice();
    static void makeRoomInBudget();
};
