/*
 * Holds a stream open through the run and ends it with one line of JSON about the game. open()
 * registers finish() to run before the process exits, and finish() empties file_ first, so the
 * line is written at most once.
 */
#include "platform/RunResult.h"

#include <cerrno>
#include <cstring>

#include "app/GameState.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Process.h"
#include "platform/RulesId.h"
#include "platform/RunFiles.h"
#include "platform/Snapshot.h"

RunResult& RunResult::instance() {
    static RunResult result;
    return result;
}

bool RunResult::open(const std::string& path) {
    if (file_) std::fclose(file_);
    // Opening a regular file empties it, so an earlier run's line is gone from this point, not
    // from finish().
    file_ = RunFiles::openForWriting(path, "--result");
    path_ = path;
    if (!file_) {
        engine::logLine("can't write the result to %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    // The Back key ends the process from inside a step, past every return.
    engine::setBeforeExit([] { instance().finish(); });
    return true;
}

bool RunResult::finish() {
    if (!file_) return true;
    std::FILE* file = file_;
    file_ = nullptr;
    errno = 0;
    const std::string text = line() + "\n";
    const bool written = std::fputs(text.c_str(), file) >= 0;
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return true;
    engine::logLine("can't write the result to %s: %s", path_.c_str(),
                    errno ? std::strerror(errno) : "write error");
    // The exit hook drops finish()'s return value, so the exit status carries the failure.
    engine::raiseExitStatus(1);
    return false;
}

std::string RunResult::line() {
    const GameState* state = GameState::getInstance();
    // After 1200 steps and 2 games the middle reads "steps": 1200, "gamesFinished": 2.
    // Snapshot::lastGame() goes in unquoted, so it must itself be valid JSON.
    return "{\"rules\": " + Snapshot::quote(rulesId()) +
           ", \"steps\": " + std::to_string(engine::Director::instance().stepCount()) +
           ", \"gamesFinished\": " + std::to_string(state->getGamesFinished()) +
           ", \"lastGame\": " + Snapshot::lastGame() + "}";
}
