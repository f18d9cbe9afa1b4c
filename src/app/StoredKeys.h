#pragma once
// The four keys the game keeps in the persistent store. Each only ever grows:
// a key is written only when the new value is higher than the stored one.
namespace StoredKeys {
inline constexpr const char* HighScore = "high_score";                // best Quick Run score
inline constexpr const char* ClassicHighScore = "classic_high_score";  // best Classic score
inline constexpr const char* CasualHighScore = "casual_high_score";    // best Casual score
inline constexpr const char* LevelExplored = "level_explored";         // highest Quick Run level reached
}  // namespace StoredKeys
