// Cmp3 over the music stream: track results, end of stream through the user message, restart.
#include "audio_fixtures.h"

#include "core/cmp3.h"
#include "platform/audio/audio_stream.h"
#include "platform/core/user_messages.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace {

class MusicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir.path() / "mp3");
        // A short track whose end comes quickly, and a long one that plays through the test however long a busy
        // machine holds it.
        mkdata::writeMp3(dir.path() / "mp3/court.mp3", mkdata::synthesiseTrack(0, 0.4, mkdata::kMusicRate), mkdata::kMusicRate);
        mkdata::writeMp3(dir.path() / "mp3/long.mp3", mkdata::synthesiseTrack(1, 60.0, 22050), 22050);
        std::ofstream(dir.path() / "mp3/casse.mp3", std::ios::binary) << std::string(3000, '\x5a');
        drainUserMessages();
    }
    void TearDown() override { drainUserMessages(); }

    static int drainUserMessages()
    {
        int n = 0;
        uint32_t code;
        while (platform::takeUserMessage(code))
            n += code == platform::kUserMessageMedia;
        return n;
    }

    audiotest::TempDir dir{"music"};
};

// Played from its start since `since`: the stream is no further in than the time gone by (it never plays
// ahead of the clock), where one that went on would be further in by what it had played before, over 0.3 s.
::testing::AssertionResult playedFromItsStartSince(const platform::MusicStream& stream,
                                                   std::chrono::steady_clock::time_point since)
{
    const double position = stream.position();
    const double gone = std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    if (position < 0.3 + gone)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << position << " s in, " << gone << " s after the restart";
}

TEST_F(MusicTest, TrackResultsAndTheMusicGoesOnAfterAFailure)
{
    Cmp3 music((dir.path() / "mp3").string());
    EXPECT_EQ(music.restart(), 1) << "nothing to restart yet";
    ASSERT_EQ(music.playTrack("long"), Cmp3::kPlaying);
    EXPECT_TRUE(music.isPlaying());

    struct Case {
        const char* name;
        int result;
    } cases[] = {{"absent", Cmp3::kMissingTrack},     {"casse", Cmp3::kPlaybackFailed},
                 {"../mp3/long", Cmp3::kRefusedName}, {"/etc/passwd", Cmp3::kRefusedName},
                 {"", Cmp3::kRefusedName},            {"a\\b", Cmp3::kRefusedName}};
    for (const Case& c : cases) {
        EXPECT_EQ(music.playTrack(c.name), c.result) << c.name;
        EXPECT_TRUE(music.isPlaying()) << c.name;
        EXPECT_EQ(music.currentTrack(), "long") << c.name;
    }

    music.setVolume(150);
    EXPECT_FLOAT_EQ(music.stream().volume(), 100.f);
    music.setVolume(-3);
    EXPECT_FLOAT_EQ(music.stream().volume(), 0.f);

    ASSERT_EQ(music.playTrack("court"), Cmp3::kPlaying);
    EXPECT_EQ(music.currentTrack(), "court");
    EXPECT_FLOAT_EQ(music.stream().volume(), 0.f) << "the volume carries over to the next track";
    EXPECT_EQ(music.stop(), 0);
    EXPECT_FALSE(music.isPlaying());
}

TEST_F(MusicTest, EndOfStreamPostsTheUserMessageAndHandleEventsRestarts)
{
    Cmp3 music((dir.path() / "mp3").string());
    ASSERT_EQ(music.init(), 0);
    ASSERT_EQ(music.playTrack("court"), Cmp3::kPlaying);
    uint32_t code = 0;
    ASSERT_TRUE(testsupport::waitUntil([&] { return platform::takeUserMessage(code); }));
    EXPECT_EQ(code, platform::kUserMessageMedia);
    const auto restarted = std::chrono::steady_clock::now();
    music.handleEvents();
    EXPECT_TRUE(playedFromItsStartSince(music.stream(), restarted));
    // It loops: the end comes again, and again after the next restart (the track is over in 0.4 s, so whether
    // it still plays at a given moment says nothing).
    EXPECT_TRUE(testsupport::waitUntil([&] { return drainUserMessages() > 0; }));
    music.handleEvents();
    EXPECT_TRUE(testsupport::waitUntil([&] { return drainUserMessages() > 0; }));
}

TEST_F(MusicTest, OtherEventsChangeNothingAndAStopIsNotUndone)
{
    Cmp3 music((dir.path() / "mp3").string());
    music.init();
    ASSERT_EQ(music.playTrack("long"), Cmp3::kPlaying);
    ASSERT_TRUE(testsupport::waitUntil([&] { return music.stream().position() > 0.3; }));

    music.handleEvents(); // a notification with no event behind it
    music.stream().queueEvent(platform::MusicEvent::Error);
    music.handleEvents();
    EXPECT_TRUE(music.isPlaying());
    EXPECT_GT(music.stream().position(), 0.3) << "not restarted";

    // An end that was queued before a stop must not start the music again.
    music.stream().queueEvent(platform::MusicEvent::EndOfStream);
    EXPECT_EQ(music.stop(), 0);
    music.handleEvents();
    EXPECT_FALSE(music.isPlaying());

    const auto restarted = std::chrono::steady_clock::now();
    EXPECT_EQ(music.restart(), 0);
    EXPECT_TRUE(music.isPlaying());
    EXPECT_TRUE(playedFromItsStartSince(music.stream(), restarted));
}

} // namespace
