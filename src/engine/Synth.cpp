/*
 * Turns a recipe's tones into 16-bit samples and wraps samples in a WAV header. render adds each
 * tone to a buffer of doubles, shaped by waveAt and envelope, and scales the finished mix to the
 * wanted peak, so tone volumes count only against each other. Each render starts its own noise
 * source, shared by the recipe's tones in turn, so reordering noise tones can change the samples.
 */
#include "engine/Synth.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Noise from a fixed sequence, so every build makes the same files.
class NoiseSource {
public:
    // A xorshift step: a nonzero state never becomes 0, so the seed must not be 0, which would
    // give -1 for ever. Results lie strictly between -1 and 1.
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state_ = 0x9E3779B9u;
};

double waveAt(Wave wave, double phase, NoiseSource& noise) {
    const double t = phase - std::floor(phase);  // 0..1 through one cycle
    switch (wave) {
        case Wave::Sine: return std::sin(2 * kPi * t);
        case Wave::Triangle: return t < 0.5 ? 4 * t - 1 : 3 - 4 * t;
        // A square this loud next to the others would drown them.
        case Wave::Square: return t < 0.5 ? 0.6 : -0.6;
        case Wave::Noise: return noise.next();
    }
    return 0;
}

// Where the fades overlap the smaller gain wins: with duration 0.1, attack 0.08 and release 0.05,
// t = 0.07 gives min(0.875, 0.6) = 0.6.
double envelope(const Tone& tone, double t) {
    double gain = 1.0;
    if (tone.attack > 0 && t < tone.attack) gain = t / tone.attack;
    const double left = tone.duration - t;
    if (tone.release > 0 && left < tone.release) gain = std::min(gain, left / tone.release);
    return std::max(gain, 0.0);
}

void putLE(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::vector<std::int16_t> Synth::render(const SoundRecipe& recipe, int sampleRate) {
    double length = 0;
    for (const Tone& tone : recipe.tones)
        if (tone.duration > 0) length = std::max(length, tone.start + tone.duration);
    const auto count = static_cast<std::size_t>(std::ceil(length * sampleRate));
    std::vector<double> mix(count, 0.0);

    NoiseSource noise;
    for (const Tone& tone : recipe.tones) {
        // The logarithm below needs both pitches above zero, so this holds even for noise, which
        // ignores its pitch.
        if (!(tone.duration > 0) || tone.fromHz <= 0 || tone.toHz <= 0) continue;
        const auto first = static_cast<std::size_t>(std::max(0.0, tone.start) * sampleRate);
        const auto n = static_cast<std::size_t>(tone.duration * sampleRate);
        const double octaves = std::log2(tone.toHz / tone.fromHz);
        double phase = 0;
        for (std::size_t i = 0; i < n && first + i < count; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            // From 220 to 880 Hz is 2 octaves, so halfway through the pitch is 440, not 550.
            const double hz = tone.fromHz * std::exp2(octaves * t / tone.duration);
            mix[first + i] += tone.volume * envelope(tone, t) * waveAt(tone.wave, phase, noise);
            // The phase is summed step by step, not computed as hz * t, so the wave stays unbroken
            // while the pitch glides.
            phase += hz / sampleRate;
        }
    }

    double loudest = 0;
    for (double v : mix) loudest = std::max(loudest, std::fabs(v));
    const double peak = std::clamp(recipe.peak, 0.0, 1.0);
    // A silent mix has no loudest sample to divide by, so it stays zero.
    const double scale = loudest > 0 ? peak * 32767.0 / loudest : 0.0;
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::int16_t>(std::lround(std::clamp(mix[i] * scale, -32767.0, 32767.0)));
    return samples;
}

std::string Synth::wavFile(const std::vector<std::int16_t>& samples, int sampleRate) {
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // The RIFF size leaves out the 8 bytes up to its own end: 44 - 8 = 36 header bytes, plus the
    // data.
    putLE(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    putLE(out, 16, 4);                                          // format chunk size
    putLE(out, 1, 2);                                           // PCM
    putLE(out, 1, 2);                                           // mono
    putLE(out, static_cast<std::uint32_t>(sampleRate), 4);
    putLE(out, static_cast<std::uint32_t>(sampleRate) * 2, 4);  // bytes per second
    putLE(out, 2, 2);                                           // bytes per frame
    putLE(out, 16, 2);                                          // bits per sample
    out += "data";
    putLE(out, dataBytes, 4);
    for (std::int16_t s : samples) putLE(out, static_cast<std::uint16_t>(s), 2);
    return out;
}

}  // namespace engine
