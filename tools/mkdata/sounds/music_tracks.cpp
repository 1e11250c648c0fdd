// Music of the data set: short original loops (bass, chords, lead melody, drums) written as MP3.
#include "tools/mkdata/sounds/sound_synth.h"

#include "tools/mkdata/registry.h"

#include <numbers>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace mkdata {
namespace {


// Parameters of one generated loop.
struct Style {
    const char* name;
    double bpm;
    int key;                // MIDI note of the tonic
    int progression[4];     // chord roots in semitones above the tonic, one per bar
    bool minor;
    double leadBrightness;  // 0 soft .. 1 bright
};

// A track's index is its position here, and its name is both the file stem and the seed source for
// its noise.
constexpr Style kStyles[] = {
    {"pexo_1", 124, 57, {0, 8, 3, 10}, true, 0.6},   // A minor: i VI III VII
    {"pexo_2", 100, 50, {0, 5, 7, 5}, false, 0.3},   // D major: I IV V IV
    {"zone_rouge", 140, 52, {0, 3, 8, 7}, true, 0.9}, // E minor, driving
};

// Equal temperament with note 69 at 440 Hz: note 57 gives 440 x 2^-1 = 220 Hz.
double hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// One buffer per voice of fixed length; each call adds into it, and samples that would fall past
// the end are dropped, so late notes are cut rather than growing the buffer.
class Renderer {
public:
    Renderer(size_t frames, int rate) : out(frames, 0.f), rate_(rate) {}

    // A note from `start` for `length` seconds; shape 0 sine, 1 soft square, 2 saw.
    void note(double start, double length, double freq, double level, int shape, double release, double vibrato = 0)
    {
        // The note lasts length plus release: a 10 ms linear attack, full level until length, then
        // an exponential tail with time constant release / 4. The 1e-6 keeps the divisor non-zero
        // when release is 0. Phase is accumulated sample by sample so the 5.5 Hz vibrato bends
        // pitch without jumps.
        size_t a = size_t(start * rate_), n = size_t((length + release) * rate_);
        double phase = 0;
        for (size_t i = 0; i < n && a + i < out.size(); ++i) {
            double t = double(i) / rate_;
            double env = std::min(1.0, t / 0.01) * (t < length ? 1.0 : std::exp(-(t - length) / (release / 4 + 1e-6)));
            phase += freq * (1 + vibrato * std::sin(2 * std::numbers::pi * 5.5 * t)) / rate_;
            double p = phase - std::floor(phase);
            double w = shape == 0 ? std::sin(2 * std::numbers::pi * p) : shape == 1 ? std::tanh(3 * std::sin(2 * std::numbers::pi * p)) : 2 * p - 1;
            out[a + i] += float(level * env * w);
        }
    }

    // A 0.25 s sine whose pitch falls from 140 Hz towards 50 Hz with a 30 ms time constant, at
    // level 0.55 decaying over 80 ms.
    void kick(double start)
    {
        size_t a = size_t(start * rate_), n = size_t(0.25 * rate_);
        double phase = 0;
        for (size_t i = 0; i < n && a + i < out.size(); ++i) {
            double t = double(i) / rate_;
            phase += (50 + 90 * std::exp(-t / 0.03)) / rate_;
            out[a + i] += float(0.55 * std::exp(-t / 0.08) * std::sin(2 * std::numbers::pi * phase));
        }
    }

    void hiss(double start, double length, double level, double tau, Noise& noise)
    {
        size_t a = size_t(start * rate_), n = size_t(length * rate_);
        float prev = 0;
        for (size_t i = 0; i < n && a + i < out.size(); ++i) {
            float x = noise.next();
            float hp = x - prev; // a first difference keeps only the bright part
            prev = x;
            out[a + i] += float(level * std::exp(-double(i) / rate_ / tau) * hp);
        }
    }

    Samples out;

private:
    int rate_;
};

// One-pole low-pass over a whole voice buffer (the bass would buzz without it).
void soften(Samples& s, double cutoff, int rate)
{
    // a = 1 - exp(-2 pi cutoff / rate) is the smoothing step: a higher cutoff gives a larger a and
    // follows the input more closely.
    double a = 1 - std::exp(-2 * std::numbers::pi * cutoff / rate), y = 0;
    for (float& x : s)
        x = float(y += a * (x - y));
}

} // namespace

std::vector<std::string> musicTrackNames()
{
    std::vector<std::string> names;
    for (const Style& s : kStyles)
        names.push_back(s.name);
    return names;
}

// Each 4-beat bar adds eight bass notes (the root an octave down, its fifth on every fourth), a
// three-note pad chord held for the bar, a kick on every beat, a longer hiss on beats 2 and 4, a
// short hiss on each off-beat, and a lead line. The voices are filtered, summed, scaled so the
// peak is 0.85 and faded at both ends. An index outside kStyles throws.
Samples synthesiseTrack(int index, double seconds, int rate)
{
    if (index < 0 || index >= int(std::size(kStyles)))
        throw std::runtime_error("no such music track");
    const Style& st = kStyles[index];
    const size_t total = size_t(seconds * rate);
    const double beat = 60.0 / st.bpm, bar = 4 * beat;
    Noise noise(seedOf(st.name));
    Renderer bass(total, rate), pad(total, rate), lead(total, rate), drums(total, rate);
    // Minor keys use a flat third, sixth and seventh, both in the pad chord and in the lead scale.
    const int third = st.minor ? 3 : 4;
    const int scale[7] = {0, 2, st.minor ? 3 : 4, 5, 7, st.minor ? 8 : 9, st.minor ? 10 : 11};
    int degree = 0;
    // The loop also starts a bar that only partly fits in the track; its notes are cut at the
    // buffer end.
    for (int b = 0; b * bar < seconds; ++b) {
        int root = st.key + st.progression[b % 4];
        double t0 = b * bar;
        for (int e = 0; e < 8; ++e)
            bass.note(t0 + e * beat / 2, beat / 2 * 0.8, hz(root - 12 + (e % 4 == 3 ? 7 : 0)), 0.35, 2, 0.03);
        for (int off : {0, third, 7})
            pad.note(t0, bar * 0.95, hz(root + 12 + off), 0.08, 0, 0.3);
        for (int q = 0; q < 4; ++q) {
            drums.kick(t0 + q * beat);
            if (q % 2 == 1)
                drums.hiss(t0 + q * beat, 0.2, 0.35, 0.06, noise);
            drums.hiss(t0 + q * beat + beat / 2, 0.05, 0.12, 0.012, noise);
        }
        // The melody walks the scale near the chord, one or two notes per beat.
        for (int q = 0; q < 4; ++q) {
            // degree is clamped to -3..9 and then split into a scale step 0..6 and an octave; the
            // double modulo handles negatives: degree -3 gives d = 4 and octave -1.
            int split = (noise.next() > 0.3f) ? 2 : 1;
            for (int k = 0; k < split; ++k) {
                degree = std::clamp(degree + int(std::lround(noise.next() * 2.0)), -3, 9);
                int d = ((degree % 7) + 7) % 7, octave = (degree - d) / 7;
                double len = beat / split;
                lead.note(t0 + q * beat + k * len, len * 0.85, hz(st.key + 12 + scale[d] + 12 * octave), 0.18, 1, 0.08,
                          0.004 * st.leadBrightness);
            }
        }
    }
    // Filtering happens once per whole voice, after all its notes have been added.
    soften(bass.out, 500, rate);
    soften(lead.out, 1500 + 4000 * st.leadBrightness, rate);
    Samples mix(total);
    float peak = 0;
    for (size_t i = 0; i < total; ++i) {
        mix[i] = bass.out[i] + pad.out[i] + lead.out[i] + drums.out[i];
        peak = std::max(peak, std::fabs(mix[i]));
    }
    // Short fades so the loop point does not click.
    size_t fade = std::min(total / 2, size_t(0.02 * rate));
    for (size_t i = 0; i < total; ++i) {
        float g = peak > 0 ? 0.85f / peak : 1.f;
        if (i < fade)
            g *= float(i) / float(fade);
        if (total - i <= fade)
            g *= float(total - i) / float(fade);
        mix[i] *= g;
    }
    return mix;
}

// Each track is 8 seconds long, written to mp3/<name>.mp3 under the data folder.
void writeMusicTracks(const std::filesystem::path& dataDir)
{
    auto names = musicTrackNames();
    for (size_t i = 0; i < names.size(); ++i)
        writeMp3(dataDir / "mp3" / (names[i] + ".mp3"), synthesiseTrack(int(i), 8.0, kMusicRate), kMusicRate);
}

namespace {
// Order 21 places the music after the sound effects at 20.
Register registerMusic("music", 21, &writeMusicTracks);
}

} // namespace mkdata
