#pragma once
// The play mode, as stored in the game state. 0 until a mode is chosen.
namespace GameMode {
constexpr int None = 0;
constexpr int QuickRun = 1;
constexpr int Classic = 2;
constexpr int Casual = 3;
}  // namespace GameMode
