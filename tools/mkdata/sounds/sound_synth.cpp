// Writers (WAV, MP3 through libsndfile), deterministic noise, tones and French speech from espeak-ng.
#include "tools/mkdata/sounds/sound_synth.h"

#include "platform/audio/audio_stream.h"

#include <numbers>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>

extern char** environ;

namespace mkdata {
namespace {


// The channel check comes first, so the frame count divides exactly: 10 samples with 2 channels
// make 5 frames, but 3 channels are refused.
void writeWith(const std::filesystem::path& file, const Samples& samples, int rate, int channels, int format)
{
    if (channels < 1 || samples.size() % size_t(channels) != 0)
        throw std::runtime_error("bad channel layout for " + file.string());
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    // On failure, sf_strerror(nullptr) reports the error of the last failed open.
    if (!out)
        throw std::runtime_error("cannot write " + file.string() + ": " + sf_strerror(nullptr));
    std::vector<int16_t> pcm(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        pcm[i] = int16_t(std::lround(std::clamp(samples[i], -1.f, 1.f) * 32767.f));
    sf_count_t frames = sf_count_t(pcm.size() / size_t(channels));
    sf_count_t written = sf_writef_short(out, pcm.data(), frames);
    // The file is closed before the count is checked, so the handle is released even after a short
    // write; a failing close also counts as a failed write.
    int closed = sf_close(out);
    if (written != frames || closed != 0)
        throw std::runtime_error("short write to " + file.string());
}

Samples resample(const Samples& in, int from, int to)
{
    if (from == to || in.empty())
        return in;
    // The output length scales by to/from: 22050 samples taken from 22050 Hz to 44100 Hz give
    // 44100 samples.
    size_t n = size_t(double(in.size()) * to / from);
    Samples out(n);
    for (size_t i = 0; i < n; ++i) {
        // This interpolates linearly between neighbours a and b, with b held at the last input
        // sample. When the rate doubles, output 3 sits at pos 1.5, halfway between inputs 1 and 2.
        double pos = double(i) * from / to;
        size_t a = size_t(pos);
        size_t b = std::min(a + 1, in.size() - 1);
        double f = pos - double(a);
        out[i] = float(in[a] * (1 - f) + in[b] * f);
    }
    return out;
}

// Runs espeak-ng without a shell (the text is one argument) and waits for it.
bool runEspeak(const std::string& text, const std::string& wavPath)
{
    std::string voice = "fr", speed = "155", pitch = "45";
    // The "--" ends option parsing, so text that begins with a dash is spoken rather than read as
    // a flag.
    const char* argv[] = {"espeak-ng", "-v", voice.c_str(), "-s", speed.c_str(), "-p", pitch.c_str(),
                          "-w", wavPath.c_str(), "--", text.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and standard error go to /dev/null, so espeak-ng's messages do not mix with
    // the generator's output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "espeak-ng", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    // A call interrupted by a signal is retried; any other error gives up and reports failure.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    // This succeeds only when the child exits normally with status 0; a kill by signal counts as
    // failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

float Noise::next()
{
    // Each call does three shift-xor steps. A nonzero state stays nonzero, and the constructor
    // never seeds zero, so the sequence never gets stuck at 0.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // The full 32-bit range maps to -1..1: state 0 gives -1, and the maximum gives just under 1.
    return float(double(state_) / 2147483647.5 - 1.0);
}

uint32_t seedOf(const std::string& text)
{
    // Each byte is xored in, then the hash is multiplied, so equal texts always give equal seeds
    // and therefore the same babble.
    uint32_t h = 2166136261u;
    for (unsigned char c : text)
        h = (h ^ c) * 16777619u;
    return h;
}

void writeWav16(const std::filesystem::path& file, const Samples& samples, int rate, int channels)
{
    writeWith(file, samples, rate, channels, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

void writeMp3(const std::filesystem::path& file, const Samples& samples, int rate, int channels)
{
    writeWith(file, samples, rate, channels, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
}

Samples tone(double hz, double seconds, double level, int rate)
{
    size_t n = size_t(seconds * rate);
    Samples out(n);
    // The fade lasts 5 ms of samples but at most half the tone: at 22050 Hz, 110 samples. A 0.01 s
    // tone (220 samples) fades 110 in and 110 out. A fade of 0 skips both branches, so there is no
    // division by zero.
    size_t fade = std::min<size_t>(n / 2, size_t(rate / 200));
    for (size_t i = 0; i < n; ++i) {
        double g = level;
        if (i < fade)
            g *= double(i) / double(fade);
        // Counting from the end, the last sample gets the gain level/fade.
        if (n - i <= fade)
            g *= double(n - i) / double(fade);
        out[i] = float(g * std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    }
    return out;
}

Samples speakFrench(const std::string& text, int rate)
{
    char pattern[] = "/tmp/vt_mkdata_speechXXXXXX.wav";
    // The 4 keeps ".wav" after the random part; the descriptor is closed at once because espeak-ng
    // writes the file by its path.
    int fd = mkstemps(pattern, 4);
    if (fd < 0)
        return {};
    close(fd);
    Samples out;
    if (runEspeak(text, pattern)) {
        platform::DecodedAudio audio;
        if (platform::decodeAudioFile(pattern, audio)) {
            // Only the first channel of each frame is kept, scaled by 1/32768.
            size_t frames = audio.samples.size() / audio.channels;
            Samples mono(frames);
            for (size_t i = 0; i < frames; ++i)
                mono[i] = float(audio.samples[i * audio.channels]) / 32768.f;
            out = resample(mono, int(audio.sampleRate), rate);
        }
    }
    // The temporary file is removed even when espeak-ng or decoding fails.
    std::remove(pattern);
    return out;
}

Samples speakOrBabble(const std::string& text, int rate)
{
    Samples speech = speakFrench(text, rate);
    if (!speech.empty())
        return speech;
    // One buzzing syllable per vowel, with a falling pitch: heard as a voice, never mistaken for silence.
    Samples out;
    Noise noise(seedOf(text));
    int syllable = 0;
    for (char c : text) {
        if (!std::strchr("aeiouyAEIOUY", c))
            continue;
        // The pitch falls 4 Hz per vowel: 140, 136, 132 Hz for the first three.
        double f0 = 140 - 4 * syllable++;
        // Each syllable is 0.16 s under a half-sine envelope, followed by 0.03 s of silence; at
        // 22050 Hz that is 3528 samples and then 661 zeros.
        size_t n = size_t(0.16 * rate);
        for (size_t i = 0; i < n; ++i) {
            double t = double(i) / rate;
            double env = std::sin(std::numbers::pi * double(i) / double(n));
            double saw = 2 * std::fmod(f0 * t, 1.0) - 1;
            // A sawtooth at f0 is multiplied by a 700 Hz sine, with a little seeded noise added;
            // the peaks stay within 0.4 × 0.8 = 0.32.
            out.push_back(float(0.4 * env * (0.7 * saw * std::sin(2 * std::numbers::pi * 700 * t) + 0.1 * noise.next())));
        }
        out.insert(out.end(), size_t(0.03 * rate), 0.f);
    }
    // Text without vowels still yields sound: a 0.3 s tone at 220 Hz.
    if (out.empty())
        out = tone(220, 0.3, 0.4, rate);
    return out;
}

} // namespace mkdata
