#pragma once
// A small synthesiser for sound effects: a sound is a few tones laid on a
// time line, each a waveform gliding from one pitch to another under an
// attack-and-release envelope, mixed to mono 16-bit samples and written as a
// WAV file. The build makes the game's sounds with it, so no recording ever
// enters the game.
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

enum class Wave { Sine, Triangle, Square, Noise };

struct Tone {
    double start = 0;       // seconds from the start of the sound
    double duration = 0.1;  // seconds
    double fromHz = 440;    // pitch at the start ...
    double toHz = 440;      // ... gliding evenly in octaves to this at the end
    Wave wave = Wave::Sine;
    double volume = 0.5;    // 0 to 1, before the sound's peak is set
    double attack = 0.005;  // seconds of fade-in
    double release = 0.05;  // seconds of fade-out at the end
};

struct SoundRecipe {
    std::vector<Tone> tones;
    double peak = 0.6;  // loudest sample, as a fraction of full scale
};

class Synth {
public:
    static constexpr int kSampleRate = 22050;

    // The samples of a recipe, as long as its last tone lasts. The mix is
    // scaled so that its loudest sample is `peak` of full scale; a silent or
    // empty recipe gives silence of its length.
    static std::vector<std::int16_t> render(const SoundRecipe& recipe,
                                            int sampleRate = kSampleRate);
    // A complete WAV file (RIFF, PCM, mono, 16-bit) holding the samples.
    static std::string wavFile(const std::vector<std::int16_t>& samples,
                               int sampleRate = kSampleRate);
};

}  // namespace engine
