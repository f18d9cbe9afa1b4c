#pragma once
// Replays a recording with the game's own executable, headless, in a child
// process held to limits: a crash, a hang or a memory blow-up of the replay
// ends that replay only. The child is forked by one of the game's replay
// workers (ReplayWorkers.h), or else started afresh.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "replay/RunResult.h"

namespace scores {

struct ReplayOutcome {
    std::string problem;  // "" when the replay ran to its end, else why not
    std::string reason;   // beside the problem: a stable code
    // The problem is the service's own (no folder, a replay that crashed or
    // was killed by its host, no result), not the recording's: the game is
    // to be sent again later.
    bool trouble = false;
    std::string rules;
    std::int64_t steps = 0;
    std::optional<RunResult::Game> lastGame;
};

struct ReplayLimits {
    // Processor time for a replay of no length; each hour of game time in the
    // recording adds cpuSecondsPerHour (a replay plays an hour of a Classic
    // game in about 25 ms of one core: the limit only stops a runaway).
    double cpuSeconds = 2;
    double cpuSecondsPerHour = 2;
    double wallSeconds = 10;
    std::uint64_t memoryBytes = std::uint64_t{1} << 30;  // 0: no limit (sanitizer builds)
};

class ReplayWorkers;

class Replayer {
public:
    // Keeps up to `workers` replay workers (0: each replay starts the game afresh).
    Replayer(std::string game, std::string resources, ReplayLimits limits, std::size_t workers = 0);

    // The rules id from the second line of `game --version`, or nothing (and
    // why, in `error`).
    static std::optional<std::string> rulesOf(const std::string& game, std::string& error);

    // "" when a replay can make its private folder now, else why not.
    static std::string folderProblem();

    // Blocks until the replay ends: call it off the network threads. `steps`
    // is the game time the recording plays, which its limits grow with.
    ReplayOutcome replay(const std::string& record, std::uint64_t steps = 0) const;
    // The limits a replay of that many steps is held to.
    ReplayLimits limitsFor(std::uint64_t steps) const;

private:
    std::string game_;
    std::string resources_;
    ReplayLimits limits_;
    std::shared_ptr<ReplayWorkers> workers_;
};

}  // namespace scores
