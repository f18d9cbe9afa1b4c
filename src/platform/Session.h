#pragma once
// Starting and stepping the game, the same for every front end (headless
// driver, desktop window, Java host).
#include "platform/Options.h"

// Resources root, store, game state from --mode/--level, the application's
// start-up, then --scene if given. Returns false (after a message on stderr)
// when the game can't start.
bool startGame(const Options& options);
// One fixed step: the autoplayer's input (when on), then the director's step.
void stepGame();
