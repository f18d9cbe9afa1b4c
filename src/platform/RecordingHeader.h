#pragma once
// The header of a recording: script commands that say how its run started,
// so that a bare `--headless --script FILE` replays it to the same end. They
// name the rules the game was played under, the screen's size, the start
// options and the store's values at start (a game started from the level
// chooser depends on the levels the store had unlocked).
#include <optional>
#include <string>

#include "engine/Geometry.h"
#include "platform/Options.h"
#include "platform/Script.h"
#include "platform/Session.h"

class RecordingHeader {
public:
    // The header lines, each ending in a line end, for a run with these
    // options on a screen of this size, with the store as it holds now.
    static std::string text(const Options& options, engine::Size screen);

    // Takes one header command into the run it sets up: the options it names
    // replace the command line's, and store lines fill `store`. False, with
    // the reason in `error`, for a command the run can't go on with: other
    // rules than this game's, a screen the game doesn't know.
    static bool apply(const ScriptCommand& command, Options& options,
                      std::optional<StoredValues>& store, ScriptError& error);
};
