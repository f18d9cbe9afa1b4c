#pragma once
// The command line, parsed. A fixed interface: tools outside the code rely on
// it, so options are only ever added.
//
//   huemunch [options]
//     --frame WxH         the screen's size in pixels (default 960x640)
//     --resources DIR     folder holding sd/, hd1/, hd2/ and fonts/
//     --store FILE        the persistent store (default: in the user's state folder)
//     --headless          no window and no display needed; simulated time only
//     --script FILE       run the commands in FILE ('-' for standard input), then exit 0
//     --snapshots FILE    where 'snapshot' writes, as JSON Lines (default: standard error)
//     --screenshots DIR   where 'screenshot NAME' writes NAME.png
//     --scene NAME        open this screen first instead of the main menu
//     --mode N, --level N set the game state's mode and level before the first screen
//     --autoplay          the built-in player plays
//     --mute              no sound this time (the stored choice is kept)
//     --record FILE       write the run's input as a script that replays it
//     --result FILE       when the run ends, one JSON line of how it went
//     --scores URL        the leaderboards' service (default: $HUEMUNCH_SCORES_URL)
//     --replay-worker     replay recordings for a scores service (ReplayWorker.h)
//     --list-scenes       the screens --scene takes, one a line
//     -h, --help, --version
//   A value follows as the next argument or after '=' (--frame=720x1280).
#include <cstdint>
#include <optional>
#include <string>

#include "engine/Geometry.h"
#include "engine/View.h"

struct Options {
    engine::Size frame{960, 640};
    std::string resources;  // "" = the build's or the installed folder
    std::string store;      // "" = the default file
    bool headless = false;
    std::string script;       // "" = none
    std::string snapshots;    // "" = standard error
    std::string screenshots;  // "" = the working folder
    std::string scene;        // "" = the main menu
    std::optional<int> mode;
    std::optional<int> level;
    bool autoplay = false;
    bool mute = false;
    std::string record;  // "" = not recorded
    std::string result;  // "" = none written
    std::string scores;  // "" = $HUEMUNCH_SCORES_URL, or no leaderboards
    bool replayWorker = false;
    bool help = false;
    bool version = false;
    bool listScenes = false;
    // Set only by a recording's header, never on the command line.
    std::optional<engine::Insets> insets;  // the screen's safe insets at start
    std::optional<std::uint64_t> draws;     // the candies' random sequence at start
};
