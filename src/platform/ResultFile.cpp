/*
 * Keeps one stdio stream open from before the run starts until its end, then writes one line of
 * the game's final state into it. open() makes the stream and hands finish() to the exit hook; a
 * null file_ means there is nothing left to write.
 */
#include "platform/ResultFile.h"

#include <cerrno>
#include <cstring>

#include "app/GameState.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Process.h"
#include "platform/RulesId.h"
#include "platform/RunFiles.h"
#include "replay/RunResult.h"

ResultFile& ResultFile::instance() {
    static ResultFile result;
    return result;
}

bool ResultFile::open(const std::string& path) {
    if (file_) std::fclose(file_);
    file_ = RunFiles::openForWriting(path, "--result");
    path_ = path;
    if (!file_) {
        engine::logLine("can't write the result to %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    // The Back key ends the process from inside a step, past every return.
    engine::setBeforeExit(this, [] { instance().finish(); });
    return true;
}

bool ResultFile::finish() {
    if (!file_) return true;
    std::FILE* file = file_;
    // Cleared before the write is tried, so a second finish(), from the hook or a direct call,
    // returns true at once and can't close the stream twice.
    file_ = nullptr;
    errno = 0;
    const std::string text = line() + "\n";
    const bool written = std::fputs(text.c_str(), file) >= 0;
    // fputs may only fill stdio's buffer, so a full disk can first show here; the stream is closed
    // even when fputs failed.
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return true;
    engine::logLine("can't write the result to %s: %s", path_.c_str(),
                    errno ? std::strerror(errno) : "write error");
    engine::raiseExitStatus(1);
    return false;
}

std::string ResultFile::line() {
    const GameState* state = GameState::getInstance();
    RunResult result;
    result.rules = std::string(rulesId());
    result.steps = static_cast<std::int64_t>(engine::Director::instance().stepCount());
    result.gamesFinished = state->getGamesFinished();
    if (const auto& game = state->getLastGame()) result.lastGame = RunResult::Game{game->mode, game->score, game->startLevel};
    return result.line();
}
