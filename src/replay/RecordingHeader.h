#pragma once
// The header of a recording: what a replay needs to start a game exactly as
// it started. The rules it was played under, the screen's size and safe
// insets, the screen the game starts on with the game state's mode and level,
// every stored value (the sound setting among them) and the position of the
// candies' random sequence. A recording of a whole run names the run's start
// options instead and no position (a run starts the sequence afresh).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "replay/Script.h"

struct RecordingHeader {
    // The random sequence's position is the number of numbers drawn from it
    // since the run began. The play fields draw two numbers a candy, and the
    // fastest of them drops a candy every 0.7 s (Quick Run from level 9 on):
    // a day of play draws at most 24 h x 3600 s / 0.7 s x 2 = 246,858. A
    // recording may name a position up to this bound, a little over a day, so
    // that a player can pick among the sequences that playing could reach and
    // no more.
    static constexpr std::uint64_t kMaxDraws = 250000;

    std::string rules;
    int width = 0, height = 0;  // 0: not named
    std::optional<std::vector<float>> insets;  // left, top, right, bottom
    std::string scene;
    std::optional<int> mode, level;
    bool mute = false;
    std::vector<std::pair<std::string, int>> store;
    std::optional<std::uint64_t> draws;

    // The header's lines, each ending in a line end.
    std::string text() const;
    // Takes one header command (ScriptCommand::isHeader). False, with the
    // reason in `problem`, for a value no game could have started with.
    bool take(const ScriptCommand& command, std::string& problem);
};
