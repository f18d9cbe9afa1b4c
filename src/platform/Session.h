#pragma once
// Starting and stepping the game, the same for every front end (headless
// driver, desktop window, Java host).
#include <string>
#include <utility>
#include <vector>

#include "platform/Options.h"

// Stored keys and their values.
using StoredValues = std::vector<std::pair<std::string, int>>;

// Resources root, store, game state from --mode/--level, the application's
// start-up, then --scene if given. With `store` the game plays on a store in
// memory that holds just those values (a replay, which must never touch the
// player's own). Returns false (after a message on stderr) when the game
// can't start.
bool startGame(const Options& options, const StoredValues* store = nullptr);
// One fixed step: the autoplayer's input (when on), then the director's step.
void stepGame();
