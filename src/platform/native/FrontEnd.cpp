#include "platform/FrontEnd.h"

#include <csignal>

#include "engine/Log.h"
#include "platform/CommandLine.h"
#include "platform/HeadlessDriver.h"
#include "platform/native/ReplayWorker.h"
#include "platform/native/WindowRunner.h"

const char* FrontEnd::usage() { return CommandLine::usage(); }

std::optional<int> FrontEnd::runAlone(const Options& options, const char* argv0) {
    if (options.replayWorker) return runReplayWorker(options, argv0);
    return std::nullopt;
}

int FrontEnd::run(const Options& options) {
    // A file that reaches `ulimit -f` (the store, a recording, snapshots)
    // fails its write, which is said where it happens and ends the run with
    // status 1, instead of the signal ending the process without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    // The window plays only what the player does: a script given to it would
    // be passed over without a word, and whoever meant to watch a recording
    // would see the main menu and think the recording empty.
    if (!options.headless && !options.script.empty())
        engine::logLine("a script plays only with --headless (--headless --script %s --result FILE replays it); "
                        "the window opens for play as usual",
                        options.script.c_str());
    return finishRun(options.headless ? HeadlessDriver(options).run() : runWindowed(options));
}
