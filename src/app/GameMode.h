#pragma once
// The play mode, as stored in the game state. 0 until a mode is chosen; the
// modes themselves are the one table in replay/GameModes.h.
#include "replay/GameModes.h"

namespace GameMode {
constexpr int None = 0;
constexpr int QuickRun = GameModes::All[0].id;
constexpr int Classic = GameModes::All[1].id;
constexpr int Casual = GameModes::All[2].id;
}  // namespace GameMode
