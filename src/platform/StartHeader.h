#pragma once
// A recording's header (replay/RecordingHeader.h) as the game makes and
// follows it: a whole run's, from its start options, or a game's, from the
// moment its play field begins; and each header command taken into the run
// it sets up.
#include <optional>
#include <string_view>

#include "engine/Geometry.h"
#include "platform/Options.h"
#include "platform/Session.h"
#include "replay/RecordingHeader.h"
#include "replay/Script.h"

class StartHeader {
public:
    // A run with these options on a screen of this size, with the store as
    // it holds now.
    static RecordingHeader ofRun(const Options& options, engine::Size screen);
    // A game beginning now on the play field `field`: the screen and its
    // insets, the game state's mode and level, the store, the sound and the
    // random sequence's position, as they are.
    static RecordingHeader ofGame(std::string_view field, bool mute);

    // Takes one header command into the run it sets up: the options it names
    // replace the command line's, and store lines fill `store`. False, with
    // the reason in `error`, for a command the run can't go on with: other
    // rules than this game's, a screen the game doesn't know, a random
    // position past what a day of play reaches.
    static bool apply(const ScriptCommand& command, Options& options, std::optional<StoredValues>& store,
                      ScriptError& error);
};
