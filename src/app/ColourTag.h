#pragma once
// The colour shared by the monster and the candies, carried as the node's tag.
// Picture and tag always change together. The play fields draw by it and the
// sounds (SoundRecipes) pitch a catch by it.
#include <string>

namespace ColourTag {
constexpr int Green = 1;
constexpr int Purple = 2;
constexpr int Orange = 3;

inline std::string monsterPicture(int tag) { return "monster-" + std::to_string(tag) + ".png"; }
inline std::string candyPicture(int tag) { return "candy-" + std::to_string(tag) + ".png"; }
}  // namespace ColourTag
