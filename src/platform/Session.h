#pragma once
// Starting and stepping the game, the same for every front end (headless
// driver, desktop window, browser page). The Java host is none of its own:
// it runs the game's main, and so the window or the headless driver.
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
// One fixed step: the held keys' and the autoplayer's input, the director's
// step, then the observers of input (the recorders) count it.
void stepGame();

// The recording of the game being played (or the last one), from where its
// play field began: a header that starts its replay there, then its input.
// Kept in memory on every front end; "" before the first game.
const std::string& gameRecording();
// From the outer loop, as often as it draws: the scores service's answers
// are handed on and the games due are sent (real time, never waiting).
void pumpScores();
// Ends the scores service's request thread, with what it has under way: at
// the end of a run, before the exit handlers tear down the TLS library under
// a thread that may still be loading it.
void stopScores();

// Writes what --record still owes and closes its file (the end of a run).
void finishRecording();
// A line of --record could not be written: the recording stopped there
// (said on stderr), and the run must end with status 1.
bool recordingLost();
