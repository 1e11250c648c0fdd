// Sound effects of the data set, synthesised from noise and tones (shots, steps, blasts, chimes) or spoken
// in French by espeak-ng (radio calls, taunts), written as 16-bit WAV (frole as MP3).
#include "tools/mkdata/sounds/sound_synth.h"

#include "core/sound_slots.h"
#include "tools/mkdata/registry.h"

#include <numbers>
#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <map>
#include <stdexcept>

namespace mkdata {
namespace {

// Every length and time below converts to frames at this one rate.
constexpr int R = kEffectRate;

// Negative durations clamp to zero frames.
size_t frames(double seconds) { return size_t(std::max(0.0, seconds) * R); }

double timeOf(size_t i) { return double(i) / R; }

// Grows dst when src would run past its end, so a sound can be built by adding layers into an
// empty buffer.
void addAt(Samples& dst, const Samples& src, double atSeconds, double gain = 1.0)
{
    size_t at = frames(atSeconds);
    if (dst.size() < at + src.size())
        dst.resize(at + src.size(), 0.f);
    for (size_t i = 0; i < src.size(); ++i)
        dst[at + i] += float(src[i] * gain);
}

void lowpass(Samples& s, double cutoff)
{
    double a = 1 - std::exp(-2 * std::numbers::pi * cutoff / R);
    double y = 0;
    for (float& x : s)
        x = float(y += a * (x - y));
}

// The input minus its own low-pass, i.e. what lies above the cutoff.
void highpass(Samples& s, double cutoff)
{
    Samples low = s;
    lowpass(low, cutoff);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] -= low[i];
}

// Scales so the largest magnitude equals peak; an all-zero buffer is left unchanged instead of
// dividing by zero.
void normalise(Samples& s, double peak = 0.9)
{
    float m = 0;
    for (float x : s)
        m = std::max(m, std::fabs(x));
    if (m > 0)
        for (float& x : s)
            x = float(x * peak / m);
}

// Noise shaped by a band and an envelope.
Samples noise(double seconds, uint32_t seed, double lowCut, double highCut, const std::function<double(double)>& env)
{
    // The low-pass runs twice for a steeper roll-off; a cut of 0 skips that filter.
    Noise n(seed);
    Samples s(frames(seconds));
    for (float& x : s)
        x = n.next();
    if (highCut > 0)
        lowpass(s, highCut), lowpass(s, highCut);
    if (lowCut > 0)
        highpass(s, lowCut);
    // Filtering takes most of the energy away; the envelope gives the level, not the band.
    normalise(s, 1.0);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = float(s[i] * env(timeOf(i)));
    return s;
}

auto decay(double tau) { return [tau](double t) { return std::exp(-t / tau); }; }

// Tone whose frequency and level follow functions of time; shape 0 sine, 1 square-ish, 2 saw.
Samples voice(double seconds, const std::function<double(double)>& hz, const std::function<double(double)>& env, int shape = 0)
{
    Samples s(frames(seconds));
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = timeOf(i);
        phase += hz(t) / R;
        double p = phase - std::floor(phase);
        double w = shape == 0 ? std::sin(2 * std::numbers::pi * p) : shape == 1 ? std::tanh(4 * std::sin(2 * std::numbers::pi * p)) : 2 * p - 1;
        s[i] = float(w * env(t));
    }
    return s;
}

auto constant(double v) { return [v](double) { return v; }; }

Samples click(uint32_t seed, double level = 1.0)
{
    return noise(0.02, seed, 2500, 0, [level](double t) { return level * std::exp(-t / 0.003); });
}

// The length is six time constants, so the tail ends at about e^-6 of its start.
Samples thud(uint32_t seed, double cut, double tau, double level = 1.0)
{
    return noise(tau * 6, seed, 0, cut, [=](double t) { return level * std::exp(-t / tau); });
}

// A partial at 1.5 x the pitch, half as loud and dying faster, sits on the fundamental; the buffer
// lasts five time constants.
Samples bell(double hz, double tau, double level)
{
    Samples a = voice(tau * 5, constant(hz), [=](double t) { return level * std::exp(-t / tau); });
    addAt(a, voice(tau * 5, constant(hz * 1.5), [=](double t) { return 0.5 * level * std::exp(-t / (tau * 0.6)); }), 0);
    return a;
}

// Bells start step seconds apart and may overlap; the sum is normalised to 0.8.
Samples chime(std::initializer_list<double> notes, double step, double tau)
{
    Samples s;
    double at = 0;
    for (double n : notes) {
        addAt(s, bell(n, tau, 0.5), at);
        at += step;
    }
    normalise(s, 0.8);
    return s;
}

// Times in seconds: length of the shot, body noise low-pass cut and decay, starting thump pitch (0
// for none), crack and tail levels, and whether echoes, a pump action or a bolt action follow.
struct Gun {
    double length, bodyCut, bodyTau, thumpHz, crack, tail;
    bool echoes = false, pump = false, bolt = false;
};

// Layers a bright crack, a filtered body, an optional falling thump and a low tail, each from its
// own seed offset so they do not share noise. The echo copies the shot before any pump or bolt
// sounds are added, so the mechanism is not echoed. Pump and bolt parts are timed as fractions of
// length.
Samples gunshot(const std::string& name, const Gun& g)
{
    uint32_t seed = seedOf(name);
    Samples s(frames(g.length), 0.f);
    addAt(s, noise(0.05, seed, 2000, 0, [&](double t) { return g.crack * std::exp(-t / 0.004); }), 0);
    addAt(s, noise(g.length, seed + 1, 60, g.bodyCut, decay(g.bodyTau)), 0, 1.6);
    if (g.thumpHz > 0)
        addAt(s, voice(0.3, [&](double t) { return g.thumpHz * (1 + 2 * std::exp(-t / 0.01)); }, decay(0.05)), 0, 0.8);
    addAt(s, noise(g.length, seed + 2, 0, 700, [&](double t) { return g.tail * std::exp(-t / (g.length / 3)); }), 0.01);
    if (g.echoes) {
        Samples echo = s;
        lowpass(echo, 1500);
        addAt(s, echo, 0.13, 0.35);
        addAt(s, echo, 0.29, 0.18);
    }
    if (g.pump) {
        addAt(s, click(seed + 3, 0.5), g.length * 0.55);
        addAt(s, thud(seed + 4, 1500, 0.02, 0.4), g.length * 0.56);
        addAt(s, click(seed + 5, 0.6), g.length * 0.72);
    }
    if (g.bolt) {
        addAt(s, click(seed + 6, 0.45), g.length * 0.6);
        addAt(s, noise(0.12, seed + 7, 1200, 5000, [](double t) { return 0.15 * std::sin(std::numbers::pi * t / 0.12); }), g.length * 0.63);
        addAt(s, click(seed + 8, 0.55), g.length * 0.75);
    }
    normalise(s);
    return s;
}

// size scales both length (1.6 x size) and decay times; a low crack, two roar bands of which the
// lower lasts longer, a falling rumble tone and eight debris clicks at times from 0.25 s onward,
// spread by their own noise stream.
Samples explosion(uint32_t seed, double size)
{
    double len = 1.6 * size;
    Samples s(frames(len), 0.f);
    addAt(s, noise(0.08, seed, 1500, 0, decay(0.01)), 0, 0.8);
    // The roar darkens as it dies away: two bands with different decays.
    addAt(s, noise(len, seed + 1, 30, 1800, decay(0.12 * size)), 0, 1.2);
    addAt(s, noise(len, seed + 2, 20, 350, decay(0.45 * size)), 0, 1.6);
    addAt(s, voice(len, [](double t) { return 38 + 30 * std::exp(-t / 0.1); }, decay(0.4 * size)), 0, 0.7);
    Noise debris(seed + 3);
    for (int i = 0; i < 8; ++i)
        addAt(s, click(seed + 10 + uint32_t(i), 0.15), 0.25 + 0.8 * size * (debris.next() * 0.5 + 0.5));
    normalise(s, 0.95);
    return s;
}

// The result is cut or padded to exactly 0.25 s.
Samples footstep(uint32_t seed)
{
    Samples s = thud(seed, 380, 0.025, 1.0);
    Noise grains(seed + 1);
    for (int i = 0; i < 6; ++i)
        addAt(s, noise(0.015, seed + 2 + uint32_t(i), 2500, 7000, decay(0.004)), 0.005 + 0.05 * (grains.next() * 0.5 + 0.5), 0.3);
    s.resize(frames(0.25), 0.f);
    normalise(s, 0.7);
    return s;
}

// Each breath is an inhale and an exhale shaped by sin², with gaps of 0.05 s after the inhale and
// 0.1 s after the exhale; the exhale is louder and lower.
Samples breathing(uint32_t seed, int breaths, double inhale, double exhale, double level)
{
    Samples s;
    double at = 0;
    for (int b = 0; b < breaths; ++b) {
        addAt(s, noise(inhale, seed + uint32_t(2 * b), 500, 2200, [=](double t) { return 0.6 * std::pow(std::sin(std::numbers::pi * t / inhale), 2); }), at);
        at += inhale + 0.05;
        addAt(s, noise(exhale, seed + uint32_t(2 * b + 1), 250, 1400, [=](double t) { return std::pow(std::sin(std::numbers::pi * t / exhale), 2); }), at);
        at += exhale + 0.1;
    }
    normalise(s, level);
    return s;
}

// A saw gliding linearly from f0 to f1 over 0.32 s under a half-sine envelope, darkened at 900 Hz,
// with some breath noise.
Samples grunt(double f0, double f1, uint32_t seed)
{
    double len = 0.32;
    Samples s = voice(len, [=](double t) { return f0 + (f1 - f0) * t / len; }, [=](double t) { return std::sin(std::numbers::pi * t / len); }, 2);
    lowpass(s, 900);
    addAt(s, noise(len, seed, 300, 2000, [=](double t) { return 0.15 * std::sin(std::numbers::pi * t / len); }), 0);
    normalise(s, 0.8);
    return s;
}

Samples wallImpact(uint32_t seed)
{
    Samples s = click(seed, 1.0);
    addAt(s, noise(0.3, seed + 1, 200, 2500, decay(0.035)), 0.002, 0.8);
    // seed % 4 varies the ring pitch: 2400, 2800, 3200 or 3600 Hz.
    addAt(s, bell(2400 + 400 * (seed % 4), 0.03, 0.15), 0);
    normalise(s, 0.8);
    return s;
}

Samples fleshImpact(uint32_t seed)
{
    Samples s = thud(seed, 320, 0.04, 1.0);
    addAt(s, voice(0.2, [](double t) { return 95 - 40 * t; }, decay(0.05)), 0, 0.6);
    addAt(s, noise(0.06, seed + 1, 1500, 5000, decay(0.012)), 0.004, 0.25);
    normalise(s, 0.8);
    return s;
}

// The envelope multiplies a rise over attack seconds, two rolls at times drawn from their own
// noise stream and a decay over a third of the length. Only a fast attack (below 0.05 s, as
// storm1) adds a bright crack.
Samples thunder(uint32_t seed, double length, double attack, double cut)
{
    Noise bumps(seed + 9);
    double b1 = 0.3 + 0.4 * (bumps.next() * 0.5 + 0.5), b2 = 0.9 + 0.6 * (bumps.next() * 0.5 + 0.5);
    auto env = [=](double t) {
        double rise = std::min(1.0, t / attack);
        double roll = 1 + 0.8 * std::exp(-std::pow((t - b1) / 0.12, 2)) + 0.6 * std::exp(-std::pow((t - b2) / 0.2, 2));
        return rise * roll * std::exp(-t / (length / 3));
    };
    Samples s = noise(length, seed, 15, cut, env);
    if (attack < 0.05)
        addAt(s, noise(0.3, seed + 1, 800, 6000, decay(0.05)), 0, 0.3);
    normalise(s, 0.9);
    return s;
}

// A radio call: band-limited, slightly driven speech between two bursts of squelch.
Samples radioCall(const std::string& text)
{
    // Speech is cut to the 320 to 3000 Hz band, normalised, then driven through tanh for a slight
    // distortion before the squelch bursts go around it.
    Samples speech = speakOrBabble(text, R);
    highpass(speech, 320);
    lowpass(speech, 3000);
    normalise(speech, 1.0);
    for (float& x : speech)
        x = float(std::tanh(2.2 * x) * 0.8);
    uint32_t seed = seedOf(text);
    Samples s = noise(0.07, seed, 800, 4000, constant(0.25));
    addAt(s, speech, 0.08);
    // The closing burst starts at 0.1 s plus the speech length, 20 ms after speech that began at
    // 0.08 s ends.
    addAt(s, noise(0.09, seed + 1, 800, 4000, constant(0.25)), 0.1 + double(speech.size()) / R);
    normalise(s, 0.85);
    return s;
}

Samples spoken(const std::string& text, double pitchGain = 1.0)
{
    Samples s = speakOrBabble(text, R);
    normalise(s, 0.9 * pitchGain);
    return s;
}

// Beeps start every length + gap seconds: c4 (0.08 + 0.17) plays at 0, 0.25 and 0.5 s.
Samples beeps(int count, double hz, double length, double gap)
{
    Samples s;
    for (int i = 0; i < count; ++i)
        addAt(s, voice(length, constant(hz), constant(0.5), 1), i * (length + gap));
    lowpass(s, 6000);
    normalise(s, 0.7);
    return s;
}

// Looked up by the weapon name that stemOf leaves after "weapon/"; names not here fall through to
// the other weapon recipes in weaponSound.
const std::map<std::string, Gun>& guns()
{
    static const std::map<std::string, Gun> table = {
        {"USP", {0.35, 1500, 0.03, 0, 0.15, 0.05}},
        {"Deagle", {0.9, 3500, 0.12, 70, 0.9, 0.4}},
        {"P228", {0.6, 4000, 0.07, 110, 0.8, 0.25}},
        {"Colt", {0.7, 3200, 0.09, 90, 0.8, 0.3}},
        {"XM1014", {1.0, 2200, 0.18, 55, 0.7, 0.35}},
        {"Silver-XM", {1.0, 2600, 0.17, 58, 0.75, 0.35}},
        {"Silver-M3", {1.1, 2400, 0.18, 52, 0.7, 0.35, false, true}},
        {"SPAS", {1.1, 2100, 0.2, 50, 0.7, 0.4, false, true}},
        {"MAC10", {0.3, 5000, 0.04, 130, 0.9, 0.15}},
        {"MP5", {0.35, 4500, 0.05, 120, 0.85, 0.15}},
        {"UMP45", {0.4, 3800, 0.06, 100, 0.85, 0.2}},
        {"AK-47", {0.7, 3500, 0.09, 80, 1.0, 0.3}},
        {"Famas", {0.5, 5000, 0.06, 110, 0.9, 0.2}},
        {"M16-A4", {0.6, 5200, 0.07, 100, 0.95, 0.25}},
        {"P90", {0.3, 5500, 0.04, 140, 0.85, 0.12}},
        {"M249", {0.6, 3800, 0.08, 85, 1.0, 0.3}},
        {"G36-552", {0.55, 4800, 0.07, 105, 0.9, 0.22}},
        {"SG-552", {0.55, 4400, 0.07, 100, 0.9, 0.22}},
        {"SDM-R", {0.8, 4200, 0.1, 85, 1.0, 0.3, true}},
        {"M4", {0.55, 5000, 0.065, 100, 0.9, 0.22}},
        {"M-40A4", {1.6, 3400, 0.15, 60, 1.0, 0.4, true, false, true}},
        {"AWP", {1.7, 3000, 0.17, 55, 1.0, 0.45, true, false, true}},
        {"FR-F2", {1.6, 3700, 0.15, 62, 1.0, 0.4, true, false, true}},
        {"Silver-AWP", {1.7, 3200, 0.16, 57, 1.0, 0.45, true, false, true}},
    };
    return table;
}

const std::map<std::string, std::string>& radioTexts()
{
    static const std::map<std::string, std::string> table = {
        {"suivezmoi", "Suivez-moi !"},   {"bougez", "Bougez !"},         {"position", "En position !"},
        {"roger", "Bien reçu !"},        {"couvrezmoi", "Couvrez-moi !"}, {"daccord", "D'accord !"},
        {"infiltrez", "Infiltrez !"},    {"negatif", "Négatif !"},       {"renfort", "Besoin de renfort !"},
        {"repere", "Ennemi repéré !"},   {"repli", "Repliez-vous !"},    {"restezgroupe", "Restez groupés !"},
    };
    return table;
}

const std::map<std::string, std::string>& spokenTexts()
{
    static const std::map<std::string, std::string> table = {
        {"humiliation", "Humiliation !"}, {"dk_FACE01", "En pleine face !"}, {"dk_YIPPIE", "Youpi !"},
        {"dk_EATSHT", "Mange ça !"},      {"dk_WANSOMe", "Tu en veux encore ?"},
    };
    return table;
}

// The file stem of a data path: "data/sound/radio/roger.wav" -> "radio/roger", weapons by their name.
std::string stemOf(const std::string& path)
{
    std::string p = path;
    if (p.rfind("data/sound/", 0) == 0)
        p = p.substr(11);
    else if (p.rfind("data/weapons/sons/", 0) == 0)
        p = "weapon/" + p.substr(18);
    return p.substr(0, p.rfind('.'));
}

// Guns come first; the other weapon names each have a recipe, and any unknown name throws.
Samples weaponSound(const std::string& name)
{
    uint32_t seed = seedOf("weapon/" + name);
    if (auto g = guns().find(name); g != guns().end())
        return gunshot(name, g->second);
    if (name == "grenade") {
        // Pin pulled, spoon flies off, the throw.
        Samples s = click(seed, 0.8);
        addAt(s, bell(4200, 0.05, 0.4), 0.18);
        addAt(s, noise(0.35, seed + 1, 300, 2500, [](double t) { return 0.5 * std::sin(std::numbers::pi * t / 0.35); }), 0.35);
        normalise(s, 0.8);
        return s;
    }
    if (name == "fumigene") {
        Samples s = click(seed, 0.7);
        addAt(s, noise(2.5, seed + 1, 1500, 9000, [](double t) { return std::min(1.0, t / 0.1) * std::exp(-t / 1.2); }), 0.3, 0.6);
        normalise(s, 0.75);
        return s;
    }
    if (name == "c4")
        return beeps(3, 2000, 0.08, 0.17);
    if (name == "plasma") {
        Samples s = voice(0.5, [](double t) { return 200 + 1400 * std::exp(-t / 0.12) + 300 * std::sin(2 * std::numbers::pi * 35 * t); },
                          [](double t) { return std::exp(-t / 0.18); }, 1);
        addAt(s, noise(0.3, seed, 2000, 0, decay(0.03)), 0, 0.3);
        normalise(s, 0.85);
        return s;
    }
    throw std::runtime_error("no weapon sound for " + name);
}

} // namespace

// Checks run in a fixed order: the weapon and radio prefixes, the spoken table, prefix recipes
// whose numbered variants get different seeds from their full stems, then exact names. The stems
// "grenade" and "weapon/grenade" are told apart by that order. A stem nothing matches throws.
Samples synthesiseEffect(const std::string& stem)
{
    uint32_t seed = seedOf(stem);
    if (stem.rfind("weapon/", 0) == 0)
        return weaponSound(stem.substr(7));
    if (stem.rfind("radio/", 0) == 0) {
        auto r = radioTexts().find(stem.substr(6));
        if (r == radioTexts().end())
            throw std::runtime_error("no radio text for " + stem);
        return radioCall(r->second);
    }
    if (auto t = spokenTexts().find(stem); t != spokenTexts().end())
        return spoken(t->second);
    if (stem.rfind("pl_dirt", 0) == 0)
        return footstep(seed);
    if (stem.rfind("impactmur", 0) == 0)
        return wallImpact(seed);
    if (stem.rfind("impactvictime", 0) == 0)
        return fleshImpact(seed);
    if (stem == "storm1")
        return thunder(seed, 3.0, 0.01, 900);
    if (stem == "storm2")
        return thunder(seed, 3.5, 0.4, 300);
    if (stem == "storm3")
        return thunder(seed, 4.0, 0.15, 500);
    if (stem == "souffle")
        return breathing(seed, 2, 0.9, 1.0, 0.6);
    if (stem == "breath")
        return breathing(seed, 4, 0.28, 0.32, 0.8);
    if (stem == "damage1")
        return grunt(210, 140, seed);
    if (stem == "damage2")
        return grunt(170, 110, seed);
    if (stem == "mort") {
        Samples s = grunt(180, 80, seed);
        Samples tail = voice(0.9, [](double t) { return 120 - 60 * t; }, [](double t) { return 0.5 * std::exp(-t / 0.3); }, 2);
        lowpass(tail, 700);
        addAt(s, tail, 0.25);
        addAt(s, breathing(seed + 5, 1, 0.2, 0.7, 0.3), 0.35);
        normalise(s, 0.85);
        return s;
    }
    if (stem == "reload") {
        Samples s;
        addAt(s, click(seed, 0.8), 0.0);
        addAt(s, thud(seed + 1, 900, 0.03, 0.6), 0.12);
        addAt(s, click(seed + 2, 1.0), 0.55);
        addAt(s, thud(seed + 3, 1200, 0.02, 0.7), 0.56);
        addAt(s, noise(0.12, seed + 4, 1500, 6000, [](double t) { return 0.25 * std::sin(std::numbers::pi * t / 0.12); }), 0.8);
        addAt(s, click(seed + 5, 0.9), 0.93);
        normalise(s, 0.8);
        return s;
    }
    if (stem == "headshot") {
        Samples s = click(seed, 1.0);
        addAt(s, bell(1800, 0.12, 0.6), 0.01);
        addAt(s, thud(seed + 1, 500, 0.03, 0.6), 0.0);
        normalise(s, 0.9);
        return s;
    }
    if (stem == "nouveau_grade") {
        Samples s = chime({523.25, 659.25, 783.99, 1046.5}, 0.14, 0.25);
        Samples chord = bell(523.25, 0.5, 0.4);
        addAt(chord, bell(659.25, 0.5, 0.35), 0);
        addAt(chord, bell(783.99, 0.5, 0.35), 0);
        addAt(s, chord, 0.6);
        normalise(s, 0.85);
        return s;
    }
    if (stem == "ingame")
        return chime({659.25, 880.0}, 0.16, 0.2);
    if (stem == "outgame")
        return chime({880.0, 659.25}, 0.16, 0.2);
    if (stem == "chat")
        return chime({1200.0, 1600.0}, 0.07, 0.06);
    if (stem == "flag_depart")
        return chime({523.25, 783.99}, 0.2, 0.2);
    if (stem == "flag_attrape")
        return beeps(3, 988, 0.12, 0.08);
    if (stem == "flag_gagne")
        return chime({392.0, 523.25, 659.25, 783.99, 1046.5}, 0.12, 0.35);
    if (stem == "ricochet") {
        Samples s = click(seed, 0.7);
        addAt(s, voice(0.45, [](double t) { return 4200 * std::exp(-t / 0.25) + 900; }, [](double t) { return 0.5 * std::exp(-t / 0.15); }), 0.01);
        normalise(s, 0.8);
        return s;
    }
    if (stem == "gre_explode")
        return explosion(seed, 1.0);
    if (stem == "mis_explode")
        return explosion(seed, 1.5);
    // Three bounces with shrinking gaps and gains: at 0, 0.25 and 0.43 s with gains 0.6, 0.36 and
    // 0.216.
    if (stem == "grenade") {
        Samples s;
        double at = 0, gain = 0.6;
        for (double gap : {0.25, 0.18, 0.12}) {
            addAt(s, bell(3200, 0.04, gain), at);
            addAt(s, thud(seed + uint32_t(at * 100), 700, 0.015, gain), at);
            at += gap;
            gain *= 0.6;
        }
        normalise(s, 0.8);
        return s;
    }
    if (stem == "missile") {
        double len = 1.5;
        Samples s = noise(len, seed, 100, 2500, [=](double t) { return std::min(1.0, t / 0.15) * std::exp(-std::max(0.0, t - 0.6) / 0.4); });
        addAt(s, voice(len, constant(60), [](double t) { return 0.3 * std::exp(-t / 0.6); }), 0);
        normalise(s, 0.85);
        return s;
    }
    // The rising grunt is cut to 0.2 s before a low puff is added.
    if (stem == "jump") {
        Samples s = grunt(160, 190, seed);
        s.resize(frames(0.2));
        addAt(s, noise(0.25, seed + 1, 200, 900, decay(0.08)), 0, 0.5);
        normalise(s, 0.7);
        return s;
    }
    // Tone and noise share a Gaussian bump centred at 0.2 s, so both swell and fade together while
    // the tone falls from 2400 to 1000 Hz.
    if (stem == "frole") {
        double len = 0.45;
        Samples s = voice(len, [](double t) { return 2400 - 1400 * t / 0.45; }, [=](double t) { return 0.35 * std::exp(-std::pow((t - 0.2) / 0.08, 2)); });
        addAt(s, noise(len, seed, 1500, 6000, [=](double t) { return 0.7 * std::exp(-std::pow((t - 0.2) / 0.07, 2)); }), 0);
        normalise(s, 0.8);
        return s;
    }
    if (stem == "error") {
        Samples s = voice(0.22, constant(220), constant(0.5), 1);
        addAt(s, voice(0.28, constant(175), constant(0.5), 1), 0.25);
        lowpass(s, 3000);
        normalise(s, 0.7);
        return s;
    }
    throw std::runtime_error("no sound recipe for " + stem);
}

void writeSoundEffects(const std::filesystem::path& dataDir)
{
    // Each file once (the footsteps are loaded twice), with its stem; speech runs in parallel.
    std::map<std::string, std::string> files;
    // A map keyed by path collapses the duplicate loads, and error.wav is added beside the slot
    // files.
    for (const SoundSlotLoad& load : soundSlotLoads())
        files[load.path] = stemOf(load.path);
    files["data/sound/error.wav"] = "error";
    std::vector<std::pair<std::string, std::future<Samples>>> jobs;
    // One async task per file; the loop below waits on each in path order, and get() rethrows any
    // exception thrown by synthesiseEffect.
    for (const auto& [path, stem] : files)
        jobs.emplace_back(path, std::async(std::launch::async, [s = stem] { return synthesiseEffect(s); }));
    for (auto& [path, job] : jobs) {
        Samples s = job.get();
        // Paths start with data/, so the part after it lands under dataDir; the extension then
        // picks MP3 or 16-bit WAV.
        std::filesystem::path out = dataDir / std::filesystem::path(path).lexically_relative("data");
        if (out.extension() == ".mp3")
            writeMp3(out, s, R);
        else
            writeWav16(out, s, R);
    }
}

namespace {
// Order 20 runs the sound effects just before the music.
Register registerSounds("sounds", 20, &writeSoundEffects);
}

} // namespace mkdata
