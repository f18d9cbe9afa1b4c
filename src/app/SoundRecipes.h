#pragma once
// The game's sounds: their names and how each is synthesised. The build turns
// every recipe into sounds/NAME.wav in the resource folder; the game plays
// them by name.
#include <string_view>
#include <vector>

#include "engine/Synth.h"

namespace SoundRecipes {

inline constexpr const char* CatchGreen = "catch-green";
inline constexpr const char* CatchPurple = "catch-purple";
inline constexpr const char* CatchOrange = "catch-orange";
inline constexpr const char* Miss = "miss";
inline constexpr const char* LevelComplete = "level-complete";
inline constexpr const char* GameOver = "game-over";
inline constexpr const char* Button = "button";

struct Entry {
    const char* name;
    engine::SoundRecipe recipe;
};

// Every sound of the game, in a fixed order.
const std::vector<Entry>& all();
// The catch sound of a candy colour (ColourTag); orange for any other tag,
// as the catch itself counts it.
const char* catchSound(int colour);
// The folder, under the resource root, holding NAME.wav of every sound.
std::string_view folder();

}  // namespace SoundRecipes
