/*
 * Synthesises the game's sound effects as 16-bit samples and wraps samples in a WAV header. Each
 * recipe starts from a silent buffer and adds noise bursts and tones to it, so layers may overlap
 * freely. MakeSound picks a recipe and runs it through Finish, which scales the mix to a common
 * peak; gains inside a recipe therefore matter only relative to one another. Times are in seconds
 * until the helpers turn them into sample positions.
 */
#include "sounds.h"

#include <algorithm>
#include <cmath>

#include "noise.h"

namespace assetgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = kSampleRate;

using Buffer = std::vector<double>;

Buffer Silence(double seconds) {
    return Buffer(static_cast<size_t>(seconds * kRate), 0.0);
}

// Attack then exponential decay.
double Envelope(double t, double attack, double decay) {
    // Both branches give 1 where they meet, at t = attack. One decay time later the level is about
    // 0.37. An attack of 0 skips this branch, so there is no division by zero.
    if (t < attack) {
        return t / attack;
    }
    return std::exp(-(t - attack) / decay);
}

// One-pole low-pass whose cut-off can move over time.
struct LowPass {
    // The last output, carried from step to step, so each filter in a chain needs its own object.
    double y = 0;
    double Step(double x, double cutoff) {
        // The share of the gap to the input closed in one step. It lies between 0 and 1 for a
        // positive cut-off, so the output can't overshoot its input.
        double a = 1.0 - std::exp(-2.0 * kPi * cutoff / kRate);
        y += a * (x - y);
        return y;
    }
};

void AddNoiseBurst(Buffer& b, uint64_t seed, double start, double len, double attack, double decay,
                   double cutFrom, double cutTo, double gain) {
    Rng rng(seed);
    // Two filters in a row cut the high frequencies more steeply than one.
    LowPass lp, lp2;
    size_t s0 = static_cast<size_t>(start * kRate);
    size_t n = static_cast<size_t>(len * kRate);
    // What would run past the buffer's end is dropped, so a layer can't lengthen the sound.
    for (size_t i = 0; i < n && s0 + i < b.size(); ++i) {
        double t = i / kRate;
        // Slides by equal ratios, not equal steps: from 6000 to 400 the halfway point is about
        // 1549. Both ends must be above zero.
        double cut = cutFrom * std::pow(cutTo / cutFrom, t / len);
        double v = lp2.Step(lp.Step(rng.Range(-1, 1), cut), cut);
        b[s0 + i] += gain * v * Envelope(t, attack, decay);
    }
}

// A tone whose pitch slides from f0 to f1; shape 0 sine, 1 square-ish, 2 triangle.
void AddTone(Buffer& b, double start, double len, double f0, double f1, double attack, double decay,
             double gain, int shape = 0) {
    size_t s0 = static_cast<size_t>(start * kRate);
    size_t n = static_cast<size_t>(len * kRate);
    double phase = 0;
    for (size_t i = 0; i < n && s0 + i < b.size(); ++i) {
        double t = i / kRate;
        double f = f0 * std::pow(f1 / f0, t / len);
        // Phase is summed in cycles from the current pitch, which keeps the wave continuous while
        // the pitch slides.
        phase += f / kRate;
        double p = phase - std::floor(phase);
        double v;
        if (shape == 1) {
            // tanh flattens the sine's tops into a rounded square, and 0.7 lowers its level.
            v = std::tanh(4.0 * std::sin(2 * kPi * p)) * 0.7;
        } else if (shape == 2) {
            // Falls from 1 at p = 0 to -1 at p = 0.5 and climbs back.
            v = 4.0 * std::abs(p - 0.5) - 1.0;
        } else {
            v = std::sin(2 * kPi * p);
        }
        // A short release keeps the note's end from clicking.
        double release = std::min(1.0, (len - t) / 0.01);
        // Release falls from 1 to 0 over the last 10 milliseconds of the note's full length.
        b[s0 + i] += gain * v * Envelope(t, attack, decay) * release;
    }
}

// Scales to a peak of about -3 dBFS and fades both ends so nothing clicks.
std::vector<int16_t> Finish(Buffer b) {
    // Starting just above zero keeps the division below valid for a silent buffer.
    double peak = 1e-9;
    for (double v : b) {
        peak = std::max(peak, std::abs(v));
    }
    const double target = 0.708 * 32767.0 / peak;
    // Four milliseconds, but at most a quarter of the sound, so the two fades can't overlap. With
    // fewer than four samples fade is 0 and neither branch that divides by it runs.
    const size_t fade = std::min<size_t>(b.size() / 4, static_cast<size_t>(0.004 * kRate));
    std::vector<int16_t> out(b.size());
    for (size_t i = 0; i < b.size(); ++i) {
        double g = 1.0;
        if (i < fade) {
            g = static_cast<double>(i) / fade;
        } else if (b.size() - i <= fade) {
            // Reaches exactly 0 on the last sample, as the fade-in does on the first.
            g = static_cast<double>(b.size() - 1 - i) / fade;
        }
        out[i] =
            static_cast<int16_t>(std::lround(std::clamp(b[i] * target * g, -32767.0, 32767.0)));
    }
    return out;
}

Buffer Fire() {
    Buffer b = Silence(0.7);
    AddNoiseBurst(b, 11, 0.0, 0.7, 0.002, 0.09, 6000, 400, 1.0);  // the crack
    AddTone(b, 0.0, 0.55, 180, 45, 0.003, 0.16, 0.9);             // the boom drops away
    AddTone(b, 0.0, 0.25, 900, 300, 0.001, 0.05, 0.25, 2);        // a whistle as it leaves
    return b;
}

Buffer Bounce() {
    Buffer b = Silence(0.3);
    AddNoiseBurst(b, 21, 0.0, 0.08, 0.001, 0.015, 3000, 800, 0.6);
    AddTone(b, 0.0, 0.3, 1320, 1180, 0.001, 0.07, 0.45);  // metallic ping, two partials
    AddTone(b, 0.0, 0.3, 2790, 2500, 0.001, 0.04, 0.25);
    AddTone(b, 0.0, 0.15, 160, 90, 0.002, 0.04, 0.6);  // the thud on the ground
    return b;
}

Buffer Treads() {
    // Four clanks of tread links over an engine hum; both ends quiet so the loop is seamless.
    const double len = 0.48;
    Buffer b = Silence(len);
    for (int k = 0; k < 4; ++k) {
        // Clanks start at 0.02, 0.14, 0.26 and 0.38; the last burst ends at 0.47, just inside the
        // 0.48 second loop.
        double t0 = 0.02 + k * len / 4;
        AddNoiseBurst(b, 31 + k, t0, 0.09, 0.002, 0.02, 2500, 900, 0.55);
        AddTone(b, t0, 0.06, 320, 250, 0.001, 0.02, 0.3, 1);
    }
    size_t n = b.size();
    for (size_t i = 0; i < n; ++i) {
        double t = i / kRate;
        double hum = 0.22 * std::sin(2 * kPi * 55 * t) + 0.12 * std::sin(2 * kPi * 110 * t + 1);
        // Brings the hum up and down over 30 milliseconds at each end, so the loop point falls in
        // near silence.
        double edge = std::min({1.0, t / 0.03, (len - t) / 0.03});
        // 8.33 swells a second make one for each clank, four in the loop.
        b[i] += hum * (0.8 + 0.2 * std::sin(2 * kPi * 8.33 * t)) * edge;
    }
    return b;
}

Buffer Hit() {
    Buffer b = Silence(0.6);
    AddNoiseBurst(b, 41, 0.0, 0.5, 0.001, 0.08, 5000, 700, 0.8);
    AddTone(b, 0.0, 0.6, 520, 470, 0.001, 0.12, 0.4, 1);  // clang of armour
    // 787 is no whole multiple of 520, so the two partials clash like struck metal instead of
    // blending into a note.
    AddTone(b, 0.0, 0.6, 787, 760, 0.001, 0.09, 0.3);
    AddTone(b, 0.0, 0.3, 140, 70, 0.002, 0.08, 0.7);
    return b;
}

Buffer PlayerDown() {
    Buffer b = Silence(1.8);
    AddNoiseBurst(b, 51, 0.0, 1.8, 0.004, 0.45, 3000, 120, 1.0);
    AddTone(b, 0.0, 1.2, 110, 32, 0.005, 0.35, 0.9);
    // A sad falling line over the rumble.
    const double notes[4] = {392.0, 370.0, 349.2, 293.7};
    for (int k = 0; k < 4; ++k) {
        // Notes start 0.3 seconds apart but last 0.4, so each overlaps the next, and each sags by
        // two percent. The last ends at 1.55, within the 1.8 seconds.
        AddTone(b, 0.25 + k * 0.3, 0.4, notes[k], notes[k] * 0.98, 0.01, 0.22, 0.22, 2);
    }
    return b;
}

Buffer Jingle() {
    // A little fanfare in C major: melody on a soft square, a triangle bass under it.
    struct Note {
        double beat, length;
        int semitone;  // from middle C
    };
    // Start and length are in beats, turned into seconds by the factor beat below.
    const Note melody[] = {{0, 0.5, 7},    {0.5, 0.5, 12}, {1, 0.5, 16},   {1.5, 1, 19},
                           {2.5, 0.5, 16}, {3, 0.5, 19},   {3.5, 0.5, 21}, {4, 2, 24}};
    const Note bass[] = {{0, 1.5, -12}, {1.5, 1, -5}, {2.5, 1.5, -7}, {4, 2, -12}};
    const double beat = 0.42;
    // The closing chord starts on beat 4 and lasts 2.4, which fills the 6.4 beats exactly.
    Buffer b = Silence(6.4 * beat);
    // Twelve semitones double the pitch: 12 gives 523.26 and 7 gives about 392.
    auto freq = [](int semi) { return 261.63 * std::pow(2.0, semi / 12.0); };
    for (const Note& n : melody) {
        double f = freq(n.semitone);
        // The decay grows with the note's length, so long notes ring on while short ones stay
        // crisp.
        AddTone(b, n.beat * beat, n.length * beat, f, f, 0.008, 0.5 * n.length, 0.32, 1);
        // A quiet sine an octave higher brightens the start of the note.
        AddTone(b, n.beat * beat, n.length * beat, 2 * f, 2 * f, 0.005, 0.2, 0.06);
    }
    for (const Note& n : bass) {
        double f = freq(n.semitone);
        AddTone(b, n.beat * beat, n.length * beat, f, f, 0.01, 0.8, 0.35, 2);
    }
    // The last chord rings out.
    for (int semi : {12, 16, 19}) {
        AddTone(b, 4 * beat, 2.4 * beat, freq(semi), freq(semi), 0.02, 0.6, 0.12);
    }
    return b;
}

Buffer Explosion() {
    Buffer b = Silence(1.3);
    // The two bursts use different seeds, so the crack is not a copy of the rumble's noise.
    AddNoiseBurst(b, 71, 0.0, 1.3, 0.003, 0.3, 4000, 150, 1.0);
    AddNoiseBurst(b, 72, 0.0, 0.2, 0.001, 0.04, 9000, 3000, 0.4);  // the initial crack
    AddTone(b, 0.0, 0.9, 90, 38, 0.004, 0.25, 1.0);                // low thump
    return b;
}

void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
    }
}

}  // namespace

// Any index outside 1 to 6 yields the explosion, so there is no error result.
std::vector<int16_t> MakeSound(int index) {
    switch (index) {
        case 1:
            return Finish(Fire());
        case 2:
            return Finish(Bounce());
        case 3:
            return Finish(Treads());
        case 4:
            return Finish(Hit());
        case 5:
            return Finish(PlayerDown());
        case 6:
            return Finish(Jingle());
        default:
            return Finish(Explosion());
    }
}

std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The size excludes the first eight bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data header make 36.
    PutLe(out, 36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);  // PCM
    PutLe(out, 1, 2);  // mono
    PutLe(out, kSampleRate, 4);
    // Bytes a second, then on the next lines bytes a sample and bits a sample; the three must
    // agree with the mono 16-bit data.
    PutLe(out, kSampleRate * 2, 4);
    PutLe(out, 2, 2);
    PutLe(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLe(out, dataBytes, 4);
    for (int16_t s : samples) {
        // The cast keeps the two's complement bits, so -2 is written as FE FF.
        PutLe(out, static_cast<uint16_t>(s), 2);
    }
    return out;
}

}  // namespace assetgen
