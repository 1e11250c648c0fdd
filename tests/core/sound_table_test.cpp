// snSound and the Engine's sound table on a real OpenAL device (the null driver under the tests).
#include "audio_fixtures.h"

#include "core/engine.h"
#include "core/sn_sound.h"
#include "core/sound_slots.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each test gets its own temp directory of beeps. A failed fallback load aborts the test in SetUp.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The long sounds play through every check however long a busy machine holds the test.
        audiotest::writeBeep(dir.path() / "short.wav", 0.05);
        audiotest::writeBeep(dir.path() / "long.wav", 30.0);
        audiotest::writeBeep(dir.path() / "error.wav", 30.0);
        // Fallback holds error.wav for the tests that share a buffer.
        ASSERT_TRUE(loadSoundBuffer(fallback, (dir.path() / "error.wav").string()));
    }
    // Builds a path inside the fixture's temp directory.
    std::string file(const char* name) { return (dir.path() / name).string(); }

    audiotest::TempDir dir{"sounds"};
    sf::SoundBuffer fallback;
};

// An empty voice list counts as all stopped.
bool allStopped(const snSound& s)
{
    for (const sf::Sound& v : s.voices)
        if (v.getStatus() != sf::Sound::Stopped)
            return false;
    return true;
}

TEST_F(SoundTest, MissingFilePlaysTheFallbackAndNoBufferPlaysNothing)
{
    snSound s;
    s.setSharedBuffer(&fallback);
    EXPECT_FALSE(s.load(file("missing.wav")));
    EXPECT_FALSE(s.loaded);
    // A failed load still plays, using the shared buffer.
    sf::Sound* v = s.play();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getBuffer(), &fallback);
    EXPECT_EQ(v->getStatus(), sf::Sound::Playing);
    // Restart also binds the main voice to the fallback.
    s.restart();
    EXPECT_EQ(s.mainVoice.getBuffer(), &fallback);
    EXPECT_TRUE(s.isPlaying());

    snSound loadedOne;
    loadedOne.setSharedBuffer(&fallback);
    ASSERT_TRUE(loadedOne.load(file("short.wav")));
    // A loaded sound plays its own samples, and its voices' buffer is the snSound object itself.
    EXPECT_EQ(loadedOne.play()->getBuffer(), &loadedOne);

    snSound empty; // a slot that is never loaded: no own samples, no fallback
    // With no samples and no shared buffer, nothing plays and no voice is kept.
    EXPECT_EQ(empty.play(), nullptr);
    EXPECT_EQ(empty.playAt(1, 2, 3), nullptr);
    EXPECT_TRUE(empty.voices.empty());
}

TEST_F(SoundTest, ThreePlaysGiveThreeVoicesAndFinishedOnesArePrunedWhereverTheyAre)
{
    snSound s;
    ASSERT_TRUE(s.load(file("short.wav")));
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(s.play(), nullptr);
    EXPECT_EQ(s.voices.size(), 3u);
    // The 0.05 s beep ends, and the next play prunes all three stopped voices, leaving only the
    // new one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return allStopped(s); }));
    s.play();
    EXPECT_EQ(s.voices.size(), 1u);

    // A long voice at the front must not keep the finished ones behind it.
    snSound mixed;
    ASSERT_TRUE(mixed.load(file("long.wav")));
    for (int i = 0; i < 3; ++i)
        mixed.play();
    // Voices 1 and 2 stop behind a playing voice 0.
    mixed.voices[1].stop();
    mixed.voices[2].stop();
    // The global count falls by one: two stopped voices leave and one new voice joins.
    size_t before = snSound::liveVoices();
    mixed.play();
    ASSERT_EQ(mixed.voices.size(), 2u); // the long one and the new one
    EXPECT_EQ(mixed.voices.front().getStatus(), sf::Sound::Playing);
    EXPECT_EQ(snSound::liveVoices(), before - 1);
}

// 20 sounds with 30 shots each go past both the per-sound and the global caps. playAt still
// returns a voice because the oldest voice of the sound gives way.
TEST_F(SoundTest, VoicesStayWithinTheirBoundsUnderRapidFire)
{
    std::vector<snSound> weapons(20);
    for (snSound& w : weapons) {
        ASSERT_TRUE(w.load(file("long.wav")));
        for (int shot = 0; shot < 30; ++shot)
            ASSERT_NE(w.playAt(0, 0, 0), nullptr) << "the oldest voice of the sound gives way";
        EXPECT_LE(w.voices.size(), snSound::kMaxVoicesPerSound);
        EXPECT_LE(snSound::liveVoices(), snSound::kMaxVoicesTotal);
    }
    size_t live = snSound::liveVoices();
    // Destroying an snSound removes its voices from the global count.
    weapons.pop_back();
    EXPECT_LT(snSound::liveVoices(), live);
}

// From the cases: volume is clamped to [0, 100], and minDistance has a floor of 0.1 but no cap at
// 150. Attenuation has a floor of 0, and the main voice gets the clamped volume.
TEST_F(SoundTest, SettingsAreClamped)
{
    struct Case {
        double in, volume, minDistance, attenuation;
    } cases[] = {{150, 100, 150, 150}, {-5, 0, 0.1, 0}, {0, 0, 0.1, 0}, {-1, 0, 0.1, 0}, {42.5, 42.5, 42.5, 42.5}};
    for (const Case& c : cases) {
        snSound s;
        s.setVolume(c.in);
        s.setMinDistance(c.in);
        s.setAttenuation(c.in);
        EXPECT_DOUBLE_EQ(s.volume, c.volume) << c.in;
        EXPECT_FLOAT_EQ(s.mainVoice.getVolume(), float(c.volume)) << c.in;
        EXPECT_DOUBLE_EQ(s.minDistance, c.minDistance) << c.in;
        EXPECT_DOUBLE_EQ(s.attenuation, c.attenuation) << c.in;
    }
}

TEST_F(SoundTest, WorldPositionsAreGivenToTheAudioAsXZY)
{
    snSound s;
    ASSERT_TRUE(s.load(file("short.wav")));
    s.setVolume(70);
    s.setMinDistance(40);
    s.setAttenuation(3);
    sf::Sound* at = s.playAt(10, 20, 30);
    ASSERT_NE(at, nullptr);
    // playAt swaps y and z, so (10, 20, 30) becomes (10, 30, 20), placed in absolute space with
    // the sound's settings.
    EXPECT_EQ(at->getPosition(), sf::Vector3f(10, 30, 20));
    EXPECT_FALSE(at->isRelativeToListener());
    EXPECT_FLOAT_EQ(at->getVolume(), 70.f);
    EXPECT_FLOAT_EQ(at->getMinDistance(), 40.f);
    EXPECT_FLOAT_EQ(at->getAttenuation(), 3.f);

    // Plain play puts the voice at the listener, relative at the origin.
    sf::Sound* here = s.play();
    EXPECT_TRUE(here->isRelativeToListener());
    EXPECT_EQ(here->getPosition(), sf::Vector3f(0, 0, 0));
}

// Copy assignment and copy construction carry over loaded, volume and samples. Both rebind the
// main voice and any new voice to the copy's own samples, not the original's.
TEST_F(SoundTest, ACopyPlaysItsOwnSamples)
{
    snSound original;
    original.setSharedBuffer(&fallback);
    ASSERT_TRUE(original.load(file("short.wav")));
    original.setVolume(30);
    snSound copy;
    copy = original;
    EXPECT_TRUE(copy.loaded);
    EXPECT_DOUBLE_EQ(copy.volume, 30);
    EXPECT_EQ(copy.getSampleCount(), original.getSampleCount());
    EXPECT_EQ(copy.mainVoice.getBuffer(), &copy);
    EXPECT_EQ(copy.play()->getBuffer(), &copy);
    snSound constructed(original);
    EXPECT_EQ(constructed.mainVoice.getBuffer(), &constructed);
}

TEST(SoundTable, LoadsEverySlotFromTheDataSetAndIgnoresBadSlots)
{
    audiotest::TempDir dir("table");
    mkdata::writeSoundEffects(dir.path() / "data");
    // The data set's paths are relative, so the working directory moves to the temp directory.
    audiotest::ChangeDir cd(dir.path());

    Engine engine;
    ASSERT_TRUE(loadSoundBuffer(*engine.fallbackSound, "data/sound/error.wav"));
    engine.config.soundVolume = 40;
    // Every slot takes config.soundVolume of 40, along with the distance and attenuation listed
    // for it.
    engine.loadSounds();

    std::vector<bool> listed(kSoundSlotCount, false);
    for (const SoundSlotLoad& load : soundSlotLoads()) {
        SCOPED_TRACE(load.path);
        const snSound& s = engine.sounds[load.slot];
        listed[size_t(load.slot)] = true;
        EXPECT_TRUE(s.loaded);
        EXPECT_DOUBLE_EQ(s.volume, 40);
        EXPECT_DOUBLE_EQ(s.minDistance, load.minDistance);
        EXPECT_DOUBLE_EQ(s.attenuation, load.attenuation);
        // Each loaded slot shares the engine's fallback buffer.
        EXPECT_EQ(s.sharedBuffer, engine.fallbackSound.get());
    }
    EXPECT_TRUE(engine.sounds[67].loaded) << "the MP3 slot decodes";
    EXPECT_DOUBLE_EQ(engine.sounds[13].minDistance, 40);
    EXPECT_DOUBLE_EQ(engine.sounds[57].attenuation, 3);
    EXPECT_DOUBLE_EQ(engine.sounds[89].attenuation, 1);
    EXPECT_DOUBLE_EQ(engine.sounds[0].minDistance, 512);

    // The engine passes coordinates through with the same y/z swap.
    engine.playSoundAt(16, 10, 20, 30);
    ASSERT_EQ(engine.sounds[16].voices.size(), 1u);
    EXPECT_EQ(engine.sounds[16].voices.back().getPosition(), sf::Vector3f(10, 30, 20));

    // Slots that nothing loads, and numbers off the table (a radio slot arrives from the network).
    size_t live = snSound::liveVoices();
    // Unloaded slots and out-of-range numbers, including negative ones and INT32_MIN, must add no
    // voice. That limit is written as -2147483647 - 1 so that it stays an int.
    for (int slot : {5, 2, 9, 38, 41, 96, 99, -1, 100, 1 << 30, -2147483647 - 1})
        engine.playSoundAt(slot, 0, 0, 0);
    EXPECT_EQ(snSound::liveVoices(), live);
    // Every slot absent from soundSlotLoads stays unloaded.
    for (int slot = 0; slot < kSoundSlotCount; ++slot) {
        if (!listed[size_t(slot)]) {
            EXPECT_FALSE(engine.sounds[slot].loaded) << slot;
        }
    }
    // Slot 100 is off the table, so loading into it fails.
    EXPECT_FALSE(engine.loadSound("data/sound/error.wav", 100, 1, 1));

    // A slot whose file is gone plays error.wav.
    std::filesystem::remove("data/sound/chat.wav");
    // The load fails, yet the slot still plays error.wav through the shared fallback.
    EXPECT_FALSE(engine.loadSound("data/sound/chat.wav", 33, 512, 10));
    engine.playSoundAt(33, 0, 0, 0);
    ASSERT_EQ(engine.sounds[33].voices.size(), 1u);
    EXPECT_EQ(engine.sounds[33].voices.back().getBuffer(), engine.fallbackSound.get());
}

} // namespace
