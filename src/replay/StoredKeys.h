#pragma once
// The keys the game keeps in the persistent store. The four of progress only
// ever grow: such a key is written only when the new value is higher than the
// stored one. The sound setting is the player's choice and is written
// whenever it changes.
//
// Part of the replay format: a recording's header carries their values and
// a script may set them, so the scores service reads the same names.
namespace StoredKeys {
inline constexpr const char* HighScore = "high_score";                // best Quick Run score
inline constexpr const char* ClassicHighScore = "classic_high_score";  // best Classic score
inline constexpr const char* CasualHighScore = "casual_high_score";    // best Casual score
inline constexpr const char* LevelExplored = "level_explored";         // highest Quick Run level reached
inline constexpr const char* SoundOff = "sound_off";                   // 1: the player turned sound off
// Every key, in the order a recording's header lists them.
inline constexpr const char* All[] = {HighScore, ClassicHighScore, CasualHighScore, LevelExplored, SoundOff};
}  // namespace StoredKeys
