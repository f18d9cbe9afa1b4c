#pragma once
// The result of a run (--result FILE): one JSON line, written by the game
// when a run ends and read by the scores service after a replay:
//
//   {"rules": "ID", "steps": N, "gamesFinished": K,
//    "lastGame": null | {"mode": M, "score": S, "startLevel": L}}
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct RunResult {
    struct Game {
        int mode = 0;
        std::int64_t score = 0;
        int startLevel = 1;
    };
    std::string rules;
    std::int64_t steps = 0;
    std::int64_t gamesFinished = 0;
    std::optional<Game> lastGame;

    // The line, without its line end.
    std::string line() const;
    // The lastGame value alone ("null" or the object), as snapshots show it.
    static std::string gameJson(const std::optional<Game>& game);
    // A line as line() writes it (any spacing); nothing when it isn't one.
    static std::optional<RunResult> parse(std::string_view text);
};
