// Sound effects: decoding through the audio layer, voice queue with pruning and a global source budget.
#include "core/sn_sound.h"

#include "platform/audio/audio_stream.h"
#include "platform/core/whole_file.h"

#include <algorithm>
#include <new>
#include <unordered_set>

namespace {
// Largest sound file read: a sound effect is a few hundred kilobytes.
constexpr uint64_t kMaxSoundFileBytes = 64u << 20;
std::size_t g_liveVoices = 0;
// Every sound alive, so that a full budget can take back the finished voices of the others.
std::unordered_set<snSound*>& allSounds()
{
    static std::unordered_set<snSound*> sounds;
    return sounds;
}
} // namespace

bool loadSoundBuffer(sf::SoundBuffer& buffer, const std::string& path)
{
    // Read whole and decoded from memory: what a file may decode to follows its size, so a small crafted
    // file cannot claim the largest sound.
    std::vector<uint8_t> bytes;
    if (readWholeFile(path, kMaxSoundFileBytes, bytes) != FileReadError::Ok)
        return false;
    platform::DecodedAudio audio;
    if (!platform::decodeAudioMemory(bytes.data(), bytes.size(), audio, nullptr, platform::maxSamplesOfFile(bytes.size())))
        return false;
    bytes = {};
    return buffer.loadFromSamples(audio.samples.data(), audio.samples.size(), audio.channels, audio.sampleRate);
}

snSound::snSound()
{
    allSounds().insert(this);
}

snSound::snSound(const snSound& other) : sf::SoundBuffer(other)
{
    allSounds().insert(this);
    copyFieldsFrom(other);
}

snSound& snSound::operator=(const snSound& other)
{
    if (this == &other)
        return *this;
    sf::SoundBuffer::operator=(other);
    copyFieldsFrom(other);
    return *this;
}

void snSound::copyFieldsFrom(const snSound& other)
{
    loaded = other.loaded;
    volume = other.volume;
    minDistance = other.minDistance;
    attenuation = other.attenuation;
    sharedBuffer = other.sharedBuffer;
    mainVoice = other.mainVoice;
    // A voice copied from the other sound would still play the other sound's samples.
    if (other.mainVoice.getBuffer() == &other)
        mainVoice.setBuffer(*this);
    // The other sound's voices are not copied: copies of sources start stopped, so they would only hold
    // OpenAL sources until the next prune.
    g_liveVoices -= voices.size();
    voices.clear();
}

snSound::~snSound()
{
    g_liveVoices -= voices.size();
    allSounds().erase(this);
}

bool snSound::load(const std::string& path)
{
    loaded = loadSoundBuffer(*this, path);
    if (const sf::SoundBuffer* b = activeBuffer())
        mainVoice.setBuffer(*b);
    return loaded;
}

void snSound::setVolume(double v)
{
    volume = std::clamp(v, 0.0, 100.0);
    mainVoice.setVolume(float(volume));
}

void snSound::setMinDistance(double d) { minDistance = d <= 0 ? 0.1 : d; }

void snSound::setAttenuation(double a) { attenuation = a < 0 ? 0.0 : a; }

bool snSound::isPlaying() const { return mainVoice.getStatus() == sf::Sound::Playing; }

const sf::SoundBuffer* snSound::activeBuffer() const { return loaded ? this : sharedBuffer; }

void snSound::restart()
{
    mainVoice.stop();
    if (const sf::SoundBuffer* b = activeBuffer())
        mainVoice.setBuffer(*b);
    mainVoice.setVolume(float(volume));
    mainVoice.setAttenuation(0.f);
    mainVoice.play();
}

void snSound::pruneStoppedVoices()
{
    std::size_t before = voices.size();
    voices.erase(std::remove_if(voices.begin(), voices.end(),
                                [](const sf::Sound& v) { return v.getStatus() == sf::Sound::Stopped; }),
                 voices.end());
    g_liveVoices -= before - voices.size();
}

void snSound::makeRoomInBudget()
{
    snSound* busiest = nullptr;
    for (snSound* s : allSounds()) {
        s->pruneStoppedVoices();
        if (!busiest || s->voices.size() > busiest->voices.size())
            busiest = s;
    }
    // Still full: the sound holding the most voices gives up its oldest one.
    if (g_liveVoices >= kMaxVoicesTotal && busiest && !busiest->voices.empty())
        busiest->dropOldestVoice();
}

void snSound::dropOldestVoice()
{
    voices.pop_front();
    --g_liveVoices;
}

sf::Sound* snSound::newVoice()
{
    if (!activeBuffer())
        return nullptr;
    pruneStoppedVoices();
    // A full queue gives up its oldest voice, the one nearest its end.
    if (voices.size() >= kMaxVoicesPerSound)
        dropOldestVoice();
    if (g_liveVoices >= kMaxVoicesTotal)
        makeRoomInBudget();
    try {
        voices.emplace_back();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    ++g_liveVoices;
    return &voices.back();
}

sf::Sound* snSound::play()
{
    sf::Sound* v = newVoice();
    if (!v)
        return nullptr;
    v->setBuffer(*activeBuffer());
    v->setVolume(float(volume));
    v->setRelativeToListener(true);
    v->setPosition(0.f, 0.f, 0.f);
    v->play();
    return v;
}

sf::Sound* snSound::playAt(float x, float y, float z)
{
    sf::Sound* v = newVoice();
    if (!v)
        return nullptr;
    v->setBuffer(*activeBuffer());
    v->setPosition(x, z, y);
    v->setVolume(float(volume));
    v->setMinDistance(float(minDistance));
    v->setAttenuation(float(attenuation));
    v->play();
    return v;
}

std::size_t snSound::liveVoices()
{
    return g_liveVoices;
}
