#pragma once
// A small pool of `huemunch --replay-worker` processes (their requests and
// answers are replay/native/ReplayRequest.h). Starting the game's executable
// costs many times what a replay does; a worker has it loaded and forks a
// fresh child per replay, which applies the replay's limits itself. A worker
// that dies is replaced; when none can start, the caller replays the
// fork/exec way.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "scores/Replayer.h"

namespace scores {

// How a replay's process ended.
struct ChildEnd {
    bool started = false;
    bool timedOut = false;
    int status = 0;  // as waitpid gives it
};

// The files of one replay, all in its private folder.
struct ReplayFiles {
    std::string folder, script, store, result, errors;
};

// What the game's processes get for an environment: nothing of this
// machine's user.
std::vector<std::string> gameEnvironment();

class ReplayWorkers {
public:
    // Keeps up to `size` workers idle; 0: none, every replay is the caller's.
    ReplayWorkers(std::string game, std::string resources, std::size_t size);
    ~ReplayWorkers();
    ReplayWorkers(const ReplayWorkers&) = delete;
    ReplayWorkers& operator=(const ReplayWorkers&) = delete;

    // Blocks until the replay ends; nothing when no worker could take it.
    std::optional<ChildEnd> run(const ReplayFiles& files, const ReplayLimits& limits);

private:
    struct Worker;
    // An idle worker, or a fresh one (`fresh`), or none.
    std::unique_ptr<Worker> take(bool& fresh);
    void giveBack(std::unique_ptr<Worker> worker);
    std::unique_ptr<Worker> start() const;

    std::string game_;
    std::string resources_;
    std::size_t size_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Worker>> idle_;
    std::chrono::steady_clock::time_point retryAt_{};  // after a worker failed to start
};

}  // namespace scores
