#pragma once
// What a run of the game is run by, which is each build's own: natively the
// headless driver or the desktop window, and the replay worker of a scores
// service (native/FrontEnd.cpp); in the page the browser's frames
// (web/browser/FrontEnd.cpp); under node the headless driver or the
// browser's frames (web/node/FrontEnd.cpp). The command line and its checks
// are everyone's (GameMain.cpp).
#include <optional>

#include "platform/Options.h"

namespace FrontEnd {

// What --help prints: the options (the page's own build has no use for the
// list, whose bytes would come before its first frame).
const char* usage();

// Before anything of the game runs or is checked: a run that needs nothing
// of it (the replay worker, which forks each replay from here), and its exit
// status; none for a run of the game.
std::optional<int> runAlone(const Options& options, const char* argv0);

// The run of the game, once the command line is found good; the exit status.
// A run that ends in the process ends with finishRun.
int run(const Options& options);

// The end of a run with this status: the scores service told, the result
// file and the recording closed; a file that couldn't be written makes a
// status of 0 a 1.
int finishRun(int status);

}  // namespace FrontEnd
