#include "app/SoundRecipes.h"

#include "app/ColourTag.h"

namespace SoundRecipes {

namespace {

using engine::SoundRecipe;
using engine::Tone;
using engine::Wave;

// Note pitches, in hertz.
constexpr double C4 = 261.63, E4 = 329.63, G4 = 392.00;
constexpr double C5 = 523.25, E5 = 659.26, G5 = 783.99, B5 = 987.77;
constexpr double C6 = 1046.50, D6 = 1174.66;

// A catch: a quick upward chirp with a bell-like fifth over it. The three
// colours sit a third apart, low to high as green, purple, orange, so the ear
// tells them apart without looking.
SoundRecipe chirp(double from, double to) {
    return {{
                Tone{0.0, 0.13, from, to, Wave::Triangle, 0.8, 0.004, 0.08},
                Tone{0.02, 0.11, to * 1.5, to * 1.5, Wave::Sine, 0.25, 0.004, 0.08},
            },
            0.55};
}

// A miss: a soft thud falling away under a short puff of noise.
SoundRecipe thud() {
    return {{
                Tone{0.0, 0.30, 190, 55, Wave::Sine, 0.9, 0.003, 0.2},
                Tone{0.0, 0.12, 1000, 1000, Wave::Noise, 0.35, 0.002, 0.1},
            },
            0.7};
}

// A level done: a rising arpeggio that lands on the octave.
SoundRecipe fanfare() {
    SoundRecipe r;
    const double notes[] = {C5, E5, G5};
    for (int i = 0; i < 3; ++i)
        r.tones.push_back(Tone{0.09 * i, 0.1, notes[i], notes[i], Wave::Triangle, 0.7, 0.004, 0.04});
    r.tones.push_back(Tone{0.27, 0.3, C6, C6, Wave::Triangle, 0.7, 0.004, 0.22});
    r.tones.push_back(Tone{0.27, 0.3, C6 * 2, C6 * 2, Wave::Sine, 0.15, 0.004, 0.22});
    r.peak = 0.55;
    return r;
}

// The end of a game: three notes stepping down, the last one sagging.
SoundRecipe farewell() {
    SoundRecipe r;
    r.tones.push_back(Tone{0.0, 0.16, G4, G4, Wave::Triangle, 0.7, 0.005, 0.06});
    r.tones.push_back(Tone{0.17, 0.16, E4, E4, Wave::Triangle, 0.7, 0.005, 0.06});
    r.tones.push_back(Tone{0.34, 0.42, C4, C4 * 0.94, Wave::Triangle, 0.7, 0.005, 0.3});
    r.peak = 0.55;
    return r;
}

// A button: a short, soft click.
SoundRecipe click() {
    return {{
                Tone{0.0, 0.045, 1400, 900, Wave::Square, 0.6, 0.001, 0.035},
            },
            0.35};
}

}  // namespace

const std::vector<Entry>& all() {
    static const std::vector<Entry> entries = {
        {CatchGreen, chirp(C5, G5)},
        {CatchPurple, chirp(E5, B5)},
        {CatchOrange, chirp(G5, D6)},
        {Miss, thud()},
        {LevelComplete, fanfare()},
        {GameOver, farewell()},
        {Button, click()},
    };
    return entries;
}

const char* catchSound(int colour) {
    if (colour == ColourTag::Green) return CatchGreen;
    if (colour == ColourTag::Purple) return CatchPurple;
    return CatchOrange;
}

std::string_view folder() { return "sounds"; }

}  // namespace SoundRecipes
